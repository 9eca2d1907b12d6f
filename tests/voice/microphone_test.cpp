// The microphone through GStreamer: a headless PulseAudio server whose null
// sink's monitor is the default input, fed by the program's own audio player.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "base/task.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "voice/audio_player.h"
#include "voice/microphone.h"
#include "voice/system_voice.h"
#include "voice_doubles.h"

using namespace kv;
using kv::test::waitUntil;

namespace {

// Runs a private sound server for one test and points this process to it through PULSE_SERVER.
// What is played into the null sink comes back on its monitor, which is made the default input, so
// no sound hardware is needed.
class SoundServer {
public:
    SoundServer() {
        socket_ = dir_.path() / "pulse.sock";
        const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_.string();
        // -n skips the default startup script, so just the two modules named here are loaded. The
        // idle time of -1 keeps the server up while no client is connected. native must live until
        // the spawn, as the array holds only a pointer into it.
        const char* argv[] = {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--disable-shm=yes",
                              "-L", native.c_str(), "-L", "module-null-sink sink_name=spk", nullptr};
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
        // With home and runtime directory in the temporary folder the server doesn't touch the
        // settings or the socket of the user's own one.
        g_subprocess_launcher_setenv(launcher, "HOME", dir_.path().c_str(), TRUE);
        g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", dir_.path().c_str(), TRUE);
        process_ = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
        g_object_unref(launcher);
        // Set in this process, so pactl inherits it as a child and the audio code under test finds
        // the same server.
        g_setenv("PULSE_SERVER", ("unix:" + socket_.string()).c_str(), TRUE);
        // The server needs a moment to open its socket, so the command is repeated for up to 10 s.
        // Its first success shows that the server answers and sets the default input in one go.
        ready_ = process_ && waitUntil([&] { return pactl({"set-default-source", "spk.monitor"}); },
                                       std::chrono::seconds(10));
    }
    ~SoundServer() {
        g_unsetenv("PULSE_SERVER");
        if (!process_) return;
        // Kills the server and then waits for it, so that no zombie is left and the process is
        // gone before dir_ is removed with the members.
        g_subprocess_force_exit(process_);
        g_subprocess_wait(process_, nullptr, nullptr);
        g_object_unref(process_);
    }
    bool ready() const { return ready_; }

private:
    static bool pactl(std::vector<const char*> args) {
        args.insert(args.begin(), "pactl");
        args.push_back(nullptr);
        GSubprocess* p = g_subprocess_newv(args.data(),
                                           GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                            G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                                           nullptr);
        if (!p) return false;
        // True only if pactl ran and left with exit code 0.
        const bool ok = g_subprocess_wait_check(p, nullptr, nullptr);
        g_object_unref(p);
        // Spaces out the attempts, since the caller tries again after a failure.
        if (!ok) g_usleep(100'000);
        return ok;
    }

    kv::test::TempDir dir_;
    std::filesystem::path socket_;
    GSubprocess* process_ = nullptr;
    bool ready_ = false;
};

// Filled by the microphone's callback and read by the test, so the counters are guarded by the
// mutex. The callback shares ownership and keeps it alive even if a block arrives late.
struct Captured {
    std::mutex mutex;
    std::size_t blocks = 0;
    std::size_t wrongSize = 0;
    float loudest = 0;
};

TEST(Microphone, HearsWhatPlaysOnTheDesktop) {
    SoundServer server;
    ASSERT_TRUE(server.ready());
    auto captured = std::make_shared<Captured>();
    auto microphone = makeMicrophone();
    auto failure = microphone->start([captured](float peak, AudioBuffer block) {
        std::lock_guard lock(captured->mutex);
        ++captured->blocks;
        // Only counted here; the test checks the number after the microphone has stopped.
        if (block.frames() != Microphone::blockFrames) ++captured->wrongSize;
        captured->loudest = std::max(captured->loudest, peak);
        postToMain([] {});  // wakes the waiting test
    });
    ASSERT_FALSE(failure) << *failure;
    auto count = [&] {
        std::lock_guard lock(captured->mutex);
        return captured->blocks;
    };
    ASSERT_TRUE(waitUntil([&] { return count() >= 5; }));
    EXPECT_LT(captured->loudest, 0.03f);  // silence so far

    std::vector<short> tone(16000);
    // A square wave with a period of 40 frames, 400 Hz at 16000 frames a second, lasting one
    // second. Its height of 12000 out of 32768 is about 0.37, far above the 0.03 that separates
    // sound from silence here.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = short(i % 40 < 20 ? 12000 : -12000);
    bool played = false;
    auto player = AudioPlayer::make(wavFile(tone, 16000), [&] { played = true; });
    player->play();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(captured->mutex);
        return captured->loudest > 0.03f;
    }));
    EXPECT_TRUE(waitUntil([&] { return played; }));
    microphone->stop();
    // Taken after stop(); the loop then runs for another 100 ms, in which no further block may be
    // counted.
    const auto after = count();
    kv::test::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(count(), after);  // nothing after stop()
    EXPECT_EQ(captured->wrongSize, 0u);
}

TEST(Microphone, WithoutASoundServerItSaysWhy) {
    kv::test::TempDir nowhere;
    // Points to a socket that doesn't exist, so connecting has to fail.
    g_setenv("PULSE_SERVER", ("unix:" + (nowhere.path() / "fehlt").string()).c_str(), TRUE);
    auto microphone = makeMicrophone();
    auto failure = microphone->start([](float, AudioBuffer) {});
    // Before the ASSERT, which would leave the test at once and hand the wrong address on to later
    // tests.
    g_unsetenv("PULSE_SERVER");
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
}

TEST(Microphone, ThePeakLooksAtEveryEighthFrameOfTheFirstChannel) {
    // Samples are interleaved, so channel c of frame f lies at 2 * f + c. Frame 3 is no multiple
    // of 8 and is skipped, frame 16 is one. The two louder decoys would show up as 0.9 or 0.8.
    AudioBuffer block{48000, 2, std::vector<float>(2 * 1024, 0.0f)};
    block.samples[2 * 3] = 0.9f;      // frame 3: not looked at
    block.samples[2 * 16 + 1] = 0.8f;  // channel 1: not looked at
    // Negative, so the peak has to be the magnitude: 0.4.
    block.samples[2 * 16] = -0.4f;    // frame 16, channel 0
    EXPECT_FLOAT_EQ(Microphone::peakOf(block), 0.4f);
    // A block without frames gives 0.
    EXPECT_EQ(Microphone::peakOf(AudioBuffer{48000, 1, {}}), 0.0f);
}

}  // namespace
