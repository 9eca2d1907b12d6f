// Conversation mode with a scripted recognizer, a fed microphone and a moved
// clock: switching, generations, pause detection, delivery, stop words and
// filler phrases, with the real panel conversation and the stand-in CLI.
#include <gtest/gtest.h>

#include <algorithm>

#include "agents/agent_hub.h"
#include "agents/answer_events.h"
#include "agents/chat_session.h"
#include "core/browser.h"
#include "mcp/mcp_server.h"
#include "support/claude_stand_in.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "voice/phrases.h"
#include "voice/speaker.h"
#include "voice_doubles.h"

using namespace kv;
using kv::test::eventually;
using kv::test::waitUntil;

namespace {

// Voice, Browser and the hub are shared by the whole process, so each test starts by resetting the
// hub and putting fresh doubles in place, and ends by dropping them. Results are emitted by hand
// and time passes only when a test moves the clock, which is why the tests can land just before
// and just after a limit.
class ConversationMode : public kv::test::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        AgentHub::resetSharedForTesting();
        MCPServer::shared().start();
        parts = std::make_unique<kv::test::VoiceParts>();
        // Taken after the reset, so that it belongs to the hub this test uses.
        panel = AgentHub::shared().panelSession();
        // The log may already hold text at this point; newLog() skips everything before this
        // offset.
        logStart = log().size();
    }
    void TearDown() override {
        // Doubles and panel are let go before the hub they were used with is reset.
        parts.reset();
        panel.reset();
        AgentHub::resetSharedForTesting();
        // The browser outlives the test, so its tabs are cleared here and don't leak into the next
        // one.
        Browser::shared().tabs.set({});
    }

    Voice& voice() { return Voice::shared(); }
    kv::test::ScriptedRecognizer& recognizer() { return *parts->recognizer; }

    // start() is a coroutine, and runSync returns once it is done. The ASSERT leaves only this
    // helper, not the calling test; its message shows the problem that kept the mode off.
    void switchOn() {
        runSync(voice().start());
        ASSERT_TRUE(voice().active.get()) << voice().problem->value_or("");
        // Noted at the first switch-on only, so gen() keeps counting from there after a stop and a
        // restart. If the first generation is 7, gen(1) is 7 and gen(3) is 9.
        if (!first) first = voice().generation();
    }
    // The k-th generation of this test (generations keep counting across tests).
    std::int64_t gen(int k) const { return first + k - 1; }
    // A result for the task of the k-th generation.
    void result(int k, std::optional<std::string> text, bool final) {
        // Tasks are counted from 0 and generations from 1, so generation 1 is task 0.
        recognizer().emit(std::size_t(k - 1), {std::move(text), final, std::nullopt});
        // Gives the main loop time to handle the result before the test looks at its effects.
        kv::test::pump(std::chrono::milliseconds(20));
    }
    // Keeps just the user's messages, in order: what was actually delivered to the conversation.
    std::vector<std::string> userTexts() const {
        std::vector<std::string> out;
        for (const auto& m : panel->messages.get())
            if (m.kind == ChatMessage::Kind::user) out.push_back(m.text);
        return out;
    }
    std::string log() const { return kv::test::readFile(kv::test::logPath()); }
    // The log lines written by this test.
    std::string newLog() const { return log().substr(logStart); }

    // As a member it is built before SetUp runs, so it is in place before the hub is reset and the
    // panel asked for.
    kv::test::ClaudeStandIn cli;
    // Answer text reaches conversation mode as the program binds it at launch.
    kv::test::Watch answerText{answerEvents().text.connect(
        [](std::string_view text, const ChatSession& from) { Voice::shared().stream(text, from); })};
    kv::test::Watch answerBlock{
        answerEvents().blockComplete.connect([](const ChatSession& from) { Voice::shared().flush(from); })};
    kv::test::Watch answerStopped{
        answerEvents().stopped.connect([](const ChatSession& from) { Voice::shared().stopped(from); })};
    std::unique_ptr<kv::test::VoiceParts> parts;
    std::shared_ptr<ChatSession> panel;
    // 0 stands for "not switched on yet" and is replaced by switchOn().
    std::int64_t first = 0;
    std::size_t logStart = 0;
};

TEST_F(ConversationMode, StartNamesWhatKeepsItOffUntilTheNextStart) {
    struct Case {
        const char* name;
        // Spoils exactly one of the fresh parts before start() is called, so the problem can be
        // put down to that part.
        std::function<void(kv::test::VoiceParts&)> arrange;
        const char* problem;
    };
    const Case cases[] = {
        {"refused", [](auto& p) { p.recognizer->authorized = false; },
         "Spracherkennung nicht erlaubt – Einstellungen › Datenschutz › Spracherkennung"},
        {"unavailable", [](auto& p) { p.recognizer->available = false; },
         "Deutsche Spracherkennung gerade nicht verfügbar"},
        {"microphone", [](auto& p) { p.microphone->failure = "Verbindung abgelehnt"; },
         "Mikrofon startet nicht: Verbindung abgelehnt"},
    };
    for (const auto& c : cases) {
        // Dropped before the new ones are made: a plain assignment would build the new parts while
        // the old still exist and destroy the old ones last.
        parts.reset();
        parts = std::make_unique<kv::test::VoiceParts>();
        c.arrange(*parts);
        runSync(voice().start());
        EXPECT_FALSE(voice().active.get()) << c.name;
        EXPECT_FALSE(voice().monitoring()) << c.name;
        EXPECT_EQ(voice().problem.get(), std::optional<std::string>(c.problem)) << c.name;
        // Stopping a mode that never came on must leave the explanation standing for the user to
        // read.
        voice().stop();
        EXPECT_EQ(voice().problem.get(), std::optional<std::string>(c.problem)) << "stop keeps it: " << c.name;
    }

    // No German recognizer at all.
    voice().replacePartsForTesting(nullptr, std::make_unique<kv::test::FakeMicrophone>(), parts->clock);
    // A missing recognizer gives the same message as one that is there but unavailable.
    runSync(voice().start());
    EXPECT_EQ(voice().problem.get(), std::optional<std::string>("Deutsche Spracherkennung gerade nicht verfügbar"));

    parts.reset();
    parts = std::make_unique<kv::test::VoiceParts>();
    switchOn();
    // A start that works clears the problem of the one before.
    EXPECT_EQ(voice().problem.get(), std::nullopt);
}

TEST_F(ConversationMode, MicrophoneFeedsTheCurrentRequestUnlessTheHelperSpeaks) {
    int levelChanges = 0;
    // Counts notifications, not values, which is what the last part of the test needs.
    kv::test::Watch watch(voice().level.observe([&] { ++levelChanges; }));
    switchOn();
    EXPECT_EQ(voice().generation(), gen(1));
    EXPECT_TRUE(voice().monitoring());
    ASSERT_EQ(recognizer().requests.size(), 1u);

    parts->microphone->feed(0.1f);
    // The block arrives through the main loop, so the test waits for it instead of checking at
    // once.
    ASSERT_TRUE(waitUntil([&] { return recognizer().requests[0]->blocks.size() == 1; }));
    // The level is three times the peak: 0.1 gives 0.3. The 0.9 fed next would give 2.7 and is
    // capped at 1.
    EXPECT_FLOAT_EQ(voice().level.get(), 0.3f);
    parts->microphone->feed(0.9f);
    ASSERT_TRUE(waitUntil([&] { return recognizer().requests[0]->blocks.size() == 2; }));
    EXPECT_FLOAT_EQ(voice().level.get(), 1.0f);  // three times the peak, at most 1

    // Set by hand, without any speech. From here a block brings the level to 0 and is kept from
    // the recognizer, so the helper doesn't hear itself.
    voice().speaking.set(true);
    parts->microphone->feed(0.5f);
    ASSERT_TRUE(waitUntil([&] { return voice().level.get() == 0; }));
    // A block passed on by mistake would need a moment to arrive; without this wait the count
    // below could pass too early.
    kv::test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(recognizer().requests[0]->blocks.size(), 2u);  // not heard while speaking
    voice().speaking.set(false);

    levelChanges = 0;
    voice().level.set(0.5f);
    voice().level.set(0.5f);
    // The level goes from 0 to 0.5 once; setting an equal value again is no change and notifies
    // nobody.
    EXPECT_EQ(levelChanges, 1);
    // NaN is unequal even to itself, so the comparison with the old value sees a change both
    // times: 1 + 2 = 3.
    voice().level.set(NAN);
    voice().level.set(NAN);
    EXPECT_EQ(levelChanges, 3);  // a level that is no number notifies every time
}

// Two spans have to be long enough before a pause counts: the time since the last voice and the
// time since the last new text. With 1.4 s and 0.2 s the utterance goes on; with 1.8 s and 0.6 s
// it ends.
TEST_F(ConversationMode, AnUtteranceEndsOnlyAfterSilenceAndQuietRecognition) {
    switchOn();
    auto& clock = *parts->clock;
    parts->microphone->feed(0.2f);  // voice now
    result(1, "Wie spät", false);
    EXPECT_EQ(voice().heard.get(), "Wie spät");

    clock.advance(1.2);
    // New text restarts the second span only; the first still runs from the block fed at the
    // start.
    result(1, "Wie spät ist es", false);  // still recognising
    clock.advance(0.2);                    // 1.4 s without voice, 0.2 s since the last text
    voice().checkPause();
    EXPECT_EQ(voice().generation(), gen(1));
    EXPECT_EQ(voice().heard.get(), "Wie spät ist es");

    clock.advance(0.4);
    voice().checkPause();
    EXPECT_EQ(voice().generation(), gen(2));  // the next generation listens at once
    EXPECT_EQ(voice().heard.get(), "");
    // The first request gets no more sound, but its task stays open for the final result, while
    // the second request is already listening.
    EXPECT_TRUE(recognizer().requests[0]->ended);
    EXPECT_FALSE(recognizer().requests[1]->ended);

    // The final result comes within the grace: delivered once, with the spoken marker.
    result(1, "Wie spät ist es?", true);
    EXPECT_EQ(userTexts(), std::vector<std::string>{"Wie spät ist es?"});
    EXPECT_EQ(panel->messages->front().detail, std::optional<std::string>("gesprochen"));
    EXPECT_NE(newLog().find("Gehört: Wie spät ist es?"), std::string::npos);
    // Goes past the time a missing final result is waited for. If that wait were still running,
    // the text would be delivered again and the count of 1 below would fail.
    clock.advance(3);

    // Nothing heard in the new generation: no pause to detect.
    clock.advance(5);
    // Eight seconds of silence have gone by, yet the generation stays, because its heard text is
    // empty.
    voice().checkPause();
    EXPECT_EQ(voice().generation(), gen(2));
    EXPECT_EQ(userTexts().size(), 1u);
}

TEST_F(ConversationMode, WithoutAFinalResultTheLastPartialGoesAfterTheGrace) {
    switchOn();
    auto& clock = *parts->clock;
    parts->microphone->feed(0.2f);
    result(1, "Öffne die Seite", false);
    clock.advance(1.5);
    // 1.5 s have passed since both the voice and the text, enough to end generation 1.
    voice().checkPause();
    ASSERT_EQ(voice().generation(), gen(2));
    result(1, "Öffne die Seite bitte", false);  // the ending generation still speaks up
    // The late partial replaces the text kept for generation 1, but heard belongs to generation 2
    // by now and stays empty.
    EXPECT_EQ(voice().heard.get(), "");

    // The wait lies between the two steps: nothing is sent after 2.9 s, and after 3.1 s the last
    // partial goes out.
    clock.advance(2.9);
    EXPECT_TRUE(userTexts().empty());
    clock.advance(0.2);
    EXPECT_EQ(userTexts(), std::vector<std::string>{"Öffne die Seite bitte"});

    result(1, "Öffne die Seite bitte.", true);  // too late: delivered already
    EXPECT_EQ(userTexts().size(), 1u);
    // After delivery the task is forgotten, which is why its final result can't send the text a
    // second time.
    EXPECT_FALSE(voice().hasRecognitionTask(gen(1)));
}

TEST_F(ConversationMode, TheRecognizerEndingAGenerationStartsTheNext) {
    switchOn();
    // An empty final result moves on to the next generation without sending an empty message.
    result(1, std::nullopt, true);  // nothing was heard
    EXPECT_EQ(voice().generation(), gen(2));
    EXPECT_TRUE(userTexts().empty());

    result(2, "Lies vor", false);
    // Index 1 is the task of generation 2. The error brings no text of its own, so the last
    // partial, "Lies vor", is delivered.
    recognizer().emit(1, {std::nullopt, false, "Netz weg"});  // an error ends it like a final result
    kv::test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(voice().generation(), gen(3));
    EXPECT_EQ(userTexts(), std::vector<std::string>{"Lies vor"});

    // A finished generation's late results change nothing.
    result(2, "noch mal", false);
    EXPECT_NE(voice().heard.get(), "noch mal");
    EXPECT_EQ(userTexts().size(), 1u);
}

TEST_F(ConversationMode, StopWordsSilenceTheHelperAndAreNotSent) {
    kv::test::SpeechStandIn speech(/*answers=*/false);
    // The scripted turn does nothing but sleep, so the answer is still running when the first stop
    // word comes.
    cli.script(Json::array({Json{{"turns", Json::array({Json::array({Json{{"sleep", 20000}}})})}}}));
    switchOn();
    panel->send("Such mir ein Hotel", false, false);
    ASSERT_TRUE(panel->isRunning.get());
    // Not a finished sentence, so it may still be waiting to be spoken when the stop word arrives;
    // pending() is checked for it below.
    voice().stream("Ich suche gerade nach", *panel);

    // Punctuation, capitals and surrounding blanks must not keep a stop word from being
    // recognised. The first pass ends a running answer; the later ones find the panel idle and
    // have only the speech to silence.
    for (const char* word : {"Stopp.", "HALT", "hör auf", "Anhalten."}) {
        Speaker::shared().say("Ich schaue nach.", AgentHub::shared().helper(std::nullopt));
        voice().finishUtterance(std::string("  ") + word + "\n");
        EXPECT_FALSE(voice().speaking.get()) << word;
        EXPECT_FALSE(panel->isRunning.get()) << word;
        // A stop word ends the answer, not the conversation mode.
        EXPECT_TRUE(voice().active.get()) << word;
    }
    EXPECT_EQ(voice().pending(), "");  // the stopped answer leaves nothing behind
    EXPECT_EQ(userTexts(), std::vector<std::string>{"Such mir ein Hotel"});
    EXPECT_EQ(panel->messages->back().text, "Angehalten.");
    // Stop words are not even logged as heard.
    EXPECT_EQ(newLog().find("Gehört:"), std::string::npos);

    voice().finishUtterance("x");  // one character: dropped
    EXPECT_EQ(newLog().find("Gehört:"), std::string::npos);
    // The whole utterance has to be a stop word; beginning with one is not enough.
    voice().finishUtterance("stopp jetzt");  // more than a stop word: a message
    EXPECT_EQ(userTexts().back(), "stopp jetzt");
}

TEST_F(ConversationMode, AFillerPhraseBridgesASlowStart) {
    kv::test::SpeechStandIn speech(/*answers=*/false);
    // The turn sleeps, so no answer text can get in ahead of the filler.
    cli.script(Json::array({Json{{"turns", Json::array({Json::array({Json{{"sleep", 20000}}})})}}}));
    auto& clock = *parts->clock;
    switchOn();
    const auto& idle = phrases::fillersWhenIdle;
    const auto& working = phrases::fillersWhenWorking;

    // Hands the text over directly, without recognizer or pause detection.
    voice().finishUtterance("Wie wird das Wetter");
    clock.advance(1.5);
    // A filler spoken too early would turn up during this wait: at 1.5 s there must be none, at
    // 1.6 s there is one.
    kv::test::pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(speech.texts().empty());
    clock.advance(0.1);
    ASSERT_TRUE(eventually([&] { return speech.texts().size() == 1; }));
    // Which phrase is picked is left open, so the test only asks whether it comes from the right
    // list.
    EXPECT_NE(std::find(idle.begin(), idle.end(), speech.texts()[0]), idle.end()) << speech.texts()[0];

    // Ends the first filler, because no further one is spoken while the helper is speaking.
    Speaker::shared().stop();
    voice().finishUtterance("Und morgen");  // the helper works on the first question
    clock.advance(1.6);
    ASSERT_TRUE(eventually([&] { return speech.texts().size() == 2; }));
    EXPECT_NE(std::find(working.begin(), working.end(), speech.texts()[1]), working.end()) << speech.texts()[1];

    // No filler while the helper speaks, or once the mode is off.
    voice().finishUtterance("Noch eine Frage");
    // Speaking covers the moment the filler falls due; clearing the flag afterwards must not bring
    // it back.
    voice().speaking.set(true);
    clock.advance(1.6);
    voice().speaking.set(false);
    voice().finishUtterance("Letzte Frage");
    voice().stop();
    clock.advance(1.6);
    // Speech would arrive with a delay, so the test waits before trusting that the count is still
    // 2.
    kv::test::pump(std::chrono::milliseconds(300));
    EXPECT_EQ(speech.texts().size(), 2u);
}

TEST_F(ConversationMode, NoFillerOnceTheAnswerHasBegun) {
    kv::test::SpeechStandIn speech(/*answers=*/false);
    // The turn says one sentence and then stays open, so the helper is still at work when the
    // filler would be due.
    cli.script(Json::array({Json{{"turns", Json::array({Json::array({Json{{"say", "Sonnig."}}, Json{{"sleep", 20000}}})})}}}));
    switchOn();
    voice().finishUtterance("Wie wird das Wetter");
    // The clock may move only after the answer has arrived; moved earlier, it would rightly
    // trigger a filler.
    ASSERT_TRUE(waitUntil([&] { return panel->messages->back().kind == ChatMessage::Kind::assistant; }));
    parts->clock->advance(1.6);
    ASSERT_TRUE(eventually([&] { return !speech.texts().empty(); }));
    kv::test::pump(std::chrono::milliseconds(300));
    // The answer's own sentence is spoken, but no filler.
    EXPECT_EQ(speech.texts(), std::vector<std::string>{"Sonnig."});
}

TEST_F(ConversationMode, StopEndsListeningAndKeepsTheCounters) {
    switchOn();
    parts->microphone->feed(0.5f);
    result(1, "Hallo", false);
    parts->clock->advance(2);
    // Ends generation 1, which now waits for its final result while generation 2 listens. stop()
    // therefore finds two open tasks, and both must be cancelled.
    voice().checkPause();
    result(2, "Noch", false);

    voice().stop();
    EXPECT_FALSE(voice().active.get());
    EXPECT_FALSE(voice().monitoring());
    EXPECT_EQ(voice().heard.get(), "");
    EXPECT_EQ(voice().level.get(), 0);
    EXPECT_FALSE(parts->microphone->running);
    EXPECT_TRUE(recognizer().tasks[0]->cancelled);
    EXPECT_TRUE(recognizer().tasks[1]->cancelled);
    EXPECT_TRUE(recognizer().requests[1]->ended);
    // Stopping does not open a new generation; the next start does, and goes on counting at 3, so
    // no number is used twice.
    EXPECT_EQ(voice().generation(), gen(2));

    // Nothing pending is delivered any more.
    parts->clock->advance(3);
    // Moving the clock by 3 s and running the loop would bring out "Hallo" if the wait of
    // generation 1 had survived the stop.
    kv::test::pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(userTexts().empty());

    switchOn();
    EXPECT_EQ(voice().generation(), gen(3));
}

}  // namespace
