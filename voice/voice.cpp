#include "voice/voice.h"

#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "voice/speaker.h"

namespace kv {

Voice& Voice::shared() {
    static Voice* voice = new Voice();  // lives as long as the process
    return *voice;
}

bool Voice::speaksFor(const ChatSession& from) const {
    return active_ && AgentHub::shared().panelSessionID.get() == from.id;
}

void Voice::stream(std::string_view text, const ChatSession& from) {
    if (!speaksFor(from)) return;
    waiting_.append(text);
}

void Voice::flush(const ChatSession& from) { waiting_.clear(); }

void Voice::stop() {
    active_ = false;
    waiting_.clear();
    Speaker::shared().stop();
}

Task<void> Voice::simulate(std::filesystem::path) { co_return; }

}  // namespace kv
