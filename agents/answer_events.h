// The answer text of every conversation as it streams in, for whoever reads
// answers aloud. Voice output connects at launch; the conversation knows
// nothing of who listens. Main thread only.
#pragma once

#include <sigc++/sigc++.h>

#include <string_view>

namespace kv {

class ChatSession;

struct AnswerEvents {
    // A piece of streamed answer text.
    sigc::signal<void(std::string_view text, const ChatSession& from)> text;
    // A complete answer block arrives; what was streamed before it ends here.
    sigc::signal<void(const ChatSession& from)> blockComplete;
    // The user stopped the running turn.
    sigc::signal<void(const ChatSession& from)> stopped;
};

// The process's one set, made on first use and never released.
AnswerEvents& answerEvents();

}  // namespace kv
