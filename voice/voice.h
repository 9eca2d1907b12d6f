// Voice mode: German speech in, the panel helper's answers read aloud.
//
// Every piece of a conversation's streamed answer text reaches stream(), and
// flush() comes before each complete answer block (bound at launch). Voice mode cannot be
// switched on yet, so nothing is spoken: stream() keeps nothing and flush()
// only clears the waiting text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/task.h"

namespace kv {

class ChatSession;

class Voice {
public:
    // The one voice-mode object of the process, made on first use (main thread).
    static Voice& shared();

    bool active() const { return active_; }

    // A piece of answer text of a conversation: waits to be spoken when voice
    // mode is on and the conversation is the panel's.
    void stream(std::string_view text, const ChatSession& from);
    // Ends the answer text waiting to be spoken; in every case the waiting
    // text is cleared.
    void flush(const ChatSession& from);

    // Ends voice mode and silences the speech output.
    void stop();
    // Test hearing: the audio file is heard as if spoken into the microphone.
    // There is no recognition yet, so nothing is heard.
    Task<void> simulate(std::filesystem::path file);

private:
    Voice() = default;
    bool speaksFor(const ChatSession& from) const;

    bool active_ = false;
    std::string waiting_;
};

}  // namespace kv
