// Speech recognition: audio buffers in, partial and final texts out.
//
// A request receives the audio of one recognition and is told when its audio
// has ended; a task recognises one request and hands its results to a
// handler on any thread. A recognizer recognises one language.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/task.h"

namespace kv {

// Interleaved 32-bit float samples.
struct AudioBuffer {
    int rate = 0;
    int channels = 1;
    std::vector<float> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
    double seconds() const { return rate > 0 ? double(frames()) / rate : 0; }
};

// One result of a recognition task. A final result or an error ends the task;
// at most one of them arrives, and nothing after it.
struct RecognitionResult {
    std::optional<std::string> text;  // the best transcript so far, when there is one
    bool final = false;
    std::optional<std::string> error;
};

class RecognitionRequest {
public:
    struct Options {
        bool partialResults = true;
        bool punctuation = true;
        bool onDevice = false;
    };
    virtual ~RecognitionRequest() = default;
    // Adds audio; any thread. Audio after endAudio() is ignored.
    virtual void append(const AudioBuffer& buffer) = 0;
    // No more audio comes: the task ends with a final result.
    virtual void endAudio() = 0;
};

class RecognitionTask {
public:
    virtual ~RecognitionTask() = default;
    // Ends the task; its handler is not called any more.
    virtual void cancel() = 0;
};

class SpeechRecognizer {
public:
    using ResultHandler = std::function<void(RecognitionResult)>;

    virtual ~SpeechRecognizer() = default;

    // Whether the user lets the program recognise speech.
    virtual Task<bool> requestAuthorization() = 0;
    // Whether recognition can run now; cheap.
    virtual bool isAvailable() = 0;
    // Loads what recognition needs, off the main thread; false when that fails
    // (the recognizer is then unavailable).
    virtual Task<bool> prepare() { co_return isAvailable(); }
    virtual bool supportsOnDeviceRecognition() const = 0;

    virtual std::shared_ptr<RecognitionRequest> makeRequest(RecognitionRequest::Options options) = 0;
    // Starts recognising the request. The handler may run on any thread.
    virtual std::shared_ptr<RecognitionTask> recognize(std::shared_ptr<RecognitionRequest> request,
                                                       ResultHandler handler) = 0;
};

}  // namespace kv
