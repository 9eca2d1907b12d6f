// Plays one piece of encoded audio held in memory (any format GStreamer
// decodes) through playbin to the desktop's default audio output.
//
// Main thread. `finished` runs once on the main thread when the audio has
// played to its end, when it cannot be played, or when there is no audio
// output at all (then at once); never after stop() or destruction.
#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _GstElement GstElement;

namespace kv {

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // Makes the sink of every player; unset, the desktop's default output.
    // Tests plug in a fake sink here.
    static std::function<GstElement*()>& sinkFactory();

    static std::shared_ptr<AudioPlayer> make(std::string bytes, std::function<void()> finished);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void play();
    // Silences at once.
    void stop();
    // From play() until the end, a failure or stop().
    bool isPlaying() const { return playing_; }

private:
    AudioPlayer(std::string bytes, std::function<void()> finished);
    void end();
    void release();

    std::string bytes_;
    std::function<void()> finished_;
    GstElement* pipeline_ = nullptr;
    unsigned watch_ = 0;
    bool playing_ = false;
};

}  // namespace kv
