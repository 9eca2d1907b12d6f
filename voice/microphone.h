// The microphone: captured audio in blocks of 1024 frames with the peak of
// each block, both handed over on GStreamer's streaming thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/speech_recognizer.h"

namespace kv {

class Microphone {
public:
    static constexpr std::size_t blockFrames = 1024;
    // The peak looks at every 8th frame of channel 0 only.
    static constexpr std::size_t peakStride = 8;

    // Streaming thread: the block's peak (0…) and the block itself.
    using BlockHandler = std::function<void(float peak, AudioBuffer block)>;

    virtual ~Microphone() = default;
    // Starts capturing from the desktop's default input; the error text when
    // that fails (nothing runs then).
    virtual std::optional<std::string> start(BlockHandler handler) = 0;
    // Stops capturing; no block is handed over after it returns.
    virtual void stop() = 0;

    // The largest absolute value of samples 0, 8, 16, … of channel 0.
    static float peakOf(const AudioBuffer& block);
};

// Capture through GStreamer: autoaudiosrc, converted to 32-bit float.
std::unique_ptr<Microphone> makeMicrophone();

}  // namespace kv
