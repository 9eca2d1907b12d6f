// The test channel against the running program: signals over its session
// bus, effects read from its data folder, log and MCP endpoint.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/text.h"
#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::readFile;
using kv::test::writeFile;

namespace {

// Empty when the text does not parse, which lets callers that poll simply try again.
std::optional<Json> dataFile(const KalvorineInstance& k, const std::string& name) {
    return parseJson(readFile(k.dataDir() / name));
}

// The tab session as the program last wrote it.
Json session(const KalvorineInstance& k) { return dataFile(k, "session.json").value_or(Json()); }

// Gives 0 for a session that cannot be read. The object check comes first because a text key on an
// array throws; on an object without "tabs" the lookup yields null, which is no array.
std::size_t tabCount(const KalvorineInstance& k) {
    auto s = session(k);
    return s.is_object() && s["tabs"].is_array() ? s["tabs"].size() : 0;
}

// Position (from 1) of the selected tab in the session file, 0 when none.
std::size_t selectedPosition(const Json& s) {
    // The session is const and must hold "tabs" and "selected". Positions count from 1, as the
    // "select" command does, which leaves 0 free for no match.
    for (std::size_t i = 0; i < s["tabs"].size(); ++i)
        if (s["tabs"][i]["id"] == s["selected"]) return i + 1;
    return 0;
}

// Keeps the order of triggers.json. A missing or unreadable file gives an empty list, the same as
// no match.
std::vector<Json> triggersTitled(const KalvorineInstance& k, const std::string& title) {
    std::vector<Json> out;
    if (auto t = dataFile(k, "triggers.json"); t && t->is_array())
        for (const auto& trigger : *t)
            if (trigger.value("title", "") == title) out.push_back(trigger);
    return out;
}

// The mask drops the file type: a regular file's 0100600 becomes 0600. A failed stat gives 0,
// which matches no mode expected here.
unsigned modeOf(const std::filesystem::path& p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(TestChannel, ConfigFileReachesTheEndpointAndIsReplacedAtTheNextLaunch) {
    KalvorineInstance k;
    // An older file of another shape and wider mode.
    std::filesystem::create_directories(k.dataDir());
    writeFile(k.configFile(), "{\"alt\":true}\n");
    // Set explicitly, as the mode of a newly written file depends on the umask. Writing into the
    // existing file would keep 0644, so the 0600 expected below shows that the mode was changed
    // too.
    chmod(k.configFile().c_str(), 0644);

    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    EXPECT_EQ(modeOf(k.configFile()), 0600u);
    // A copy, since it is compared with the configuration of the second launch.
    const Json first = k.config();
    const auto& server = first["mcpServers"]["kalvorine"];
    EXPECT_EQ(first["mcpServers"].size(), 1u);
    EXPECT_EQ(server["type"], "http");
    EXPECT_TRUE(server["url"].get<std::string>().starts_with("http://127.0.0.1:"));
    EXPECT_TRUE(server["url"].get<std::string>().ends_with("/mcp/test"));
    EXPECT_EQ(server["headers"].size(), 1u);
    auto auth = server["headers"]["Authorization"].get<std::string>();
    // "Bearer " has 7 characters and the token 32, so the whole value has 39.
    EXPECT_TRUE(auth.starts_with("Bearer ") && auth.size() == 7 + 32) << auth;

    // The header opens the endpoint.
    Json tools = k.rpc("tools/list");
    EXPECT_EQ(k.lastStatus(), 200u);
    ASSERT_TRUE(tools.contains("result")) << tools.dump();
    EXPECT_FALSE(tools["result"]["tools"].empty());

    // It calls the browser tools as the hidden test conversation.
    k.send("new");
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return tabCount(k) == 2; }));
    Json listed = k.callTool("tabs_list");
    EXPECT_EQ(k.lastStatus(), 200u);
    ASSERT_TRUE(listed.contains("content")) << listed.dump();
    EXPECT_FALSE(listed.contains("isError")) << listed.dump();
    std::string text = listed["content"][0]["text"];
    auto s = session(k);
    // The tool names a tab by the first six characters of its id in lower case: an id that starts
    // with 3F2A9C in the session is listed as 3f2a9c.
    const std::string firstId = lowercased(s["tabs"][0]["id"].get<std::string>().substr(0, 6));
    const std::string newId = lowercased(s["tabs"][1]["id"].get<std::string>().substr(0, 6));
    // Empty pieces are kept, so a line break at the end of the answer would make a third line and
    // fail the count.
    auto lines = splitKeepingEmpty(text, '\n');
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_TRUE(lines[0].starts_with(firstId + " | Neuer Tab | leer")) << text;
    // "new" selected the second tab, so the note about what the user sees belongs to that line
    // alone.
    EXPECT_EQ(lines[0].find("der Nutzer sieht diesen"), std::string::npos) << text;
    EXPECT_TRUE(lines[1].starts_with(newId + " | Neuer Tab | leer (der Nutzer sieht diesen")) << text;

    // Read before the stop, to show that quitting leaves the file as it was, byte for byte.
    const std::string bytes = readFile(k.configFile());
    ASSERT_TRUE(k.stop());
    // Stays after the end, until the next launch replaces it.
    EXPECT_EQ(readFile(k.configFile()), bytes);
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    // The next launch writes another configuration with a fresh token, and the request below shows
    // that the new one is accepted.
    EXPECT_NE(k.config(), first);
    EXPECT_NE(k.authorization(), auth);
    EXPECT_EQ(modeOf(k.configFile()), 0600u);
    k.rpc("tools/list");
    EXPECT_EQ(k.lastStatus(), 200u);
}

TEST(TestChannel, NewAppendsSelectsAndSavesABlankTab) {
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    // The launch's own tab is saved first, so the count of 2 below can only come from "new".
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return tabCount(k) == 1; }));
    k.send("new");
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return tabCount(k) == 2; }));
    auto s = session(k);
    const auto& added = s["tabs"][1];
    // A blank tab has no "url" key at all, whereas its title is present and empty.
    EXPECT_FALSE(added.contains("url"));
    EXPECT_EQ(added["title"], "");
    EXPECT_EQ(added["pinned"], false);
    EXPECT_EQ(s["selected"], added["id"]);
    EXPECT_NE(s["tabs"][0]["id"], added["id"]);
}

TEST(TestChannel, SelectTakesDecimalPositionsAndClampsToTheLastTab) {
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    // Two more tabs make three, and the last one added is selected, so "select 2" has something to
    // change.
    k.send("new");
    k.send("new");
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return tabCount(k) == 3; }));
    // Positions that address no tab and texts that are no number change nothing.
    for (const char* signal : {"select 2", "select zwei", "select 0", "select -1", "select  1", "select 1 ",
                               "select 99999999999999999999", "Select 1"})
        k.send(signal);
    // Starting from position 2 makes a wrong reading visible either way: a signal taken as 1, or 0
    // raised to 1, would give 1, and the huge number clamped to the last tab would give 3.
    ASSERT_TRUE(k.sync());
    ASSERT_TRUE(k.stop());
    EXPECT_EQ(selectedPosition(session(k)), 2u);

    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    // 12 is a valid number beyond the three tabs and selects the last. The twenty nines above are
    // different: they exceed a 64-bit integer and change nothing.
    k.send("select 12");
    ASSERT_TRUE(k.sync());
    // Stopped before the file is read, so that the session is the one the program leaves behind.
    ASSERT_TRUE(k.stop());
    auto s = session(k);
    EXPECT_EQ(s["tabs"].size(), 3u);
    EXPECT_EQ(selectedPosition(s), 3u);
}

TEST(TestChannel, OpenLoadsAPageInTheSelectedTab) {
    kv::test::HttpServer web;
    // The image is requested when the page's markup is read, so a request for it shows that the
    // page itself has arrived.
    web.serve("/seite", "<!doctype html><title>Testseite</title><p>Hallo<img src=\"/geladen.png\">");
    web.serve("/geladen.png", "", "image/png");
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return tabCount(k) == 1; }));
    // Kept to show that the page loads into this same tab: the id has to stay.
    const Json before = session(k);

    k.send("open " + web.url("/seite"));
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return web.count("/geladen.png") > 0; }));
    auto s = session(k);
    ASSERT_EQ(s["tabs"].size(), 1u);  // not a new tab
    EXPECT_EQ(s["tabs"][0]["id"], before["tabs"][0]["id"]);
    EXPECT_EQ(s["tabs"][0]["url"], web.url("/seite"));
    // The page's title reaches the tab.
    const std::string line = lowercased(s["tabs"][0]["id"].get<std::string>().substr(0, 6)) + " | Testseite | " +
                             web.url("/seite");
    // Declared outside the lambda so that a failed wait can print the last answer.
    std::string listed;
    EXPECT_TRUE(KalvorineInstance::waitFor([&] {
        auto answer = k.callTool("tabs_list");
        // An answer without "content" is kept as its raw JSON, which cannot match the expected
        // line and is shown on failure.
        listed = answer.contains("content") ? answer["content"][0].value("text", "") : answer.dump();
        return listed.starts_with(line);
    })) << listed;
}

TEST(TestChannel, AddtriggerKeepsItsArgumentAsThePrompt) {
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    // Leading blanks before the command are skipped; the argument keeps every
    // blank after the one that ends the command.
    k.send("   addtrigger  Wetter  prüfen ");
    // Without an argument a trigger is still added, with an empty prompt.
    k.send("addtrigger");
    // Both must be saved before the list is read; it follows the file, where the first one sent is
    // expected first.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return triggersTitled(k, "Test-Auslöser").size() == 2; }));
    auto triggers = triggersTitled(k, "Test-Auslöser");
    auto helpers = dataFile(k, "helpers.json");
    ASSERT_TRUE(helpers && !helpers->empty());
    EXPECT_EQ(triggers[0]["prompt"], " Wetter  prüfen ");
    EXPECT_EQ(triggers[1]["prompt"], "");
    for (const auto& t : triggers) {
        EXPECT_EQ(t["helperID"], (*helpers)[0]["id"]);
        // The extra parentheses are needed: braces do not keep the macro from splitting its
        // arguments at a comma.
        EXPECT_EQ(t["schedule"], (Json{{"every", {{"minutes", 600}}}}));
        EXPECT_EQ(t["enabled"], true);
        // lastRun already holds a number, though no signal here runs the trigger.
        EXPECT_TRUE(t["lastRun"].is_number());
    }
    EXPECT_NE(triggers[0]["id"], triggers[1]["id"]);
}

TEST(TestChannel, UnknownSignalsAreLoggedWithTheirWholeText) {
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    // Commands are matched with their case, so "Ask Hallo" and "NEW" are unknown. Blanks and the
    // tab have to come back unchanged in the log.
    const std::vector<std::string> unknown = {"   ", "", "Ask Hallo", "frage  nach\tetwas ", "NEW"};
    for (const auto& text : unknown) k.send(text);
    k.sendBody(g_variant_new("(i)", 7));                // not a string
    k.sendBody(g_variant_new("(ss)", "new", "zwei"));  // not one string
    k.sendBody(nullptr);
    ASSERT_TRUE(k.sync());
    std::string log = k.log();
    for (const auto& text : unknown)
        EXPECT_NE(log.find(" Unbekanntes Testsignal: " + text + "\n"), std::string::npos) << '"' << text << '"';
    // "", the three bodies that are no single string: four lines with nothing after the colon.
    std::size_t empty = 0;
    // The line break right after the colon leaves out the signal of three blanks. This count is
    // also what proves the empty text was logged, as any of the three odd bodies would satisfy the
    // search above for "".
    for (std::size_t at = 0; (at = log.find(" Unbekanntes Testsignal: \n", at)) != std::string::npos; ++at) ++empty;
    EXPECT_EQ(empty, 4u);
    EXPECT_EQ(tabCount(k), 1u);  // none of them opened a tab
}

TEST(TestChannel, SignalsOfOtherUsersAreIgnored) {
    if (geteuid() != 0) GTEST_SKIP() << "sending as another user needs root";
    KalvorineInstance k(KalvorineInstance::Options{.busForAllUsers = true});
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    // Lets the other user pass through the folder to the script by its path, without being able to
    // list it.
    chmod(k.root().c_str(), 0711);

    // Another user on the same bus, staying connected until we are done.
    std::string script =
        "import sys\n"
        "from gi.repository import Gio, GLib\n"
        "c = Gio.DBusConnection.new_for_address_sync(sys.argv[1], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT"
        " | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)\n"
        "for cmd in ('addtrigger fremd', 'fremdes-signal'):\n"
        "    c.emit_signal(None, '/de/vep/kalvorine', 'de.vep.kalvorine', 'test', GLib.Variant('(s)', (cmd,)))\n"
        "c.flush_sync(None)\n"
        "sys.stdin.read()\n";
    auto scriptPath = k.root() / "fremd.py";
    writeFile(scriptPath, script);
    chmod(scriptPath.c_str(), 0644);
    std::string command = "runuser -u nobody -- /usr/bin/python3 " + scriptPath.string() + " '" + k.busAddress() + "'";
    // Opened for writing, so the script's standard input is our pipe. Its final read blocks until
    // pclose, which keeps its bus connection open.
    FILE* other = popen(command.c_str(), "w");
    ASSERT_NE(other, nullptr);

    // Counts the log lines that name user 65534, the id of "nobody"; the script sends two signals.
    auto ignored = [&] {
        std::string log = k.log();
        std::size_t n = 0;
        for (std::size_t at = 0; (at = log.find("gehört Nutzer 65534\n", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return ignored() == 2; })) << k.log();
    k.send("new");  // our own user's signal after them still runs
    ASSERT_TRUE(k.sync());
    // Closes the pipe, which ends the script's read, and waits for it to exit.
    pclose(other);
    std::string log = k.log();
    EXPECT_EQ(ignored(), 2u) << log;
    // The log names the sender's user but not the text that was sent.
    EXPECT_EQ(log.find("fremdes-signal"), std::string::npos) << log;
    EXPECT_EQ(tabCount(k), 2u);
    ASSERT_TRUE(k.stop());
    // Checked after the stop, when triggers.json is final: "addtrigger fremd" has added nothing.
    EXPECT_TRUE(triggersTitled(k, "Test-Auslöser").empty());
}
