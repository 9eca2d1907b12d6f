// Speech output: a helper's text read aloud with its voice and speed.
//
// Texts go to the speech-synthesis child process in the speech folder
// ("stimme" in the data folder): ".venv/bin/python" runs "stimme.py" with the
// audio folder "ausgabe" and the speech folder as its arguments, in the speech
// folder, without PYTHONPATH. Neither the script nor its environment ships
// with the program. Each request is one JSON line on the child's standard
// input, {"id","text","voice","speed"}; each reply one JSON line on its
// standard output, {"id","path"}, or without "path" when that request failed.
// The audio files play strictly in request order, each deleted once it has
// been read for playing. Without the child the system voice speaks.
//
// Speaker keeps no speaking state of its own: it sets Voice::speaking, true
// from the moment a text is handed over, false when nothing is left to play.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "voice/system_voice.h"

namespace kv {

struct Helper;
class AudioPlayer;
class SpeechChild;

class Speaker {
public:
    static constexpr const char* defaultVoice = "de_DE-velantor-high";
    static constexpr double defaultSpeed = 1.0;
    // How often the end of the system voice is looked for.
    static constexpr int fallbackPollMs = 150;

    // The one speech output of the process, made on first use.
    static Speaker& shared();
    // The speech folder: "stimme" in the data folder.
    static std::filesystem::path dir();

    // Whether the child's interpreter exists (dir/.venv/bin/python).
    bool available() const;

    // Speaks the text with the helper's voice and speed; returns at once.
    void say(const std::string& text, const Helper& helper);
    // Silences everything at once and forgets what waits; the child runs on.
    void stop();
    // Ends the child process.
    void shutDown();

    // Makes sure the child runs, launching it when needed; false when it
    // cannot (the system voice speaks then).
    bool ensureProcess();
    // Bytes of the child's standard output.
    void receive(std::string_view bytes);
    // Starts the next queued audio file when nothing plays.
    void playNext();

    // Ids of requests written whose audio is not yet queued, in request order.
    const std::deque<std::int64_t>& expected() const { return expected_; }
    std::int64_t lastID() const { return nextID_; }
    bool hasProcess() const { return process_ != nullptr; }

private:
    Speaker() = default;
    void moveReadyToQueue();
    void speakWithFallback(const std::string& text);
    void writeFailed(std::int64_t id, const std::string& text);
    void childEnded(unsigned child);
    void dropFile(const std::filesystem::path& file) const;

    std::shared_ptr<SpeechChild> process_;  // with the write end of its input
    std::string buffer_;                    // output bytes short of a line feed
    std::deque<std::filesystem::path> queue_;
    std::shared_ptr<AudioPlayer> player_;
    std::int64_t nextID_ = 0;  // never reset
    std::deque<std::int64_t> expected_;
    std::map<std::int64_t, std::filesystem::path> ready_;
    std::map<std::int64_t, unsigned> writtenTo_;  // the launch each expected id went to
    unsigned launches_ = 0;
    SystemVoice fallback_;
};

}  // namespace kv
