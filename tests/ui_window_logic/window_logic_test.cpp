// The smaller pieces of the window's logic: zoom steps, model names, the
// running helpers list, the voice strip and the empty conversation.
#include <gtest/gtest.h>

#include "models_fixture.h"
#include "ui/assistant/empty_chat_content.h"
#include "ui/assistant/voice_strip_state.h"
#include "ui/capitalized.h"
#include "ui/sidebar/running_helpers_rows.h"

using namespace kv;

namespace {

// One step is 0.1 and the result is held between 0.3 and 3.0. From 2.95 a step would give 3.05 and
// ends at 3.0; from 0.35 it would give 0.25 and ends at 0.3. Reset gives 1.0 wherever it starts.
TEST(Zoom, StepsStayWithinTheLimits) {
    using Z = WindowActions::Zoom;
    struct Case {
        double from;
        Z step;
        double to;
    };
    for (auto c : {Case{1.0, Z::in, 1.1}, Case{2.95, Z::in, 3.0}, Case{3.0, Z::in, 3.0}, Case{1.0, Z::out, 0.9},
                   Case{0.35, Z::out, 0.3}, Case{0.3, Z::out, 0.3}, Case{2.4, Z::reset, 1.0}})
        EXPECT_DOUBLE_EQ(WindowActions::zoomed(c.from, c.step), c.to) << c.from;

    // 40 steps cover 4.0, more than the 2.0 up to the top or the 2.7 down to the bottom. The exact
    // comparison also shows that the limit itself comes out, whatever rounding the repeated steps
    // have gathered.
    double z = 1.0;
    for (int i = 0; i < 40; ++i) z = WindowActions::zoomed(z, Z::in);
    EXPECT_EQ(z, 3.0);
    for (int i = 0; i < 40; ++i) z = WindowActions::zoomed(z, Z::out);
    EXPECT_EQ(z, 0.3);
}

TEST(CapitalizedWords, FirstLetterOfEachWord) {
    // "HAIKU" shows that the rest of a word is lowered, and "ärger" that the first letter may take
    // more than one byte in UTF-8. Leading and doubled spaces stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"opus", "Opus"}, {"sonnet", "Sonnet"}, {"HAIKU", "Haiku"}, {"claude opus 4", "Claude Opus 4"},
        {"", ""},         {"ärger", "Ärger"},   {" a  b", " A  B"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(capitalizedWords(in), out) << in;
}

class RunningHelpers : public kv::test::ModelsTest {
protected:
    // Sets isRunning by hand, so a conversation counts as running without anything being sent. The
    // order of the calls matters to the test, as the rows are expected newest first.
    std::shared_ptr<ChatSession> conversation(const Uuid& helper, bool running) {
        auto s = hub->newChat(helper);
        s->isRunning.set(running);
        return s;
    }
    // Puts a message straight into the conversation's list without sending it.
    static void add(ChatSession& s, ChatMessage::Kind kind, const std::string& text) {
        s.messages.mutate([&](auto& m) { m.push_back(ChatMessage{Uuid::random(), kind, text}); });
    }
};

TEST_F(RunningHelpers, RunningConversationsNewestFirstWithTheirLatestActivity) {
    const auto& helpers = hub->helpers.get();
    // Must not show up below: four conversations are made, three rows are expected.
    auto idle = conversation(helpers[0].id, false);
    auto older = conversation(helpers[1].id, true);
    older->title.set("Recherche");
    auto newer = conversation(helpers[2].id, true);
    // The tool message becomes the status even though an assistant message follows it, so the
    // status is the latest activity and not simply the last message.
    add(*newer, ChatMessage::Kind::tool, "Sieht sich die Seite an");
    add(*newer, ChatMessage::Kind::assistant, "Ich lese weiter.");
    auto orphan = conversation(Uuid::random(), true);  // its helper was deleted

    auto rows = runningHelperRows(*hub);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].session, orphan);
    // With its own helper gone, the row falls back on the first helper of the hub instead of being
    // left out.
    EXPECT_EQ(rows[0].helper.name, helpers[0].name);
    // Without a tool message the status is the title, here still the one a new conversation starts
    // with; the third row shows "Recherche" for the same reason.
    EXPECT_EQ(rows[0].status, ChatSession::newTitle);
    EXPECT_EQ(rows[1].session, newer);
    EXPECT_EQ(rows[1].status, "Sieht sich die Seite an");
    EXPECT_EQ(rows[2].session, older);
    EXPECT_EQ(rows[2].helper.name, helpers[1].name);
    EXPECT_EQ(rows[2].status, "Recherche");

    // The panel is hidden first, because showing a conversation has to open the panel as well as
    // select the conversation in it.
    store->settings.modify([](Settings& s) { s.showAIPanel = false; });
    showRunningConversation(*hub, *store, *older);
    EXPECT_EQ(hub->panelSessionID.get(), older->id);
    EXPECT_TRUE(store->settings->showAIPanel);

    // The rows follow isRunning at the time of the call, so they vanish once the flags are
    // cleared.
    for (auto& s : {older, newer, orphan}) s->isRunning.set(false);
    EXPECT_TRUE(runningHelperRows(*hub).empty());
}

TEST(VoiceStrip, BarHeights) {
    struct Case {
        float level;
        std::array<double, 5> heights;
    };
    // Each bar grows evenly from 4 to its own peak of 14, 20, 24, 18 or 12. At level 0.5 the first
    // is 4 + 0.5 × 10 = 9 and the middle one 4 + 0.5 × 20 = 14.
    for (auto c : {Case{0, {4, 4, 4, 4, 4}}, Case{0.5, {9, 12, 14, 11, 8}}, Case{1, {14, 20, 24, 18, 12}}})
        EXPECT_EQ(VoiceStripState::bars(c.level), c.heights) << c.level;
}

// Two rankings are checked: a problem comes before the strip, even while the mode is on, and
// within the strip speaking comes before heard text, which comes before the invitation.
TEST(VoiceStrip, WhatItShows) {
    using K = VoiceStripState::Kind;
    using S = VoiceStripState::Status;
    const std::optional<std::string> none;
    const std::optional<std::string> problem = "Kein Mikrofon";
    struct Case {
        const char* name;
        std::optional<std::string> problem;
        bool active, speaking;
        const char* heard;
        K kind;
        S status;
        const char* text;
    };
    const Case cases[] = {
        {"off", none, false, false, "", K::nothing, S::invitation, ""},
        {"problem while off", problem, false, false, "", K::problem, S::invitation, ""},
        {"problem wins while on", problem, true, true, "Hallo", K::problem, S::invitation, ""},
        {"nothing heard yet", none, true, false, "", K::strip, S::invitation, "Ich höre zu – sprich einfach."},
        {"heard", none, true, false, "Wie spät", K::strip, S::heard, "Wie spät"},
        {"speaking hides what was heard", none, true, true, "Wie spät", K::strip, S::speaking, "Zerla spricht …"},
    };
    for (const auto& c : cases) {
        // The level is the same for each case, so the middle bar is 14 whenever the strip shows.
        auto s = VoiceStripState::of(c.problem, c.active, 0.5f, c.speaking, c.heard, "Zerla");
        EXPECT_EQ(s.kind, c.kind) << c.name;
        if (c.kind == K::problem) {
            EXPECT_EQ(s.problem, *c.problem) << c.name;
        }
        // Status, text and bars are compared for the strip alone; in the other rows of the table
        // those columns are only fillers.
        if (c.kind != K::strip) continue;
        EXPECT_EQ(s.status, c.status) << c.name;
        EXPECT_EQ(s.statusText, c.text) << c.name;
        EXPECT_EQ(s.barHeights[2], 14) << c.name;
    }
}

// Zero notes give an empty line. From one on the number goes into a fixed sentence, so 1 keeps the
// plural form too.
TEST(EmptyChat, NotesLineHasTheSameWordsForEveryCount) {
    EXPECT_EQ(EmptyChatContent::notesLine(0), "");
    EXPECT_EQ(EmptyChatContent::notesLine(1), "Kennt 1 Notizen über dich");
    EXPECT_EQ(EmptyChatContent::notesLine(3), "Kennt 3 Notizen über dich");
}

}  // namespace
