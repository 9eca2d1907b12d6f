// Delegation through the delegate tool, with the scripted stand-in for the
// other helper's CLI: the answer comes back as "Ergebnis von …", and a run
// that never ends is stopped at the limit (injected clock).
#include <gtest/gtest.h>

#include "agents/agent_hub.h"
#include "base/task.h"
#include "mcp/mcp_server.h"
#include "support/claude_stand_in.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "tools/tool_call.h"

namespace kv {
namespace {

using test::waitUntil;

Json turn(std::initializer_list<Json> actions) { return Json{{"turns", Json::array({Json(actions)})}}; }

class DelegationTest : public test::DataDirTest {
protected:
    // The caller has to be fetched after the reset, since the session is taken from the shared
    // hub; its token later tells the tool who is asking.
    void SetUp() override {
        DataDirTest::SetUp();
        AgentHub::resetSharedForTesting();
        MCPServer::shared().start();
        caller = AgentHub::shared().panelSession();  // Zerla's
    }
    void TearDown() override {
        // The sessions are reached through the shared hub, so they are shut down before the reset.
        for (const auto& s : AgentHub::shared().sessions.get()) s->shutdown();
        AgentHub::resetSharedForTesting();
    }
    // Runs the tool call to its end before returning and takes the text of the first content
    // entry. A result of another shape makes at() throw, which fails the test.
    std::string delegate(const Json& args) {
        auto r = runSync(Tools::call("delegate", args, caller->token));
        return r.at("content").at(0).at("text").get<std::string>();
    }
    // The panel session stays at index 0 and a new delegation goes in right behind it, so index 1
    // is the latest one even after several calls.
    static std::shared_ptr<ChatSession> delegated() { return AgentHub::shared().sessions.get().at(1); }

    test::ClaudeStandIn cli;
    std::shared_ptr<ChatSession> caller;
};

TEST_F(DelegationTest, TheOtherHelpersLastAnswerComesBack) {
    // Two spoken lines surround a tool call. Only the second may come back, so "Ich suche." must
    // be missing from the answer.
    cli.script(Json::array({turn({
        Json{{"say", "Ich suche."}},
        Json{{"tool", {{"id", "toolu_1"}, {"name", "mcp__kalvorine__tabs_list"}, {"input", Json::object()}}}},
        Json{{"toolResult", {{"id", "toolu_1"}, {"content", "keine Tabs"}}}},
        Json{{"say", "Gefunden: 42 Angebote."}},
        Json{{"result", {{"cost", 0.001}, {"text", "Gefunden: 42 Angebote."}}}},
    })}));
    const std::string task = "Suche alle Angebote für Winterreifen in 205/55 R16 in Köln und Umgebung bis Freitag.";
    // The helper is found although the name is given in lower case, and the answer uses its stored
    // spelling.
    EXPECT_EQ(delegate({{"helper", "spürnase"}, {"task", task}}), "Ergebnis von Spürnase:\nGefunden: 42 Angebote.");

    auto& hub = AgentHub::shared();
    EXPECT_EQ(hub.sessions.get().front(), caller) << "the caller stays first";
    EXPECT_EQ(hub.panelSessionID.get(), caller->id);
    auto s = delegated();
    EXPECT_EQ(s->helperID.get(), hub.helpers.get()[1].id);
    EXPECT_EQ(s->origin.get(), "Auftrag von Zerla");
    EXPECT_TRUE(s->background.get());
    EXPECT_TRUE(s->silent.get());
    // The title is the first 60 characters of the task. The cut counts characters, not bytes: with
    // ü and ö at two bytes each in UTF-8, this text is 62 bytes long.
    EXPECT_EQ(s->title.get(), "Suche alle Angebote für Winterreifen in 205/55 R16 in Köln u");
    // The CLI gets the whole task, not the shortened title.
    EXPECT_EQ(cli.prompts(0), std::vector<std::string>{task});
    EXPECT_TRUE(waitUntil([&] { return !s->hasProcess(); })) << "its CLI ends after the turn";
}

TEST_F(DelegationTest, WhoCanBeAskedAndWhenThereIsNoAnswer) {
    const std::string refused = "Helfer unbekannt. Vorhanden: Zerla, Spürnase, Schnäppchen, Kurzfassung";
    // Case is ignored when names are matched, so "ZERLA" does find the caller's helper and is
    // refused for that reason. The refusal still lists that name.
    EXPECT_EQ(delegate({{"helper", "ZERLA"}, {"task", "x"}}), refused) << "not the caller's own helper";
    EXPECT_EQ(delegate({{"helper", "Niemand"}, {"task", "x"}}), refused);
    EXPECT_EQ(delegate({{"task", "x"}}), refused);
    // A refused call opens no conversation; only the panel session is there.
    EXPECT_EQ(AgentHub::shared().sessions->size(), 1u);

    // A blank task is not sent: no answer, and the empty conversation stays.
    EXPECT_EQ(delegate({{"helper", "Kurzfassung"}, {"task", " \n "}}), "Ergebnis von Kurzfassung:\nKeine Antwort.");
    EXPECT_EQ(AgentHub::shared().sessions->size(), 2u);
    EXPECT_TRUE(delegated()->messages->empty());

    // A run that fails before answering: its error stays in its own transcript.
    cli.script(Json::array({turn({Json{{"stderr", "kaputt\n"}}, Json{{"exit", 3}}})}));
    EXPECT_EQ(delegate({{"helper", "Schnäppchen"}, {"task", "Preise"}}), "Ergebnis von Schnäppchen:\nKeine Antwort.");
    EXPECT_EQ(delegated()->messages->back().kind, ChatMessage::Kind::error);
}

TEST_F(DelegationTest, ARunThatNeverEndsIsStoppedAtTheLimit) {
    Date now = Date::now();
    AgentHub::shared().clock = [&] { return now; };
    cli.script(Json::array({turn({Json{{"say", "Ich fange an."}}, Json{{"sleep", 60000}}})}));

    std::optional<std::string> answer;
    // Spawned instead of using delegate(), which would block until the answer and leave no chance
    // to move the clock.
    spawn([this, &answer]() -> Task<void> {
        Json args = {{"helper", "Spürnase"}, {"task", "Endlos"}};
        auto r = co_await Tools::call("delegate", std::move(args), caller->token);
        answer = r.at("content").at(0).at("text").get<std::string>();
    });
    ASSERT_TRUE(waitUntil([&] {
        auto& list = AgentHub::shared().sessions.get();
        return list.size() == 2 && list[1]->messages->size() == 2;
    })) << "the other helper is at work";
    EXPECT_FALSE(answer);
    // The limit is 900 seconds. 899 stays below it, and pumping for 1.5 real seconds gives the
    // waiting call a chance to look at the clock and end too early.
    now = now.plusSeconds(899);
    test::pump(std::chrono::milliseconds(1500));
    EXPECT_FALSE(answer) << "still within the limit";

    // Now 901 seconds have passed since the start, just over the limit.
    now = now.plusSeconds(2);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "Ergebnis von Spürnase:\nAbgebrochen nach 15 Minuten.");
    auto s = delegated();
    EXPECT_FALSE(s->isRunning.get());
    // The stop shows up in two places with different words: the caller reads about the 15 minutes,
    // while the stopped conversation ends with an info message, not an error.
    EXPECT_EQ(s->messages->back().kind, ChatMessage::Kind::info);
    EXPECT_EQ(s->messages->back().text, "Angehalten.");
    EXPECT_TRUE(waitUntil([&] { return !s->hasProcess(); }));
}

}  // namespace
}  // namespace kv
