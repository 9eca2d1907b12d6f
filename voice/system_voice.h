// The system voice: German speech from the espeak-ng library, played through
// GStreamer. Texts are spoken one after the other in the order given.
//
// Main thread. Synthesis runs on a thread of its own; the text reaches the
// library as a string, never through a command line.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kv {

class AudioPlayer;

class SystemVoice {
public:
    SystemVoice();
    ~SystemVoice();
    SystemVoice(const SystemVoice&) = delete;
    SystemVoice& operator=(const SystemVoice&) = delete;

    void speak(const std::string& text);
    // Something is being made or played, or waits to be.
    bool isSpeaking() const;
    // Falls silent at once and forgets what waits.
    void stopSpeaking();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A 16-bit mono PCM WAV file of the samples.
std::string wavFile(const std::vector<short>& samples, int rate);

}  // namespace kv
