/*
 * Lets voice tests run without a microphone, a real clock or a sound card. Blocks fed to the
 * microphone go to the handler conversation mode gave it, and the scripted recognizer answers loud
 * ones with a fixed text; both call back from a short-lived thread that is joined before the call
 * returns. Sleeping coroutines wait in the clock until the test moves the time. For output, a
 * Python child logs its launches and requests to a file that is read back here, and a fake sink
 * counts buffers. Several of these alter process-wide state and restore it in their destructors,
 * so they must be scoped to a test.
 */
#include "voice_doubles.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <gst/gst.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>

#include "support/test_env.h"
#include "support/wait.h"
#include "voice/audio_player.h"
#include "voice/speaker.h"


namespace kv::test {

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    // Returning G_SOURCE_CONTINUE keeps the timer firing, so it has to be removed by its id below,
    // whether the condition was met or the time ran out.
    const guint tick = g_timeout_add(20, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
    const bool met = waitUntil(pred, timeout);
    g_source_remove(tick);
    return met;
}

void ScriptedRecognizer::Request::append(const AudioBuffer& buffer) {
    if (ended) return;
    blocks.push_back(buffer);
    // The partial result is sent once per request. SIZE_MAX means that recognize() has not taken
    // the request yet, so there is no handler to call; the block is kept all the same.
    if (heardVoice || !owner->hears || task == SIZE_MAX) return;
    for (float s : buffer.samples)
        if (std::fabs(s) > 0.03f) {
            // Set before the result goes out, so that further blocks cannot send a second partial.
            // The limit applies to the absolute sample value: 0.02 counts as silence, -0.5 as
            // voice.
            heardVoice = true;
            owner->emit(task, {*owner->hears, false, std::nullopt});
            break;
        }
}

// A second call does nothing, so there is one final result at most. It carries the text only if
// voice was heard, and otherwise an empty one.
void ScriptedRecognizer::Request::endAudio() {
    if (ended) return;
    ended = true;
    if (owner->hears && task != SIZE_MAX)
        owner->emit(task, {heardVoice ? std::optional(*owner->hears) : std::nullopt, true, std::nullopt});
}

void ScriptedRecognizer::emit(std::size_t task, RecognitionResult result) {
    auto t = tasks.at(task);
    if (t->cancelled) return;
    // The handler runs off the calling thread but has finished when this returns, so a test can
    // check its effects at once. A handler that waits for the caller, or for a lock the caller
    // holds, would hang here.
    std::thread([t, result] { t->handler(result); }).join();
}

std::shared_ptr<RecognitionRequest> ScriptedRecognizer::makeRequest(RecognitionRequest::Options) {
    auto r = std::make_shared<Request>();
    // A plain pointer, so the recognizer has to outlive its requests.
    r->owner = this;
    requests.push_back(r);
    return r;
}

std::shared_ptr<RecognitionTask> ScriptedRecognizer::recognize(std::shared_ptr<RecognitionRequest> request,
                                                               ResultHandler handler) {
    auto t = std::make_shared<Recognition>();
    t->handler = std::move(handler);
    tasks.push_back(t);
    // The cast requires a request from makeRequest(). The stored index stays right only while
    // entries are never removed from tasks.
    static_cast<Request*>(request.get())->task = tasks.size() - 1;
    return t;
}

std::optional<std::string> FakeMicrophone::start(BlockHandler h) {
    // A reported failure leaves the handler unset and running false, so a later feed() does
    // nothing.
    if (failure) return failure;
    handler = std::move(h);
    running = true;
    return std::nullopt;
}

void FakeMicrophone::stop() {
    running = false;
    handler = nullptr;
}

void FakeMicrophone::feed(float value) {
    if (!running) return;
    AudioBuffer block{16000, 1, std::vector<float>(Microphone::blockFrames, value)};
    // Copied because the handler may call stop(), which clears the member while the function is
    // still running.
    auto h = handler;
    std::thread([h, block] { h(Microphone::peakOf(block), block); }).join();
}

// Parks a coroutine under its deadline. Since await_ready() is false, even a sleep of zero length
// suspends until advance() is called.
struct FakeClock::SleepAwaiter {
    FakeClock* clock;
    double deadline;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { clock->sleepers_.emplace(deadline, h); }
    void await_resume() const noexcept {}
};

Task<void> FakeClock::sleep(std::chrono::milliseconds duration) {
    // A sleep of 500 ms moves t from 1000 to 1000.5 straight away. The turn of the main loop keeps
    // a coroutine that sleeps in a loop from starving everything else.
    if (autoAdvance) {
        t += double(duration.count()) / 1000;
        co_await yieldToMain();
        co_return;
    }
    co_await SleepAwaiter{this, t + double(duration.count()) / 1000};
}

// The whole step is added first, then the due sleepers run. A coroutine that sleeps 0.5 s again
// and again wakes once on advance(2): its next deadline is reckoned from 1002 and is 1002.5.
void FakeClock::advance(double seconds) {
    t += seconds;
    while (!sleepers_.empty() && sleepers_.begin()->first <= t) {
        auto h = sleepers_.begin()->second;
        // Removed before resuming, because the coroutine may sleep again and change the map. The
        // loop looks up the first entry afresh each time for the same reason.
        sleepers_.erase(sleepers_.begin());
        h.resume();
    }
}

VoiceParts::VoiceParts() {
    auto mic = std::make_unique<FakeMicrophone>();
    // The pointer is taken before ownership moves to Voice and is valid only as long as Voice
    // keeps these parts.
    microphone = mic.get();
    Voice::shared().replacePartsForTesting(recognizer, std::move(mic), clock);
}

VoiceParts::~VoiceParts() {
    Voice::shared().resetForTesting();
}

SpeechStandIn::SpeechStandIn(bool answers) {
    namespace fs = std::filesystem;
    const auto dir = Speaker::dir();
    fs::create_directories(dir / ".venv" / "bin");
    fs::create_symlink("/usr/bin/python3", dir / ".venv" / "bin" / "python");
    fs::copy_file(fs::path(KV_TEST_FIXTURES) / "speech-stand-in" / "stimme.py", dir / "stimme.py",
                  fs::copy_options::overwrite_existing);
    if (!answers) g_setenv("KV_SPEECH_SILENT", "1", TRUE);
}

SpeechStandIn::~SpeechStandIn() {
    Speaker::shared().stop();
    // The child is ended while the variable is still set, and the next test's child then starts
    // without it.
    Speaker::shared().shutDown();
    g_unsetenv("KV_SPEECH_SILENT");
}

// The log holds one JSON object per line and is read anew on each call, so repeated calls see what
// the child has added since.
std::vector<Json> SpeechStandIn::records() const {
    std::vector<Json> out;
    std::istringstream in(readFile(Speaker::dir() / "anfragen.jsonl"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(Json::parse(line));
    return out;
}

std::vector<Json> SpeechStandIn::requests() const {
    std::vector<Json> out;
    for (auto& r : records())
        if (r.contains("request")) out.push_back(r["request"]);
    return out;
}

std::vector<Json> SpeechStandIn::launches() const {
    std::vector<Json> out;
    // Launches and requests share the log and are told apart by their key.
    for (auto& r : records())
        if (r.contains("argv")) out.push_back(r);
    return out;
}

std::vector<std::string> SpeechStandIn::texts() const {
    std::vector<std::string> out;
    for (auto& r : requests()) out.push_back(r["text"].get<std::string>());
    return out;
}

namespace {
// Counted on GStreamer's streaming thread and read by the test, hence atomic.
std::atomic<std::size_t> playedBuffers{0};
}

FakeAudioOutput::FakeAudioOutput() {
    playedBuffers = 0;
    AudioPlayer::sinkFactory() = [] {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        // fakesink drops data as fast as it comes unless sync is on; with it, buffers follow the
        // clock and a clip takes its real length. The handoff signal is off by default and must be
        // enabled for the counter.
        g_object_set(sink, "sync", TRUE, "signal-handoffs", TRUE, nullptr);
        g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer) { ++playedBuffers; }),
                         nullptr);
        return sink;
    };
}

FakeAudioOutput::~FakeAudioOutput() { AudioPlayer::sinkFactory() = nullptr; }

std::size_t FakeAudioOutput::buffers() const { return playedBuffers; }

std::filesystem::path spokenWav(const std::filesystem::path& folder, const std::string& text,
                                const std::string& language) {
    auto path = folder / ("gesprochen-" + std::to_string(std::hash<std::string>{}(text)) + ".wav");
    // The text goes through standard input, so one that begins with a dash is not taken for an
    // option.
    const char* argv[] = {"espeak-ng", "-v", language.c_str(), "-w", path.c_str(), "--stdin", nullptr};
    GError* error = nullptr;
    GSubprocess* p = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDIN_PIPE, &error);
    EXPECT_TRUE(p) << (error ? error->message : "");
    g_clear_error(&error);
    if (!p) return path;
    // Returns only once the process has ended, so the file is no longer being written when the
    // caller opens it.
    EXPECT_TRUE(g_subprocess_communicate_utf8(p, text.c_str(), nullptr, nullptr, nullptr, &error));
    g_clear_error(&error);
    g_object_unref(p);
    return path;
}

}  // namespace kv::test
