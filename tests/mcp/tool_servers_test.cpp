// The servers a helper's CLI gets besides the browser tools: the user's own
// from "~/.claude.json" and the cluster while its client exists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "agents/tool_servers.h"
#include "mcp/mcp_server.h"
#include "support/test_env.h"
#include "tools/vask/vask_tools.h"

namespace kv {
namespace {

using Strings = std::vector<std::string>;

// Checks which tool servers are offered, how each is described and what launch configuration comes
// out, using a made-up config file and client. The fixture points both shared paths into its own
// temporary folder; the tests write files there and then query ToolServers. The paths must be
// redirected before the first query and are put back afterwards, so the user's real config plays
// no part. GoogleTest builds a new fixture for each test, so each one starts with neither file
// present.
class ToolServersTest : public testing::Test {
protected:
    void SetUp() override {
        savedConfig = ToolServers::userConfigPath();
        savedClient = VaskTools::clientPath();
        ToolServers::userConfigPath() = (dir.path() / ".claude.json").string();
        VaskTools::clientPath() = (dir.path() / "vask").string();
    }
    void TearDown() override {
        ToolServers::userConfigPath() = savedConfig;
        VaskTools::clientPath() = savedClient;
    }
    void userFile(const std::string& text) { test::writeFile(dir.path() / ".claude.json", text); }
    // The file exists either way and just its execute bits differ, so client(false) stands for a
    // client that is present but cannot be run.
    void client(bool executable) {
        test::writeFile(dir.path() / "vask", "#!/bin/sh\n");
        chmod((dir.path() / "vask").c_str(), executable ? 0755 : 0644);
    }
    static Strings ids(const std::vector<ToolServers::Entry>& list) {
        Strings out;
        for (const auto& e : list) out.push_back(e.id);
        return out;
    }

    test::TempDir dir;
    std::string savedConfig, savedClient;
};

TEST_F(ToolServersTest, TheUsersServersAndWhatHidesThem) {
    EXPECT_TRUE(ToolServers::external().empty()) << "no file";
    EXPECT_TRUE(ToolServers::available().empty());

    // One value that is not an object empties the whole list, so "gut" goes along with "kaputt".
    // The names "vask" and "kalvorine" are hidden in exactly this spelling; "Vask" and "KALVORINE"
    // stay. Names sort by bytes: "A" before "a", and "Ä", which starts with 0xC3, after "b".
    struct Case {
        const char* file;
        Strings names;
    } cases[] = {
        {"kein json", {}},
        {"[1]", {}},
        {R"({"andere": 1})", {}},
        {R"({"mcpServers": []})", {}},
        {R"({"mcpServers": {"gut": {"url": "https://x"}, "kaputt": "text"}})", {}},
        {R"({"mcpServers": {"b": {}, "A": {}, "a": {}, "Ä": {}}})", {"A", "a", "b", "Ä"}},
        {R"({"mcpServers": {"vask": {}, "kalvorine": {}, "Vask": {}, "KALVORINE": {}}})", {"KALVORINE", "Vask"}},
    };
    for (const auto& c : cases) {
        userFile(c.file);
        Strings names;
        for (const auto& [name, _] : ToolServers::external()) names.push_back(name);
        EXPECT_EQ(names, c.names) << c.file;
        // This test never writes a client, so no cluster entry comes first and both lists must
        // agree.
        EXPECT_EQ(ids(ToolServers::available()), c.names) << c.file;
    }
}

TEST_F(ToolServersTest, TheEditorsDetailLine) {
    const std::string longCommand(200, 'c');
    std::string umlauts;
    for (int i = 0; i < 120; ++i) umlauts += "ü";
    userFile(Json{{"mcpServers",
                   {{"beides", {{"url", "https://mcp.example/sse"}, {"command", "npx"}}},
                    {"befehl", {{"command", "npx"}, {"args", {"-y", "@firma/server"}}, {"env", {{"TOKEN", "x"}}}}},
                    {"nurargs", {{"args", {"eins", "zwei"}}}},
                    {"gemischt", {{"command", "run"}, {"args", {"a", 1}}}},
                    {"lang", {{"command", longCommand}}},
                    {"langeurl", {{"url", "https://" + umlauts}}},
                    {"leer", Json::object()}}}}
                 .dump());
    client(true);
    // The cluster leads although "vask" would sort last. A url wins over a command; otherwise the
    // command and its arguments are joined with spaces, which leaves "nurargs" with a leading one.
    // A single argument that is not a string drops them all, so "gemischt" shows just "run". The
    // env values of "befehl" do not appear.
    const std::vector<ToolServers::Entry> expected = {
        {"vask", "vask-Cluster", "Zustand, Aufträge, Ablage lesen; neue Aufträge nur mit deiner Bestätigung"},
        {"befehl", "befehl", "npx -y @firma/server"},
        {"beides", "beides", "https://mcp.example/sse"},
        {"gemischt", "gemischt", "run"},
        {"lang", "lang", std::string(90, 'c')},
        {"langeurl", "langeurl", "https://" + [] {
             std::string s;
             for (int i = 0; i < 82; ++i) s += "ü";
             return s;
         }()},
        {"leer", "leer", ""},
        {"nurargs", "nurargs", " eins zwei"},
    };
    EXPECT_EQ(ToolServers::available(), expected);
    client(false);
    EXPECT_EQ(ToolServers::available().front().id, "befehl") << "a client that cannot run offers no cluster";
}

TEST_F(ToolServersTest, TheLaunchConfiguration) {
    const Json server = {{"type", "sse"}, {"url", "https://mcp.example"}, {"headers", {{"X-Key", "k"}}}};
    userFile(Json{{"mcpServers", {{"suche", server}, {"kalender", {{"command", "kal"}}}}}}.dump());
    client(true);

    // "entfernt" is in neither source and is skipped. The repeated "suche" collapses in entries,
    // an object keyed by name, but adds a pattern each time it is requested.
    auto c = ToolServers::config({"vask", "entfernt", "suche", "suche"}, "abc123", 4711, false);
    const Json vask = {{"type", "http"},
                       {"url", "http://127.0.0.1:4711/vask/abc123"},
                       {"headers", {{"Authorization", "Bearer " + MCPServer::shared().secret()}}}};
    EXPECT_EQ(c.entries, (Json{{"vask", vask}, {"suche", server}}));
    EXPECT_EQ(c.patterns, (Strings{"mcp__vask__*", "mcp__suche__*", "mcp__suche__*"}));
    auto background = ToolServers::config({"vask", "entfernt", "suche", "suche"}, "abc123", 4711, true);
    EXPECT_EQ(background.entries, c.entries);
    EXPECT_EQ(background.patterns, c.patterns);

    // Without the client the cluster is left out silently.
    client(false);
    c = ToolServers::config({"vask", "kalender"}, "t", 1, false);
    EXPECT_EQ(c.entries, (Json{{"kalender", {{"command", "kal"}}}}));
    EXPECT_EQ(c.patterns, (Strings{"mcp__kalender__*"}));
    EXPECT_TRUE(ToolServers::config({}, "t", 1, false).patterns.empty());
}

}  // namespace
}  // namespace kv
