// The test channel's conversation rows against the running program, whose
// helper runs the scripted stand-in for the Claude CLI.
#include <gtest/gtest.h>

#include <sstream>

#include "support/held_connections.h"
#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;
using kv::test::readFile;
using kv::test::writeFile;

namespace {

// A running program whose conversations start the stand-in.
class WithStandIn {
public:
    // The constructor only prepares: each test calls k.start() itself, so the settings, the script
    // and the environment are in place before the program runs.
    explicit WithStandIn(const Json& launches, KalvorineInstance::Options options = {}) : k(options) {
        // The panel starts switched off, which lets a test tell whether a command switched it on.
        k.writeSettings(Json{{"claudePath", std::string(KV_TEST_FIXTURES) + "/claude-stand-in"},
                             {"useAPIKey", false},
                             {"showAIPanel", false}});
        // A script nests three levels: a launch holds turns, and a turn is a list of steps such as
        // say, sleep and result.
        writeFile(k.root() / "script.json", Json{{"launches", launches}}.dump());
        k.setEnvironment("KV_STANDIN_SCRIPT", (k.root() / "script.json").string());
        k.setEnvironment("KV_STANDIN_LOG", (k.root() / "cli.jsonl").string());
    }

    // The prompt texts the stand-in read, over all its launches.
    std::vector<std::string> prompts() const {
        // The log holds one JSON value per line. A line that does not parse, or has no "stdin", is
        // skipped; the rest keep the order of the file, so element 1 is the second prompt read.
        std::vector<std::string> out;
        std::istringstream in(readFile(k.root() / "cli.jsonl"));
        for (std::string line; std::getline(in, line);) {
            auto j = parseJson(line);
            if (j && j->contains("stdin")) out.push_back((*j)["stdin"]["message"]["content"][0]["text"]);
        }
        return out;
    }

    // The conversations of chats.json.
    Json chats() const { return parseJson(readFile(k.dataDir() / "chats.json")).value_or(Json::array()); }

    // The texts of a conversation's messages of one kind.
    static std::vector<std::string> texts(const Json& chat, const std::string& kind) {
        // The conversation is const, so indexing it adds no missing key: it must already have
        // "messages", and each message a "kind".
        std::vector<std::string> out;
        for (const auto& m : chat["messages"])
            if (m["kind"] == kind) out.push_back(m["text"]);
        return out;
    }

    // An unreadable file gives an empty object, so the default a caller passes to value() decides.
    // Pass the value that fails the check: false when waiting for true, true when expecting false.
    Json settings() const { return parseJson(readFile(k.dataDir() / "settings.json")).value_or(Json::object()); }

    KalvorineInstance k;
};

// One scripted turn: the text is said, then given again in the result that closes the turn.
Json answer(const std::string& text) {
    return Json::array({Json{{"say", text}}, Json{{"result", {{"cost", 0.001}, {"text", text}}}}});
}

}  // namespace

// One conversation runs through the whole test. Its script has a single launch with three turns,
// one for each message that carries text.
TEST(TestChannelChat, AskTalksToThePanelHelperWithThePageAndNachreichenWithout) {
    kv::test::HttpServer web;
    web.serve("/seite", "<!doctype html><title>Fahrplan</title><p>Abfahrt 14:32");
    WithStandIn s(Json::array({{{"turns", Json::array({answer("Gleich halb drei."), answer("Ein Fahrplan."),
                                                        answer("Gern.")})}}}));
    auto& k = s.k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());

    k.send("ask");  // switches the panel on, sends nothing
    k.send("ask Wie spät ist es?");
    // The count covers the whole conversation, so it grows by one per turn: 1, 2, 3. The size
    // check comes first because it guards chats[0], and the done flag is needed because the
    // answer's text alone does not show that the turn is over.
    auto turnDone = [&](std::size_t answers) {
        return KalvorineInstance::waitFor([&] {
            auto chats = s.chats();
            return chats.size() == 1 && WithStandIn::texts(chats[0], "assistant").size() == answers &&
                   chats[0]["messages"].back()["done"] == true;
        });
    };
    ASSERT_TRUE(turnDone(1)) << s.chats().dump() << readFile(k.outputFile());
    EXPECT_EQ(WithStandIn::texts(s.chats()[0], "user"), std::vector<std::string>{"Wie spät ist es?"});
    EXPECT_EQ(WithStandIn::texts(s.chats()[0], "assistant"), std::vector<std::string>{"Gleich halb drei."});
    EXPECT_EQ(s.chats()[0]["title"], "Wie spät ist es?");
    // Polled, as nothing before it waits for settings.json to be written.
    EXPECT_TRUE(KalvorineInstance::waitFor([&] { return s.settings().value("showAIPanel", false); }));

    // With a page in the selected tab "ask" names it; "nachreichen" does not.
    k.send("open " + web.url("/seite"));
    // The page must have reached the tab before "ask" is sent, or the prompt would have no address
    // to name. A tab without a page has no "url" key, hence the default.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        auto session = parseJson(readFile(k.dataDir() / "session.json"));
        return session && (*session)["tabs"][0].value("url", "") == web.url("/seite");
    }));
    k.send("ask Was steht hier?");
    ASSERT_TRUE(turnDone(2)) << s.chats().dump();
    // The extra blanks around the text are there on purpose: the prompt that arrives is "Danke!"
    // without them.
    k.send("nachreichen  Danke! ");
    ASSERT_TRUE(turnDone(3)) << s.chats().dump();

    // The first prompt is the bare question because the tab was still blank. The second has a
    // bracketed line naming the tab and its address, an empty line, then the question.
    auto prompts = s.prompts();
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0], "Wie spät ist es?");
    EXPECT_TRUE(prompts[1].starts_with("[Der Nutzer schaut gerade auf Tab ")) << prompts[1];
    EXPECT_NE(prompts[1].find(web.url("/seite") + "]\n\nWas steht hier?"), std::string::npos) << prompts[1];
    EXPECT_EQ(prompts[2], "Danke!");
    // The conversation keeps what the user typed; the bracketed line is in the prompt only.
    EXPECT_EQ(WithStandIn::texts(s.chats()[0], "user"),
              (std::vector<std::string>{"Wie spät ist es?", "Was steht hier?", "Danke!"}));
}

TEST(TestChannelChat, StopEndsTheRunningTurn) {
    // The first answer takes long enough to be stopped.
    auto slow = Json::array({Json{{"say", "Ich schaue nach"}}, Json{{"sleep", 30000}}});
    // The turn has no result step, so the script itself never completes it with an answer.
    WithStandIn s(Json::array({{{"turns", Json::array({slow})}}}));
    auto& k = s.k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    k.send("nachreichen Suche etwas");
    // The logged prompt shows that the turn has begun. A "stop" sent earlier could find nothing to
    // stop.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return s.prompts().size() == 1; })) << readFile(k.outputFile());
    k.send("stop");
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        auto chats = s.chats();
        return chats.size() == 1 && !WithStandIn::texts(chats[0], "info").empty();
    })) << s.chats().dump();
    EXPECT_EQ(WithStandIn::texts(s.chats()[0], "info"), std::vector<std::string>{"Angehalten."});
    // The program is ended before the settings are read, so the check sees their final state. The
    // default true makes a missing entry fail.
    ASSERT_TRUE(k.stop());
    EXPECT_FALSE(s.settings().value("showAIPanel", true));  // "nachreichen" leaves the panel off
}

TEST(TestChannelChat, AddedTestTriggerRunsAtOnceByItsTitle) {
    // One turn is enough, since just the last of the three trigger signals may start a run.
    WithStandIn s(Json::array({{{"turns", Json::array({answer("Sonnig, 21 Grad.")})}}}));
    auto& k = s.k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());
    k.send("addtrigger Wie wird das Wetter?");
    k.send("trigger test-auslöser");  // titles match exactly
    k.send("trigger Test-Auslöser ");
    ASSERT_TRUE(k.sync());
    k.send("trigger Test-Auslöser");

    // A run is found by the conversation's origin, which is the trigger's title. Without one the
    // result is a null value, so callers test is_object() before they look at messages.
    auto run = [&] {
        for (const auto& chat : s.chats())
            if (chat.value("origin", "") == "Test-Auslöser") return chat;
        return Json();
    };
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        auto chat = run();
        return chat.is_object() && WithStandIn::texts(chat, "assistant").size() == 1 &&
               chat["messages"].back()["done"] == true;
    })) << s.chats().dump() << readFile(k.outputFile());
    auto chat = run();
    EXPECT_EQ(WithStandIn::texts(chat, "user"), std::vector<std::string>{"Wie wird das Wetter?"});
    EXPECT_EQ(WithStandIn::texts(chat, "assistant"), std::vector<std::string>{"Sonnig, 21 Grad."});
    EXPECT_EQ(s.prompts().size(), 1u);  // the other two signals ran nothing
}

TEST(TestChannelChat, UnderALowHandleLimitAHelperIsNotStartedAndTheProgramGoesOn) {
    kv::test::HttpServer web;
    web.serve("/seite", "<!doctype html><title>Seite</title><p>Text");
    WithStandIn s(Json::array({{{"turns", Json::array({answer("Da bin ich.")})}}}),
                  KalvorineInstance::Options{.fileHandles = std::make_pair(64u, 64u)});
    auto& k = s.k;
    ASSERT_TRUE(k.start()) << readFile(k.outputFile());

    // Tabs until one is refused; connections take what is left.
    std::vector<std::string> tabs;
    // The bound of 20 only ends the loop should no tab be refused; 64 handles are expected to run
    // out sooner.
    for (int i = 1; i <= 20; ++i) {
        const Json opened = k.callTool("tab_open", {{"url", web.url("/seite?" + std::to_string(i))}, {"look", false}});
        if (opened.value("isError", false)) break;
        // The id is the six characters after the prefix. Taking the prefix's size() counts bytes,
        // as substr does: "ö" has two in UTF-8, which makes 15 for 14 letters and signs.
        tabs.push_back(opened["content"][0]["text"].get<std::string>().substr(std::string("Geöffnet: Tab ").size(), 6));
    }
    ASSERT_FALSE(tabs.empty());
    kv::test::HeldConnections held(k);
    ASSERT_TRUE(held.leave(64, 2)) << kv::test::openFilesOf(k.pid()) << " handles open";

    k.send("ask Bist du da?");
    // Empty until there is exactly one conversation, so it can be polled from the start.
    auto errors = [&] {
        auto chats = s.chats();
        return chats.size() == 1 ? WithStandIn::texts(chats[0], "error") : std::vector<std::string>{};
    };
    // A program that has died ends the wait as well; the next line then fails with its output.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return !errors().empty() || !k.running(); })) << s.chats().dump();
    ASSERT_TRUE(k.running()) << readFile(k.outputFile());
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "Claude ließ sich nicht starten: Zu viele offene Dateien: Kalvorine darf höchstens 64 "
                            "zugleich offen haben und startet deshalb gerade keinen Helfer. Erst andere Tabs "
                            "schließen, dann erneut versuchen."});
    // No prompt was read, so the script's only turn is still there for the second question.
    EXPECT_TRUE(s.prompts().empty());

    // With the handles back the helper starts and answers.
    held.release();
    for (const auto& tab : tabs) k.callTool("tab_close", {{"tab", tab}});
    // The child needs 12 handles free, as a new tab does.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] { return kv::test::openFilesOf(k.pid()) <= 64 - 12; }))
        << kv::test::openFilesOf(k.pid());
    k.send("ask Und jetzt?");
    // The refused question left an error and no assistant text, so the first answer makes the
    // count 1, in the same conversation.
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        auto chats = s.chats();
        return chats.size() == 1 && WithStandIn::texts(chats[0], "assistant").size() == 1;
    })) << s.chats().dump() << readFile(k.outputFile());
    EXPECT_EQ(WithStandIn::texts(s.chats()[0], "assistant"), std::vector<std::string>{"Da bin ich."});
    EXPECT_TRUE(k.stop());
}
