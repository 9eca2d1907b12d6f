// The hearing test: an audio file fed in place of the microphone, through the
// test channel's command and with a moved clock.
#include <gtest/gtest.h>

#include <cmath>

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "app/test_command.h"
#include "core/browser.h"
#include "mcp/mcp_server.h"
#include "support/claude_stand_in.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "voice/system_voice.h"
#include "voice_doubles.h"

using namespace kv;
using kv::test::waitUntil;

namespace {

// Logged once feeding has ended, also when it was stopped early, but not when it failed to start.
// The tests count it to learn whether and when a simulation ended.
constexpr const char* fedLine = "Hörtest: Datei eingespeist, warte auf Pause";

class HearingTest : public kv::test::DataDirTest {
protected:
    // The hub is reset before the panel is taken from it, and the doubles are in place before a
    // test calls simulate().
    void SetUp() override {
        DataDirTest::SetUp();
        AgentHub::resetSharedForTesting();
        MCPServer::shared().start();
        parts = std::make_unique<kv::test::VoiceParts>();
        panel = AgentHub::shared().panelSession();
    }
    void TearDown() override {
        parts.reset();
        panel.reset();
        AgentHub::resetSharedForTesting();
        Browser::shared().tabs.set({});
    }
    std::string log() const { return kv::test::readFile(kv::test::logPath()); }
    // Searches on from one character after each find, so every occurrence is counted. Tests
    // compare with a count taken beforehand and don't rely on an empty log.
    std::size_t fedLines() const {
        std::size_t n = 0;
        const auto text = log();
        for (auto at = text.find(fedLine); at != std::string::npos; at = text.find(fedLine, at + 1)) ++n;
        return n;
    }

    kv::test::ClaudeStandIn cli;
    std::unique_ptr<kv::test::VoiceParts> parts;
    std::shared_ptr<ChatSession> panel;
};

TEST_F(HearingTest, TheTestCommandEndsInASpokenMessageOfThePanel) {
    // Keeps the recognizer double but takes the moved clock away. The pause has to pass for real,
    // hence the limit of 30 s below.
    Voice::shared().replacePartsForTesting(parts->recognizer, nullptr, nullptr);  // real time
    // What the recognizer reports is set here and not taken from the sound: the message has no
    // question mark although the spoken text has one.
    parts->recognizer->hears = "Wie spät ist es";
    const auto wav = kv::test::spokenWav(dir_.path(), "Wie spät ist es?");
    runTestCommand("hoertest " + wav.string());
    ASSERT_TRUE(waitUntil([&] { return !panel->messages->empty(); }, std::chrono::seconds(30)));
    const auto& message = panel->messages->front();
    EXPECT_EQ(message.text, "Wie spät ist es");
    EXPECT_EQ(message.detail, std::optional<std::string>("gesprochen"));
    EXPECT_NE(log().find("Gehört: Wie spät ist es"), std::string::npos);
    EXPECT_TRUE(Voice::shared().active.get());
    // Read before stop(), as the line appears only when the silence has ended; exactly one more is
    // expected.
    const auto fed = fedLines();
    Voice::shared().stop();  // the silence ends after its current block
    EXPECT_TRUE(waitUntil([&] { return fedLines() == fed + 1; }));
}

TEST_F(HearingTest, FeedsTheFileInBlocksOfItsOwnLengthThenSilence) {
    // 3 × 4096 + 100 frames of a tone at 8 kHz.
    std::vector<short> samples(3 * 4096 + 100);
    // A peak of 8000 out of 32768 is about 0.24, and the level is three times that, about 0.73. So
    // the first level noted has to be above 0.5.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = short(8000 * std::sin(double(i) * 0.3));
    const auto file = dir_.path() / "ton.wav";
    kv::test::writeFile(file, wavFile(samples, 8000));

    std::vector<float> levels;
    kv::test::Watch watch(Voice::shared().level.observe([&] { levels.push_back(Voice::shared().level.get()); }));
    // Sleeps on this clock now pass by themselves, so runSync gets through the whole simulation
    // without real waiting.
    parts->clock->autoAdvance = true;
    // The file has 12388 frames and the silence 122880; at 8000 per second the clock should have
    // moved by about 16.9 s in the end.
    const double started = parts->clock->t;
    const auto fed = fedLines();
    runSync(Voice::shared().simulate(file));

    ASSERT_EQ(parts->recognizer->requests.size(), 1u);
    const auto& blocks = parts->recognizer->requests[0]->blocks;
    // 12388 frames make three full blocks and one of 100, which is not padded; 30 full blocks of
    // silence follow.
    ASSERT_EQ(blocks.size(), 4u + 30u);
    EXPECT_EQ(blocks[0].frames(), 4096u);
    EXPECT_EQ(blocks[3].frames(), 100u);
    EXPECT_EQ(blocks[4].frames(), 4096u);
    EXPECT_EQ(blocks[4].samples, std::vector<float>(4096, 0.0f));
    // Fed in real time: the file's length, then 30 × 4096 frames of silence.
    EXPECT_NEAR(parts->clock->t - started, (samples.size() + 30.0 * 4096) / 8000, 0.05);
    EXPECT_GT(levels.front(), 0.5f);
    // The silence at the end brings the level back to zero.
    EXPECT_EQ(Voice::shared().level.get(), 0);
    EXPECT_EQ(fedLines(), fed + 1);
}

TEST_F(HearingTest, StoppingDuringTheSilenceEndsIt) {
    // One block of 4096 frames at 8 kHz lasts 0.512 s, so each step of 0.52 s below carries the
    // simulation just past one block.
    std::vector<short> samples(4096, 5000);
    const auto file = dir_.path() / "kurz.wav";
    kv::test::writeFile(file, wavFile(samples, 8000));
    const auto fed = fedLines();
    bool done = false;
    // Runs beside the test, since runSync would not return before the end and leave no chance to
    // stop. The lambda refers to locals of the test, so it must be finished before the test
    // returns.
    spawn([&]() -> Task<void> {
        co_await Voice::shared().simulate(file);
        done = true;
    });
    auto& clock = *parts->clock;
    // The clock may move only once the simulation sleeps on it; an earlier step would not count
    // towards that sleep.
    ASSERT_TRUE(waitUntil([&] { return clock.sleeping() == 1; }));
    clock.advance(0.52);  // the file
    clock.advance(0.52);  // one block of silence
    Voice::shared().stop();
    clock.advance(0.52);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The file's block and two of silence: the second was already handed over when stop() came,
    // and after its sleep no other follows.
    EXPECT_EQ(parts->recognizer->requests[0]->blocks.size(), 1u + 2u);
    EXPECT_EQ(fedLines(), fed + 1);
}

TEST_F(HearingTest, FailuresGoToTheProblem) {
    const auto fed = fedLines();
    const auto text = dir_.path() / "kein-ton.wav";
    // Plain text under a .wav name: the content decides, not the ending. A missing file gives the
    // same message.
    kv::test::writeFile(text, "Das ist kein Ton.");
    runSync(Voice::shared().simulate(text));
    EXPECT_EQ(Voice::shared().problem.get(), std::optional<std::string>("Testdatei unlesbar"));
    runSync(Voice::shared().simulate(dir_.path() / "fehlt.wav"));
    EXPECT_EQ(Voice::shared().problem.get(), std::optional<std::string>("Testdatei unlesbar"));

    parts->recognizer->authorized = false;
    std::vector<short> samples(400, 0);
    // A readable file this time, so the refusal is the only thing left that can fail.
    kv::test::writeFile(dir_.path() / "still.wav", wavFile(samples, 8000));
    runSync(Voice::shared().simulate(dir_.path() / "still.wav"));
    EXPECT_EQ(Voice::shared().problem.get(), std::optional<std::string>("Spracherkennung nicht erlaubt"));
    EXPECT_FALSE(Voice::shared().active.get());
    // None of the three failures may log the line that reports a fed file.
    EXPECT_EQ(fedLines(), fed);
}

}  // namespace
