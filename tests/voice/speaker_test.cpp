// Speech output through the stand-in speech child and the system voice, played
// to a fake audio output in real time.
#include <glib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <filesystem>

#include "agents/helper.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "voice/audio_player.h"
#include "voice/speaker.h"
#include "voice/system_voice.h"
#include "voice/voice.h"
#include "voice_doubles.h"

using namespace kv;
using kv::test::eventually;
using kv::test::waitUntil;
namespace fs = std::filesystem;

namespace {

class SpeechOutput : public kv::test::DataDirTest {
protected:
    void TearDown() override {
        // Clears the queue and the sound before the child is ended, so that no request is left
        // over for the next test.
        Speaker::shared().stop();
        Speaker::shared().shutDown();
    }
    Speaker& speaker() { return Speaker::shared(); }
    bool speaking() const { return Voice::shared().speaking.get(); }
    // The file the child writes for a request. It is deleted when it is taken for playing, so its
    // absence, once it was written, tells the tests that its turn has come.
    fs::path audio(std::int64_t id) const { return Speaker::dir() / "ausgabe" / (std::to_string(id) + ".wav"); }
    // The fake output plays in real time, so this waits for the sentences to run their length. It
    // returns false after 15 seconds.
    bool silentSoon() { return waitUntil([&] { return !speaking(); }, std::chrono::seconds(15)); }

    Helper helper;
    // Installed before the test body runs, so that each player made there already gets the fake
    // sink.
    kv::test::FakeAudioOutput output;
};

TEST_F(SpeechOutput, TheChildIsStartedOnceWithItsCommandLine) {
    kv::test::SpeechStandIn speech;
    // Set around the launch to show that the child does not inherit it. The record below must hold
    // null.
    g_setenv("PYTHONPATH", "/nirgends", TRUE);
    const std::int64_t first = speaker().lastID() + 1;
    speaker().say("Eins.", helper);
    EXPECT_TRUE(speaking());  // at once, before anything is played
    speaker().say("Zwei.", helper);
    g_unsetenv("PYTHONPATH");
    ASSERT_TRUE(silentSoon());

    auto launches = speech.launches();
    // Two sentences in a row share one child: the second must not launch another while the first
    // is running.
    ASSERT_EQ(launches.size(), 1u);
    const auto dir = Speaker::dir().string();
    EXPECT_EQ(launches[0]["argv"], Json::array({dir + "/stimme.py", dir + "/ausgabe", dir}));
    EXPECT_EQ(launches[0]["cwd"], dir);
    EXPECT_TRUE(launches[0]["pythonpath"].is_null());

    auto requests = speech.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], (Json{{"id", first}, {"text", "Eins."}, {"voice", "de_DE-velantor-high"}, {"speed", 1.0}}));
    EXPECT_EQ(requests[1]["id"], first + 1);
    EXPECT_GT(output.buffers(), 0u);
    EXPECT_FALSE(fs::exists(audio(first)));  // read for playing, then deleted
    EXPECT_FALSE(fs::exists(audio(first + 1)));

    // Ids go on after stop() and after the child was ended.
    speaker().stop();
    speaker().shutDown();
    speaker().say("Drei.", helper);
    ASSERT_TRUE(silentSoon());
    // Two ids were used before, so the third sentence gets first + 2. Starting again from the
    // beginning could let a new request collide with an older one's file.
    EXPECT_EQ(speech.requests().back()["id"], first + 2);
    EXPECT_EQ(speech.launches().size(), 2u);
}

TEST_F(SpeechOutput, AudioPlaysInRequestOrderWhateverOrderItArrivesIn) {
    kv::test::SpeechStandIn speech;
    const std::int64_t first = speaker().lastID() + 1;
    // The mark holds the answer back until the next request has come in, so the second sentence's
    // audio is ready first.
    speaker().say("Der erste Satz. [warte]", helper);
    speaker().say("Zweiter. [geteilt]", helper);  // answered first, its line in two pieces
    // The first file is taken for playing while the second still waits for it.
    ASSERT_TRUE(eventually([&] { return !fs::exists(audio(first)) && speaker().expected().empty(); }));
    // Both answers are in, yet the second file is untouched, because files are taken one at a time
    // in the order of the requests.
    EXPECT_TRUE(fs::exists(audio(first + 1)));
    EXPECT_TRUE(speaking());
    ASSERT_TRUE(eventually([&] { return !fs::exists(audio(first + 1)); }));
    ASSERT_TRUE(silentSoon());
}

TEST_F(SpeechOutput, AFailedRequestLetsTheNextPlayAtOnce) {
    kv::test::SpeechStandIn speech;
    const std::int64_t first = speaker().lastID() + 1;
    // This answer names no file and is held back until the next request. The second sentence's
    // audio is then already waiting, and the failure itself has to release it.
    speaker().say("Geht schief. [ohne-pfad] [warte]", helper);
    speaker().say("Geht gut.", helper);
    ASSERT_TRUE(eventually([&] { return !fs::exists(audio(first + 1)) && speaker().expected().empty(); }));
    ASSERT_TRUE(silentSoon());
}

TEST_F(SpeechOutput, AChildThatDiesWithRequestsOutstandingStallsNothing) {
    kv::test::SpeechStandIn speech;
    // The first request is never answered, and the second makes the child exit. Without clearing
    // both when the child ends, speaking would stay true for good.
    speaker().say("Kommt nie. [still]", helper);
    speaker().say("Auch nicht. [ende]", helper);
    ASSERT_TRUE(silentSoon());
    EXPECT_TRUE(speaker().expected().empty());
    EXPECT_FALSE(speaker().hasProcess());

    // The counter only grows during a test, so a later value above this one proves new sound.
    const auto played = output.buffers();
    speaker().say("Wieder da.", helper);  // a new child
    ASSERT_TRUE(eventually([&] { return output.buffers() > played; }));
    ASSERT_TRUE(silentSoon());
    EXPECT_EQ(speech.launches().size(), 2u);
}

TEST_F(SpeechOutput, StopSilencesAtOnceAndLateAnswersAreIgnored) {
    kv::test::SpeechStandIn speech;
    const std::int64_t first = speaker().lastID() + 1;
    // Long enough to be still playing when stop() is called. Its id is first, the held request's
    // is first + 1, and the sentence after the stop gets first + 2.
    speaker().say("Ein ziemlich langer Satz, der eine Weile dauert, bis er zu Ende gesprochen ist.", helper);
    ASSERT_TRUE(eventually([&] { return !fs::exists(audio(first)); }));  // playing
    speaker().say("Noch einer. [warte]", helper);
    speaker().stop();
    // Checked without turning the main loop: stop() must have taken effect by the time it returns.
    EXPECT_FALSE(speaking());
    EXPECT_TRUE(speaker().expected().empty());

    const auto played = output.buffers();
    speaker().say("Danach.", helper);  // also sends the held answer for the dropped request
    ASSERT_TRUE(eventually([&] { return !fs::exists(audio(first + 2)); }));
    ASSERT_TRUE(silentSoon());
    EXPECT_GT(output.buffers(), played);
    EXPECT_TRUE(fs::exists(audio(first + 1)));  // the late answer's file was never played
}

TEST_F(SpeechOutput, ALostPipeHandsTheTextToTheSystemVoice) {
    kv::test::SpeechStandIn speech;
    speaker().say("Dann ist zu. [zu]", helper);  // the child closes its input, its output stays open
    // The request must have been read before the input closes, otherwise it too would go to the
    // system voice. The pause after it leaves the child time to close, which nothing announces.
    ASSERT_TRUE(eventually([&] { return speech.requests().size() == 1; }));
    kv::test::pump(std::chrono::milliseconds(200));
    struct sigaction pipe {};
    // With no new action given, this only reads the current one. By default a write to a closed
    // pipe would end the process.
    sigaction(SIGPIPE, nullptr, &pipe);
    EXPECT_EQ(pipe.sa_handler, SIG_IGN);  // a dead child's pipe cannot kill the program

    const auto played = output.buffers();
    // Starts like a command-line option, to show that the system voice treats it as text.
    speaker().say("-v Sprich mich trotzdem.", helper);
    ASSERT_TRUE(eventually([&] { return output.buffers() > played; }));
    EXPECT_EQ(speaker().expected().size(), 1u);  // only the request the child took
    ASSERT_TRUE(silentSoon());
    // Still one, so the second sentence did not reach the child.
    EXPECT_EQ(speech.requests().size(), 1u);
}

TEST_F(SpeechOutput, WithoutTheChildTheSystemVoiceSpeaks) {
    EXPECT_FALSE(speaker().available());
    const auto id = speaker().lastID();
    speaker().say("--help ist kein Schalter, sondern Text.", helper);
    EXPECT_TRUE(speaking());
    ASSERT_TRUE(eventually([&] { return output.buffers() > 0; }));
    EXPECT_TRUE(speaking());
    ASSERT_TRUE(silentSoon());
    EXPECT_EQ(speaker().lastID(), id);  // the system voice takes no id

    const auto played = output.buffers();
    speaker().say("Ein langer Satz für die Systemstimme, der nicht so bald zu Ende kommt.", helper);
    ASSERT_TRUE(eventually([&] { return output.buffers() > played; }));
    speaker().stop();
    EXPECT_FALSE(speaking());
    // Leaves time for the stopped voice's late events, which must not turn speaking on again.
    kv::test::pump(std::chrono::milliseconds(300));
    EXPECT_FALSE(speaking());
}

}  // namespace

namespace {

TEST(AudioOutput, WithoutAnyOutputAClipCountsAsPlayedAtOnce) {
    if (fs::exists("/dev/snd")) GTEST_SKIP() << "this machine has a sound card";
    kv::test::TempDir nowhere;
    // Points PulseAudio at a socket that does not exist. The variable stays set until play() has
    // returned, so that the player meets it when it opens its output.
    g_setenv("PULSE_SERVER", ("unix:" + (nowhere.path() / "fehlt").string()).c_str(), TRUE);
    bool finished = false;
    // 30 * 8000 samples at 8000 Hz are 30 seconds of silence. Finishing within the 10 seconds
    // below therefore cannot come from playing the clip to its end.
    auto player = AudioPlayer::make(wavFile(std::vector<short>(30 * 8000, 0), 8000), [&] { finished = true; });
    player->play();
    g_unsetenv("PULSE_SERVER");
    EXPECT_TRUE(waitUntil([&] { return finished; }, std::chrono::seconds(10)));  // not the clip's 30 s
}

}  // namespace
