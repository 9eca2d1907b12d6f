/*
 * Drives the strip through the fields of the shared voice object and checks what it shows:
 * nothing, the invitation, the heard words, the speaking helper or a problem. A test sets a field,
 * and the strip hosted in the fixture's window follows at once; only the meter takes time. The
 * voice object outlives each test, so its fields are put back before the fixture destroys the
 * window.
 */
#include "ui/assistant/voice_strip.h"

#include "voice/speaker.h"
#include "voice/voice.h"
#include "window_fixture.h"

using namespace kv;

namespace {

class VoiceStripTest : public kv::test::WindowTest {
protected:
    void TearDown() override {
        // The voice mode is the process's own: leave it as found.
        voice.problem.set(std::nullopt);
        voice.speaking.set(false);
        voice.heard.set("");
        voice.level.set(0);
        voice.active.set(false);
        // Comes last: the strip still exists during the resets above and goes with the window
        // here.
        WindowTest::TearDown();
    }
    VoiceStrip& show() {
        // Managed, so the window owns the strip once host() has added it; the pointer is dead
        // after the base TearDown.
        strip = Gtk::make_managed<VoiceStrip>(voice, Speaker::shared(), hub->helpers->front());
        host(*strip, 360, 200);
        return *strip;
    }
    Voice& voice = Voice::shared();
    VoiceStrip* strip = nullptr;
};

TEST_F(VoiceStripTest, FollowsTheVoiceMode) {
    auto& s = show();
    // host() calls show_all(), so the strip has to stay hidden even against that.
    EXPECT_FALSE(s.get_visible());  // off: no room taken

    voice.active.set(true);
    ASSERT_TRUE(s.get_visible());
    EXPECT_EQ(s.statusLabel().get_text(), "Ich höre zu – sprich einfach.");
    EXPECT_TRUE(s.statusLabel().get_style_context()->has_class("invitation"));
    EXPECT_FALSE(s.quietButton().get_visible());

    voice.heard.set("Wie spät ist es");
    EXPECT_EQ(s.statusLabel().get_text(), "Wie spät ist es");

    voice.speaking.set(true);
    EXPECT_EQ(s.statusLabel().get_text(), hub->helpers->front().name + " spricht …");
    ASSERT_TRUE(s.quietButton().get_visible());
    s.quietButton().clicked();  // silences the answer: the heard words come back
    EXPECT_FALSE(voice.speaking.get());
    EXPECT_EQ(s.statusLabel().get_text(), "Wie spät ist es");

    voice.problem.set("Kein Mikrofon gefunden");  // wins while on
    EXPECT_EQ(s.state().kind, VoiceStripState::Kind::problem);
    EXPECT_TRUE(s.get_visible());
    // labels() returns visible labels only, so the one entry also proves that no status text is
    // left beside the problem.
    EXPECT_EQ(labels(s), std::vector<std::string>{"Kein Mikrofon gefunden"});

    voice.problem.set(std::nullopt);
    voice.active.set(false);
    EXPECT_FALSE(s.get_visible());
}

TEST_F(VoiceStripTest, MeterEasesToTheLevel) {
    voice.active.set(true);
    show();
    auto meters = all<LevelMeter>(*strip);
    ASSERT_EQ(meters.size(), 1u);
    voice.level.set(1);
    // Exact equality on doubles: the easing has to land on the final heights, not merely come
    // close.
    EXPECT_TRUE(kv::test::waitUntil(
        [&] { return meters[0]->shownHeights() == std::array<double, 5>{14, 20, 24, 18, 12}; }));
}

}  // namespace
