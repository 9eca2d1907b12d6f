// The CLI's argument list, environment and MCP configuration file.
#include "agents/cli_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "agents/tool_servers.h"
#include "core/files.h"
#include "support/test_env.h"

using namespace kv;
using Args = std::vector<std::string>;

namespace {

// Checks what the app hands to a CLI child: the argument list, the environment, the two launch
// errors and the MCP configuration file. The argument and environment tests are tables that
// compare complete lists, so a change of order fails as much as a wrong value. This helper builds
// the 22 leading arguments the argument cases have in common, and concat appends the optional
// tail. The last test writes real files into the test's data folder and checks their text and
// their permissions.
Args head(const std::string& config, const std::string& tools, const std::string& effort, const std::string& allowed,
          const std::string& model) {
    return {"-p", "--output-format", "stream-json", "--verbose", "--input-format", "stream-json",
            "--include-partial-messages", "--setting-sources", "", "--strict-mcp-config", "--mcp-config", config,
            "--tools", tools, "--effort", effort, "--allowedTools", allowed, "--system-prompt", "PROMPT",
            "--model", model};
}

// Takes the first list by value and extends that copy, so the tail ends up behind the fixed
// arguments, as in "--model", "opus", "--add-dir", "/h".
Args concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(CliLaunch, ArgumentLists) {
    struct Case {
        const char* what;
        CliLaunch::Inputs in;
        Args expected;
    };
    const std::string cfg = "/daten/mcp-konfiguration/x.json";
    // The inputs stand in this order: built-in tools, effort, model, configuration path, system
    // prompt, server patterns, session to resume, home folder. A missing effort comes out as
    // "high". The allowed list starts with the app's own pattern, then come the built-in tools,
    // then the server patterns. The home folder is added for Glob, Bash and Read, but not for
    // WebFetch, WebSearch or Skill.
    const Case cases[] = {
        {"no built-in tool, no servers",
         {{}, std::nullopt, "sonnet", cfg, "PROMPT", {}, std::nullopt, "/home/nutzer"},
         head(cfg, "", "high", "mcp__kalvorine__*", "sonnet")},
        {"web tools only: no --add-dir",
         {{"WebFetch", "WebSearch"}, "low", "opus", cfg, "PROMPT", {}, std::nullopt, "/home/nutzer"},
         head(cfg, "WebFetch,WebSearch", "low", "mcp__kalvorine__*,WebFetch,WebSearch", "opus")},
        {"Skill only: no --add-dir",
         {{"Skill"}, "medium", "sonnet", cfg, "PROMPT", {}, std::nullopt, "/home/nutzer"},
         head(cfg, "Skill", "medium", "mcp__kalvorine__*,Skill", "sonnet")},
        {"one file tool is enough for the home folder",
         {{"Glob"}, std::nullopt, "sonnet", cfg, "PROMPT", {}, std::nullopt, "/home/nutzer"},
         concat(head(cfg, "Glob", "high", "mcp__kalvorine__*,Glob", "sonnet"), {"--add-dir", "/home/nutzer"})},
        {"server patterns follow the built-in tools",
         {{"Bash"}, "max", "opus", cfg, "PROMPT", {"mcp__vask__*", "mcp__post__*"}, std::nullopt, "/h"},
         concat(head(cfg, "Bash", "max", "mcp__kalvorine__*,Bash,mcp__vask__*,mcp__post__*", "opus"),
                {"--add-dir", "/h"})},
        {"resume follows the model, before --add-dir",
         {{"Read", "WebSearch"}, std::nullopt, "opus", cfg, "PROMPT", {}, "abc-123", "/home/nutzer"},
         concat(head(cfg, "Read,WebSearch", "high", "mcp__kalvorine__*,Read,WebSearch", "opus"),
                {"--resume", "abc-123", "--add-dir", "/home/nutzer"})},
        {"resume without file tools",
         {{}, std::nullopt, "haiku", cfg, "PROMPT", {"mcp__a__*"}, "s-1", "/h"},
         concat(head(cfg, "", "high", "mcp__kalvorine__*,mcp__a__*", "haiku"), {"--resume", "s-1"})},
    };
    for (const auto& c : cases) {
        auto args = CliLaunch::arguments(c.in);
        EXPECT_EQ(args, c.expected) << c.what;
        // 22 is the length of head's list; the resume and folder pairs come on top of it, and a
        // missing tool list still takes its place as an empty argument.
        EXPECT_GE(args.size(), 22u);
    }
}

TEST(CliLaunch, Environment) {
    // Names are matched by their beginning and by case: ANTHROPIC_BASE_URL and CLAUDECODE go,
    // while MY_CLAUDE, with the word further in, and anthropic_lower stay. An empty value is no
    // reason to drop a variable, so "EMPTY=" is kept.
    const Args inherited = {"HOME=/home/nutzer",         "PATH=/usr/bin",          "LANG=de_DE.UTF-8",
                            "ANTHROPIC_API_KEY=sk-env", "CLAUDECODE=1",          "CLAUDE_CONFIG_DIR=/x",
                            "ANTHROPIC_BASE_URL=http://x", "MY_CLAUDE=bleibt",     "anthropic_lower=bleibt",
                            "MCP_TOOL_TIMEOUT=5",       "EMPTY="};
    // The search path is built anew from the home folder and fixed system folders. The inherited
    // "PATH=/usr/bin" is dropped rather than extended.
    const std::string path = "PATH=/home/nutzer/.local/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    struct Case {
        const char* what;
        Args inherited;
        std::optional<std::string> key;
        Args expected;
    };
    // The kept variables stay in their inherited order and the set ones follow: a missing HOME or
    // the stored key, then PATH, then the timeout. With a stored key, the inherited "sk-env" must
    // not survive beside it, since one name would then have two values.
    const Case cases[] = {
        {"subscription: no key variable at all",
         inherited,
         std::nullopt,
         {"HOME=/home/nutzer", "LANG=de_DE.UTF-8", "MY_CLAUDE=bleibt", "anthropic_lower=bleibt", "EMPTY=", path,
          "MCP_TOOL_TIMEOUT=1800000"}},
        {"API key: only the stored key",
         inherited,
         "sk-gespeichert",
         {"HOME=/home/nutzer", "LANG=de_DE.UTF-8", "MY_CLAUDE=bleibt", "anthropic_lower=bleibt", "EMPTY=",
          "ANTHROPIC_API_KEY=sk-gespeichert", path, "MCP_TOOL_TIMEOUT=1800000"}},
        {"HOME set when missing",
         {"LANG=C"},
         std::nullopt,
         {"LANG=C", "HOME=/home/nutzer", path, "MCP_TOOL_TIMEOUT=1800000"}},
        {"an inherited HOME is kept",
         {"HOME=/anderswo"},
         std::nullopt,
         {"HOME=/anderswo", path, "MCP_TOOL_TIMEOUT=1800000"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CliLaunch::environment(c.inherited, c.key, "/home/nutzer"), c.expected) << c.what;
}

TEST(CliLaunch, LaunchErrors) {
    // The path appears in the message as it was passed in, with its tilde.
    auto one = CliLaunch::missingProgram("~/bin/claude");
    EXPECT_EQ(one.domain, "Kalvorine");
    EXPECT_EQ(one.code, 1);
    EXPECT_EQ(std::string(one.what()), std::string("Das claude-Programm fehlt unter ~/bin/claude. Installiere Claude Code (") +
                                           CliLaunch::installPage +
                                           ") oder trage den Pfad unter Einstellungen → Claude-Zugang ein.");
    auto two = CliLaunch::missingKey();
    EXPECT_EQ(two.code, 2);
    EXPECT_STREQ(two.what(), "Es ist noch kein API-Schlüssel hinterlegt – Einstellungen → Claude-Zugang.");

    kv::test::TempDir dir;
    auto plain = dir.path() / "claude";
    kv::test::writeFile(plain, "#!/bin/sh\n");
    EXPECT_FALSE(CliLaunch::isExecutableFile(plain.string()));
    // The file's content stays the same; the owner's execute bit alone turns the answer from false
    // to true.
    chmod(plain.c_str(), 0700);
    EXPECT_TRUE(CliLaunch::isExecutableFile(plain.string()));
    EXPECT_FALSE(CliLaunch::isExecutableFile(dir.path().string()));  // a folder
    EXPECT_FALSE(CliLaunch::isExecutableFile((dir.path() / "fehlt").string()));
    EXPECT_FALSE(CliLaunch::isExecutableFile(""));
}

class CliConfigFile : public kv::test::DataDirTest {};

TEST_F(CliConfigFile, PrivateFileWithTheEndpointEntry) {
    // The key of the entry becomes the server's name under mcpServers. Port, path prefix and token
    // join to the address, 4711 with "/mcp/" and "abcdef" here, while the last argument goes into
    // the Authorization header.
    Json entries = Json::object();
    entries["kalvorine"] = ToolServers::endpointEntry(4711, "/mcp/", "abcdef", "geheim");
    std::string text = CliLaunch::configText(entries);
    // Both sides are parsed, so key order and spacing do not matter in this comparison; the text
    // must still be a single line, which is checked separately.
    EXPECT_EQ(Json::parse(text), Json::parse(R"({"mcpServers":{"kalvorine":{"type":"http",
        "url":"http://127.0.0.1:4711/mcp/abcdef","headers":{"Authorization":"Bearer geheim"}}}})"));
    EXPECT_EQ(text.find('\n'), std::string::npos);

    // Text and token are the same in both calls, so a file name made from the token alone would
    // fail here. With a shared file, removing it for one child would take it from the other as
    // well.
    auto first = CliLaunch::writeConfigFile(text, "abcdef");
    auto second = CliLaunch::writeConfigFile(text, "abcdef");
    EXPECT_NE(first, second);  // one file per child
    EXPECT_EQ(first.parent_path(), Files::dir() / CliLaunch::configFolderName);
    EXPECT_EQ(kv::test::readFile(first), text);
    struct stat st{};
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    // The text contains the bearer secret, hence owner-only access for the file and its folder.
    // The mask 0777 drops the file type bits that stat returns in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(first.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
