// An audio file decoded by GStreamer into 32-bit float, read in blocks.
// Reading blocks the calling thread only while the decoder catches up.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/speech_recognizer.h"

typedef struct _GstElement GstElement;

namespace kv {

class AudioFile {
public:
    // The file opened for reading; nullptr when it is no audio file we can read.
    static std::unique_ptr<AudioFile> open(const std::filesystem::path& file);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }

    // Up to the given number of frames in the file's rate and channels; an
    // empty block at the end of the file, none when reading fails.
    std::optional<AudioBuffer> read(std::size_t frames);

private:
    AudioFile() = default;
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    bool playing_ = false;
    bool atEnd_ = false;
    std::vector<float> left_;  // decoded samples not yet handed out
};

}  // namespace kv
