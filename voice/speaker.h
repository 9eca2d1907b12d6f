// Speech output: a helper's text read aloud with its voice and speed.
// Nothing can be spoken yet: say() and stop() have no sound to start or end.
#pragma once

#include <string>

namespace kv {

struct Helper;

class Speaker {
public:
    // The one speech output of the process, made on first use (main thread).
    static Speaker& shared();

    // Speaks the text with the helper's voice and speed.
    void say(const std::string& text, const Helper& helper);
    // Drops everything still to be spoken and falls silent.
    void stop();

private:
    Speaker() = default;
};

}  // namespace kv
