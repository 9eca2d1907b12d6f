// Reading the panel conversation's answer aloud: what is spoken, in which
// voice, and what happens to the text that waits.
#include <gtest/gtest.h>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "voice/voice.h"
#include "voice_doubles.h"

using namespace kv;
using kv::test::eventually;
using kv::test::waitUntil;

namespace {

// Each test gets a fresh agent hub, its panel session and a speech child that records requests
// without answering them. The tests therefore compare the texts handed over for speech, and no
// audio is needed.
class ReadingAloud : public kv::test::DataDirTest {
protected:
    void SetUp() override {
        DataDirTest::SetUp();
        AgentHub::resetSharedForTesting();
        panel = AgentHub::shared().panelSession();
        speech = std::make_unique<kv::test::SpeechStandIn>(/*answers=*/false);
        Voice::shared().active.set(true);  // as if switched on
    }
    void TearDown() override {
        speech.reset();
        Voice::shared().resetForTesting();
        panel.reset();
        AgentHub::resetSharedForTesting();
    }
    // The texts spoken so far, once `count` of them have arrived.
    std::vector<std::string> spoken(std::size_t count) {
        EXPECT_TRUE(eventually([&] { return speech->texts().size() >= count; }));
        // The wait above only proves that enough texts came. This extra turn lets a surplus
        // sentence arrive too, so that it makes the caller's comparison fail.
        kv::test::pump(std::chrono::milliseconds(50));
        return speech->texts();
    }

    Voice& voice() { return Voice::shared(); }
    std::shared_ptr<ChatSession> panel;
    std::unique_ptr<kv::test::SpeechStandIn> speech;
};

TEST_F(ReadingAloud, CompleteSentencesAreSpokenAsTheyArriveAndTheRestAtTheEnd) {
    // Only the first sentence is followed by a blank and more text, so it is cut at once. "Es kos"
    // stays behind until its word is completed.
    voice().stream("Hier ist **das Ergebnis**. Es kos", *panel);
    EXPECT_EQ(spoken(1), std::vector<std::string>{"Hier ist das Ergebnis."});
    voice().stream("tet 3.50 €.", *panel);
    // Neither the point in "3.50" nor the one at the very end completes a sentence, because no
    // blank with further text and no line feed follows yet.
    EXPECT_EQ(voice().pending(), "Es kostet 3.50 €.");
    // The first line feed releases the waiting sentence, and the empty line and the table row are
    // dropped. The link line has no line feed, so only flush() speaks it.
    voice().stream("\n\n| a | b |\n- [Mehr](https://example.org) dazu", *panel);
    voice().flush(*panel);
    EXPECT_EQ(spoken(3), (std::vector<std::string>{"Hier ist das Ergebnis.", "Es kostet 3.50  Euro.", "Mehr dazu"}));
    EXPECT_EQ(voice().pending(), "");
    EXPECT_EQ(voice().spokenSentences(), 0);
}

TEST_F(ReadingAloud, SixSentencesThenAPointerToTheChat) {
    for (int answer = 0; answer < 2; ++answer) {
        // Each piece ends in a single blank, which is not enough to cut it. "Satz 1. " is spoken
        // when "Satz 2. " arrives, and the tenth sentence is left to flush().
        for (int i = 1; i <= 10; ++i) voice().stream("Satz " + std::to_string(i) + ". ", *panel);
        voice().flush(*panel);
    }
    const std::vector<std::string> one = {"Satz 1.", "Satz 2.", "Satz 3.", "Satz 4.", "Satz 5.", "Satz 6.",
                                          "Den Rest siehst du im Chat."};
    auto both = one;
    both.insert(both.end(), one.begin(), one.end());  // the next answer starts again at 0
    // Two answers of six sentences and one pointer each make 14 texts.
    EXPECT_EQ(spoken(14), both);
}

TEST_F(ReadingAloud, SkippedLinesAreNotCounted) {
    // Four lines that are not spoken. If they counted towards the limit of six, only S1 and S2
    // would still fit.
    voice().stream("```\n---\n|x|\n\n", *panel);
    for (int i = 1; i <= 6; ++i) voice().stream("S" + std::to_string(i) + ".\n", *panel);
    voice().flush(*panel);
    // The last text is S6 itself, so exactly six sentences bring no pointer to the chat.
    EXPECT_EQ(spoken(6).back(), "S6.");
}

TEST_F(ReadingAloud, OnlyThePanelConversationIsRead) {
    auto other = AgentHub::shared().newChat();
    // Names the panel's conversation explicitly, so the test does not depend on what newChat()
    // leaves selected.
    AgentHub::shared().panelSessionID.set(panel->id);
    voice().stream("Der Anfang eines Satzes", *panel);
    voice().stream("Hintergrund. Arbeit. ", *other);
    voice().flush(*other);  // another conversation's end leaves the panel's text alone
    EXPECT_EQ(voice().pending(), "Der Anfang eines Satzes");
    voice().stream(" geht weiter.\n", *panel);
    EXPECT_EQ(spoken(1), std::vector<std::string>{"Der Anfang eines Satzes geht weiter."});

    voice().active.set(false);
    voice().stream("Nicht gesprochen. ", *panel);
    EXPECT_EQ(voice().pending(), "");
    voice().active.set(true);
    voice().stream("Halb", *panel);
    voice().active.set(false);
    voice().flush(*panel);  // off: the waiting text is only cleared
    EXPECT_EQ(voice().pending(), "");
    EXPECT_EQ(spoken(1).size(), 1u);
}

TEST_F(ReadingAloud, AStoppedTurnLeavesNothingForTheNextAnswer) {
    // Six sentences and the pointer make seven texts before the stop, so the new answer is the
    // eighth. Had the count survived stopped(), the new sentence would lie beyond the limit and
    // not be spoken.
    for (int i = 1; i <= 7; ++i) voice().stream("Satz " + std::to_string(i) + ". ", *panel);
    voice().stream("Halber Sa", *panel);
    voice().stopped(*panel);
    EXPECT_EQ(voice().pending(), "");
    EXPECT_EQ(voice().spokenSentences(), 0);
    voice().stream("Neue Antwort.\n", *panel);
    EXPECT_EQ(spoken(8).back(), "Neue Antwort.");
}

TEST_F(ReadingAloud, SpeaksInTheVoiceOfThePanelHelper) {
    // A local copy: changes to it reach the hub only through update().
    auto helper = AgentHub::shared().helper(panel->helperID.get());
    helper.voice = "de_DE-eva-medium";
    helper.speed = 1.25;
    AgentHub::shared().update(helper);
    voice().stream("Mit eigener Stimme.\n", *panel);
    // With both values empty the defaults apply. The first sentence has already been handed over,
    // so its request must keep the helper's own voice and speed.
    helper.voice.reset();
    helper.speed.reset();
    AgentHub::shared().update(helper);
    voice().stream("Mit der Grundstimme.\n", *panel);
    spoken(2);
    auto requests = speech->requests();
    // Asserted rather than expected, since the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["voice"], "de_DE-eva-medium");
    EXPECT_EQ(requests[0]["speed"], 1.25);
    EXPECT_EQ(requests[1]["voice"], "de_DE-velantor-high");
    EXPECT_EQ(requests[1]["speed"], 1.0);
}

}  // namespace
