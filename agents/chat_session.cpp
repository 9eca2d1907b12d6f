#include "agents/chat_session.h"

#include "agents/agent_hub.h"
#include "base/random.h"

namespace kv {

ChatSession::Saved ChatSession::Saved::fromJson(const Json& j) {
    Saved s;
    s.id = required<Uuid>(j, "id");
    s.helperID = required<Uuid>(j, "helperID");
    s.title = required<std::string>(j, "title");
    s.messages = required<std::vector<ChatMessage>>(j, "messages");
    s.created = required<Date>(j, "created");
    s.origin = optional<std::string>(j, "origin");
    s.claudeSessionID = optional<std::string>(j, "claudeSessionID");
    s.cost = required<double>(j, "cost");
    return s;
}

Json ChatSession::Saved::toJson() const {
    Json j = Json::object();
    put(j, "id", id);
    put(j, "helperID", helperID);
    put(j, "title", title);
    put(j, "messages", messages);
    put(j, "created", created);
    putOptional(j, "origin", origin);
    putOptional(j, "claudeSessionID", claudeSessionID);
    put(j, "cost", cost);
    return j;
}

ChatSession::ChatSession(Uuid helper)
    : id(Uuid::random()),
      helperID(helper),
      title(newTitle),
      created(Date::now()),
      token(secureRandomHex(16)),
      lastActivity(Date::now()) {}

ChatSession::ChatSession(const Saved& saved)
    : id(saved.id),
      helperID(saved.helperID),
      title(saved.title),
      messages(saved.messages),
      created(saved.created),
      origin(saved.origin),
      claudeSessionID(saved.claudeSessionID),
      cost(saved.cost),
      token(secureRandomHex(16)),
      lastActivity(Date::now()) {}

Helper ChatSession::helper() const { return AgentHub::shared().helper(helperID.get()); }

ChatSession::Saved ChatSession::saved() const {
    return Saved{id,           helperID.get(), title.get(),           messages.get(),
                 created,      origin.get(),   claudeSessionID.get(), cost.get()};
}

// Conversations start no CLI child process yet: there is none to report,
// end or release tabs for.
bool ChatSession::hasProcess() const { return false; }

void ChatSession::finishStreaming() {
    if (streamingIndex_ && *streamingIndex_ < messages->size())
        messages.mutate([&](auto& list) { list[*streamingIndex_].done = true; });
    streamingIndex_.reset();
}

void ChatSession::stop() {
    if (!isRunning.get()) return;
    isRunning.set(false);
    finishStreaming();
    messages.mutate([](auto& list) {
        ChatMessage info;
        info.kind = ChatMessage::Kind::info;
        info.text = "Angehalten.";
        info.done = true;
        list.push_back(std::move(info));
    });
    shutdown();
    releaseTabs();
    AgentHub::shared().save();
}

void ChatSession::shutdown() {}

void ChatSession::releaseTabs() {}

}  // namespace kv
