// Page tool tests through the real MCP endpoint: each call is a "tools/call"
// POST with the conversation's token, as the CLI sends it.
#pragma once

#include <string>

#include "mcp/mcp_server.h"
#include "page_fixture.h"

namespace kv::test {

class EndpointTest : public PageTest {
protected:
    void SetUp() override;

    // The result of the tool called for the conversation of the last open().
    Json post(const std::string& name, const Json& args = Json::object());
    // The same, for a given conversation.
    Json post(const std::shared_ptr<ChatSession>& s, const std::string& name, const Json& args = Json::object());

    // Numbers the elements of the conversation's page, as the model's look
    // before an action does.
    void number();
    // The page's global "log" (an array of texts), joined by blanks.
    static std::string pageLog(const Browser::TabPtr& tab);

    MCPServer server;
    int port = 0;
};

}  // namespace kv::test
