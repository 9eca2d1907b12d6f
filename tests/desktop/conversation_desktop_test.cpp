// Conversations with the desktop's keyring and notification server: the API
// key reaches the CLI child, and background runs notify when they end.
#include <glib.h>
#include <gtest/gtest.h>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "agents/claude_access.h"
#include "agents/cli_launch.h"
#include "base/random.h"
#include "core/store.h"
#include "mcp/mcp_server.h"
#include "support/claude_stand_in.h"
#include "support/resource_lock.h"
#include "support/test_env.h"
#include "support/wait.h"

using namespace kv;
using kv::test::waitUntil;

namespace {

Json oneTurn(std::initializer_list<Json> actions) { return Json::array({Json{{"turns", Json::array({Json(actions)})}}}); }

class DesktopConversation : public kv::test::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        AgentHub::resetSharedForTesting();
        MCPServer::shared().start();
    }
    void TearDown() override {
        // Only a test that holds the key's lock may touch the one key item.
        if (keyLock_) runSync(ClaudeAccess::setAPIKey(std::nullopt));
        keyLock_.reset();
        Store::shared().settings.modify([](Settings& s) { s.useAPIKey = false; });
        AgentHub::resetSharedForTesting();
    }
    kv::test::ClaudeStandIn cli;
    std::optional<kv::test::ResourceLock> keyLock_;
};

}  // namespace

TEST_F(DesktopConversation, TheStoredKeyReachesTheChildInKeyMode) {
    keyLock_.emplace("api-key");  // the key is one item shared by all test programs
    ASSERT_TRUE(runSync(ClaudeAccess::setAPIKey("sk-ant-gespeichert")));
    Store::shared().settings.modify([](Settings& s) { s.useAPIKey = true; });
    g_setenv("ANTHROPIC_API_KEY", "sk-aus-der-umgebung", TRUE);
    g_setenv("ANTHROPIC_MODEL", "x", TRUE);
    cli.script(oneTurn({Json{{"say", "Ok."}}, Json{{"result", {{"cost", 0.001}, {"text", "Ok."}}}}}));
    auto s = AgentHub::shared().panelSession();
    s->send("Hallo", false, false);
    ASSERT_TRUE(waitUntil([&] { return !s->isRunning.get(); }));
    g_unsetenv("ANTHROPIC_API_KEY");
    g_unsetenv("ANTHROPIC_MODEL");
    auto launches = cli.launches();
    ASSERT_EQ(launches.size(), 1u);
    const Json& env = launches[0]["env"];
    EXPECT_EQ(env["ANTHROPIC_API_KEY"], "sk-ant-gespeichert");
    EXPECT_FALSE(env.contains("ANTHROPIC_MODEL"));

    // Without a stored key the launch stops with its own message.
    s->shutdown();
    ASSERT_TRUE(runSync(ClaudeAccess::setAPIKey(std::nullopt)));
    s->send("Noch einmal", false, false);
    ASSERT_TRUE(waitUntil([&] { return !s->isRunning.get(); }));
    EXPECT_EQ(s->messages->back().kind, ChatMessage::Kind::error);
    EXPECT_EQ(s->messages->back().text,
              "Claude ließ sich nicht starten: " + std::string(CliLaunch::missingKey().what()));
    EXPECT_EQ(cli.launches().size(), 1u);
}

TEST_F(DesktopConversation, ABackgroundRunNotifiesAndEndsItsChild) {
    const char* log = g_getenv("KV_NOTIFY_LOG");
    ASSERT_NE(log, nullptr) << "run inside scripts/test-session.sh";
    const std::string origin = "Morgens " + secureRandomHex(4);
    const std::string answer = std::string(190, 'x');
    struct Case {
        Json script;
        std::string body;
    };
    const Case cases[] = {
        {oneTurn({Json{{"say", answer}}, Json{{"result", {{"cost", 0.01}, {"text", answer}}}}}), std::string(180, 'x')},
        {oneTurn({Json{{"result", {{"cost", 0.01}}}}}), "Fertig."},
    };
    for (const auto& c : cases) {
        auto s = AgentHub::shared().newChat();
        s->background.set(true);
        s->origin.set(origin);
        cli.script(c.script);
        s->send("Suche", false, false);
        ASSERT_TRUE(waitUntil([&] { return !s->isRunning.get() && !s->hasProcess(); }));
        std::string expected = "\"" + s->helper().name + ": " + origin + "\" \"" + c.body + "\"";
        EXPECT_TRUE(waitUntil([&] { return kv::test::readFile(log).find(expected) != std::string::npos; },
                              std::chrono::seconds(10)))
            << expected;
    }
}
