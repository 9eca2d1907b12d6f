/*
 * Starts a real MCP server for each test and sends tool calls to it as HTTP posts, addressed by
 * the conversation's token and carrying the server's secret.
 */
#include "endpoint_fixture.h"

#include "mcp_post.h"
#include "tools/tool_call.h"

namespace kv::test {

void EndpointTest::SetUp() {
    PageTest::SetUp();
    server.setToolCallEntry(Tools::entry);
    server.start();
    port = server.readyWaiter().get();
}

Json EndpointTest::post(const std::string& name, const Json& args) { return post(session, name, args); }

Json EndpointTest::post(const std::shared_ptr<ChatSession>& s, const std::string& name, const Json& args) {
    return postToolCall(port, server.secret(), "/mcp/" + s->token, name, args);
}

void EndpointTest::number() {
    auto result = post("read_page", {{"only_elements", true}});
    ASSERT_FALSE(failed(result)) << result.dump();
}

std::string EndpointTest::pageLog(const Browser::TabPtr& tab) {
    const std::string json = evaluate(tab, "log.join(' ')");
    // evaluate answers with JSON, so the joined text arrives in quotes and is parsed to get the
    // plain string.
    return json.empty() ? std::string() : Json::parse(json).get<std::string>();
}

}  // namespace kv::test
