// Stand-ins for what conversation mode hears through: a scripted recognizer,
// a microphone fed by the test and a clock the test moves.
#pragma once

#include <chrono>
#include <coroutine>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "voice/microphone.h"
#include "voice/voice.h"

namespace kv::test {

class ScriptedRecognizer : public SpeechRecognizer {
public:
    struct Request : RecognitionRequest {
        ScriptedRecognizer* owner = nullptr;
        std::size_t task = SIZE_MAX;  // index into tasks once recognised
        std::vector<AudioBuffer> blocks;
        bool ended = false;
        bool heardVoice = false;
        void append(const AudioBuffer& buffer) override;
        void endAudio() override;
    };
    struct Recognition : RecognitionTask {
        ResultHandler handler;
        bool cancelled = false;
        void cancel() override { cancelled = true; }
    };

    bool authorized = true;
    bool available = true;
    // When set, a request that hears voice gets this text as a partial
    // result, and as the final result once its audio ends.
    std::optional<std::string> hears;

    std::vector<std::shared_ptr<Request>> requests;
    std::vector<std::shared_ptr<Recognition>> tasks;

    // Hands a result to a task from another thread, as a real recognizer may.
    void emit(std::size_t task, RecognitionResult result);

    Task<bool> requestAuthorization() override { co_return authorized; }
    bool isAvailable() override { return available; }
    bool supportsOnDeviceRecognition() const override { return true; }
    std::shared_ptr<RecognitionRequest> makeRequest(RecognitionRequest::Options) override;
    std::shared_ptr<RecognitionTask> recognize(std::shared_ptr<RecognitionRequest> request,
                                               ResultHandler handler) override;
};

class FakeMicrophone : public Microphone {
public:
    std::optional<std::string> failure;  // what start() reports, if anything
    bool running = false;
    BlockHandler handler;

    std::optional<std::string> start(BlockHandler h) override;
    void stop() override;
    // A block of 1024 mono frames at 16 kHz whose every sample is `value`,
    // handed over as the streaming thread would.
    void feed(float value);
};

class FakeClock : public VoiceClock {
public:
    double t = 1000;
    // Sleeps move the time themselves (after one turn of the main loop).
    bool autoAdvance = false;

    double now() override { return t; }
    Task<void> sleep(std::chrono::milliseconds duration) override;
    // Moves the time on and resumes the sleeps that are due, oldest deadline first.
    void advance(double seconds);
    std::size_t sleeping() const { return sleepers_.size(); }

private:
    struct SleepAwaiter;
    std::multimap<double, std::coroutine_handle<>> sleepers_;
};

// Conversation mode with these stand-ins; the mode is switched off and the
// real parts come back at the end.
struct VoiceParts {
    std::shared_ptr<ScriptedRecognizer> recognizer = std::make_shared<ScriptedRecognizer>();
    FakeMicrophone* microphone = nullptr;  // owned by Voice
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    VoiceParts();
    ~VoiceParts();
};

// Waits for a condition that nothing on the main loop announces (a file a
// child writes): the loop is woken every 20 ms to look.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// An observation of the shared Voice that ends with the scope.
class Watch {
public:
    explicit Watch(sigc::connection c) : c_(c) {}
    ~Watch() { c_.disconnect(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    sigc::connection c_;
};

// The speech-synthesis stand-in (fixtures/speech-stand-in) installed in the
// speech folder of the current data folder, with its interpreter.
class SpeechStandIn {
public:
    explicit SpeechStandIn(bool answers = true);
    ~SpeechStandIn();
    // The requests it read, in order, and the launches' records.
    std::vector<Json> requests() const;
    std::vector<Json> launches() const;
    // The texts of the requests.
    std::vector<std::string> texts() const;

private:
    std::vector<Json> records() const;
};

// Counts what reaches a fake audio output that plays in real time; installed
// as the sink of every player for the fixture's life.
class FakeAudioOutput {
public:
    FakeAudioOutput();
    ~FakeAudioOutput();
    std::size_t buffers() const;
};

// A WAV file of the text spoken by espeak-ng (text on its standard input).
std::filesystem::path spokenWav(const std::filesystem::path& folder, const std::string& text,
                                const std::string& language = "de");

}  // namespace kv::test
