// The JSON-RPC handler: methods, ids, defaults and the two tool sets.
#include <gtest/gtest.h>

#include "base/task.h"
#include "mcp/json_rpc.h"
#include "mcp/mcp_server.h"
#include "tools/tool_catalogue.h"
#include "tools/vask/vask_tools.h"

namespace kv {
namespace {

// Turns the callback interface into a plain call: it passes the parsed message on, runs the main
// context until the answer has arrived and returns it. An empty optional means the server chose
// not to answer.
std::optional<Json> handle(MCPServer& server, const std::string& message, bool vask = false,
                           const std::string& token = "t") {
    // A flag separate from the answer is needed because an empty optional is itself a valid
    // outcome and could not end the wait.
    bool done = false;
    std::optional<Json> answer;
    // The callbacks hold references to this frame's locals, so the wait below has to last until
    // the posted lambda has run. Posting also keeps the writes to both locals on the main thread,
    // where the wait reads them.
    server.handle(Json::parse(message), token, vask, [&](std::optional<Json> a) {
        // A tool call answers from a worker thread.
        postToMain([&, a = std::move(a)]() mutable {
            answer = std::move(a);
            done = true;
        });
    });
    iterateMainContextUntil([&] { return done; });
    return answer;
}

// Whether an answer comes depends on an id being present, not on its value: {} gets none, while
// "id":null is answered with null. A method of 7 and a missing method end in the same -32601
// error, and a protocolVersion of 2 falls back to 2025-06-18 because it is not a string.
TEST(JsonRpc, AnswersEachMethodAndEchoesTheId) {
    MCPServer server;
    struct Case {
        const char* message;
        bool vask;
        const char* answer;  // nullptr: no answer
    } cases[] = {
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", false, nullptr},
        {R"({})", false, nullptr},
        {R"({"id":1,"method":"notifications/initialized"})", false,
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Unbekannte Methode notifications/initialized"}})"},
        {R"({"id":null,"method":"ping"})", false, R"({"jsonrpc":"2.0","id":null,"result":{}})"},
        {R"({"id":"abc","method":"ping","params":5})", false, R"({"jsonrpc":"2.0","id":"abc","result":{}})"},
        {R"({"id":{"deep":[1,2]},"method":"ping"})", false, R"({"jsonrpc":"2.0","id":{"deep":[1,2]},"result":{}})"},
        {R"({"id":2,"method":7})", false,
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Unbekannte Methode "}})"},
        {R"({"id":3})", false, R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Unbekannte Methode "}})"},
        {R"({"id":4,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})", false,
         R"({"jsonrpc":"2.0","id":4,"result":{"protocolVersion":"1999-01-01","capabilities":{"tools":{}},"serverInfo":{"name":"kalvorine","version":"1.0"}}})"},
        {R"({"id":5,"method":"initialize","params":{"protocolVersion":""}})", false,
         R"({"jsonrpc":"2.0","id":5,"result":{"protocolVersion":"","capabilities":{"tools":{}},"serverInfo":{"name":"kalvorine","version":"1.0"}}})"},
        {R"({"id":6,"method":"initialize"})", true,
         R"({"jsonrpc":"2.0","id":6,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{}},"serverInfo":{"name":"vask","version":"1.0"}}})"},
        {R"({"id":7,"method":"initialize","params":{"protocolVersion":2}})", false,
         R"({"jsonrpc":"2.0","id":7,"result":{"protocolVersion":"2025-06-18","capabilities":{"tools":{}},"serverInfo":{"name":"kalvorine","version":"1.0"}}})"},
    };
    for (const auto& c : cases) {
        auto answer = handle(server, c.message, c.vask);
        if (!c.answer) {
            EXPECT_FALSE(answer) << c.message;
            continue;
        }
        // Stops the test here, since the next check dereferences the optional.
        ASSERT_TRUE(answer) << c.message;
        EXPECT_EQ(*answer, Json::parse(c.answer)) << c.message;
    }
}

// The vask flag alone picks the list; a token of "unknown" still gets the browser tools.
TEST(JsonRpc, ListsTheToolSetOfThePathWhateverTheToken) {
    MCPServer server;
    auto browser = handle(server, R"({"id":1,"method":"tools/list"})", false, "unknown");
    auto cluster = handle(server, R"({"id":1,"method":"tools/list"})", true, "");
    ASSERT_TRUE(browser && cluster);
    EXPECT_EQ((*browser)["result"], Json({{"tools", Tools::definitions()}}));
    EXPECT_EQ((*cluster)["result"], Json({{"tools", VaskTools::definitions()}}));
    // The comparison above would also hold if both sides were empty, so the count is pinned
    // separately.
    EXPECT_EQ((*cluster)["result"]["tools"].size(), 5u);
}

// Compares two ways to the same bytes for both tool sets and four ids. The escaped string and the
// object with "b" before "a" would expose a difference in escaping or key order.
TEST(JsonRpc, TheSplicedToolListTextEqualsTheWholeAnswerSerialised) {
    for (bool vask : {false, true})
        for (const char* id : {"1", "null", "\"x\\u00e4\"", "[1,{\"b\":2,\"a\":1}]"}) {
            auto outcome = readRpcMessage(Json::parse(std::string("{\"id\":") + id + ",\"method\":\"tools/list\"}"), vask);
            EXPECT_EQ(rpcAnswerText(outcome), dumpJson(rpcAnswer(outcome))) << id;
        }
}

TEST(JsonRpc, HandsToolCallsToTheEntryWithDefaultsForBadParams) {
    MCPServer server;
    std::vector<Json> seen;
    // Stands in for the real tools and records what arrives. The parameters are taken by value so
    // that they live in the coroutine's own frame.
    server.setToolCallEntry([&](std::string name, Json args, std::string token, bool vask) -> Task<Json> {
        seen.push_back({{"name", name}, {"args", args}, {"token", token}, {"vask", vask}});
        co_return Json{{"content", Json::array()}};
    });
    auto a = handle(server, R"({"id":9,"method":"tools/call","params":{"name":"click","arguments":{"element":3}}})",
                    false, "tok");
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, Json::parse(R"({"jsonrpc":"2.0","id":9,"result":{"content":[]}})"));
    handle(server, R"({"id":10,"method":"tools/call"})", true, "tok2");
    // Both params have the wrong type, so they are replaced like the missing ones in the call
    // before: seen[2] differs from seen[1] just in token and flag.
    handle(server, R"({"id":11,"method":"tools/call","params":{"name":5,"arguments":[1]}})");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], Json::parse(R"({"name":"click","args":{"element":3},"token":"tok","vask":false})"));
    EXPECT_EQ(seen[1], Json::parse(R"({"name":"","args":{},"token":"tok2","vask":true})"));
    EXPECT_EQ(seen[2], Json::parse(R"({"name":"","args":{},"token":"t","vask":false})"));
}

}  // namespace
}  // namespace kv
