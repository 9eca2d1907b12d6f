// Reading the panel conversation's streamed answer aloud, sentence by sentence.
#include "agents/agent_hub.h"
#include "agents/chat_session.h"
#include "voice/sentences.h"
#include "voice/speaker.h"
#include "voice/voice.h"

namespace kv {

bool Voice::isPanel(const ChatSession& session) const {
    const auto& panel = AgentHub::shared().panelSessionID.get();
    return panel && *panel == session.id;
}

void Voice::stream(std::string_view text, const ChatSession& from) {
    if (!active.get() || !isPanel(from)) return;
    pending_.append(text);
    while (auto sentence = sentences::cutFirst(pending_)) speakSentence(*sentence, from);
}

void Voice::flush(const ChatSession& from) {
    // Another conversation's end must not wipe the panel's half-received sentence.
    if (!isPanel(from)) return;
    if (active.get()) {
        if (!pending_.empty()) speakSentence(pending_, from);
        spokenSentences_ = 0;
    }
    pending_.clear();
}

void Voice::stopped(const ChatSession& from) {
    // The next answer starts afresh instead of inheriting the stopped one's rest.
    if (!isPanel(from)) return;
    pending_.clear();
    spokenSentences_ = 0;
}

void Voice::speakSentence(const std::string& sentence, const ChatSession& from) {
    auto text = speakable(sentence);
    if (!text) return;
    ++spokenSentences_;
    const auto helper = AgentHub::shared().helper(from.helperID.get());
    if (spokenSentences_ == std::int64_t(sentenceLimit) + 1)
        Speaker::shared().say(restInChat, helper);
    else if (spokenSentences_ <= std::int64_t(sentenceLimit))
        Speaker::shared().say(*text, helper);
}

std::optional<std::string> Voice::speakable(std::string_view text) { return sentences::speakable(text); }

}  // namespace kv
