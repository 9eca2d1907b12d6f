/*
 * Creates, stores, restores and ends conversations. A turn can end here in three ways: stop() and
 * fail() leave an entry and save, discard() does neither; all three give back the tabs. stop() and
 * discard() also end the child through shutdown(), whereas fail() leaves it alone.
 */
#include "agents/chat_session.h"

#include "agents/agent_hub.h"
#include "agents/answer_events.h"
#include "agents/cli_child.h"
#include "base/random.h"
#include "core/browser.h"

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

ChatSession::~ChatSession() {
    // Nobody can hear from this child any more.
    if (process_) {
        process_->closeInput();
        process_->terminate();
    }
}

Helper ChatSession::helper() const { return AgentHub::shared().helper(helperID.get()); }

ChatSession::Saved ChatSession::saved() const {
    return Saved{id,           helperID.get(), title.get(),           messages.get(),
                 created,      origin.get(),   claudeSessionID.get(), cost.get()};
}

void ChatSession::appendMessage(ChatMessage message) {
    // Appending keeps existing positions valid, which streamingIndex_ and toolIndex_ rely on.
    messages.mutate([&](auto& list) { list.push_back(std::move(message)); });
}

void ChatSession::finishStreaming() {
    // With no open answer this changes no entry, so callers may call it at any time, also twice in
    // a row.
    if (streamingIndex_ && *streamingIndex_ < messages->size())
        messages.mutate([&](auto& list) { list[*streamingIndex_].done = true; });
    streamingIndex_.reset();
}

void ChatSession::stop() {
    if (!isRunning.get()) return;
    isRunning.set(false);
    finishStreaming();
    answerEvents().stopped.emit(*this);
    ChatMessage info;
    info.kind = ChatMessage::Kind::info;
    info.text = "Angehalten.";
    info.done = true;
    appendMessage(std::move(info));
    shutdown();
    releaseTabs();
    AgentHub::shared().save();
}

void ChatSession::shutdown() {
    // Counted even when there is no child, because a launch may still be waiting and has to notice
    // that it was abandoned.
    ++shutdowns_;
    launching_.reset();
    // The member is emptied first, so hasProcess() is already false while the child is being
    // ended; the local pointer keeps the child alive until both calls are done.
    auto child = std::move(process_);
    process_.reset();
    if (!child) return;
    child->closeInput();
    child->terminate();
}

void ChatSession::discard() {
    // Outside the isRunning check, because a child can stay on between turns.
    shutdown();
    if (isRunning.get()) {
        isRunning.set(false);
        finishStreaming();
    }
    releaseTabs();
}

void ChatSession::fail(const std::string& text) {
    // Closes a half-streamed answer first, so its text stays as a finished entry above the error.
    finishStreaming();
    ChatMessage error;
    error.kind = ChatMessage::Kind::error;
    error.text = text;
    error.done = true;
    appendMessage(std::move(error));
    isRunning.set(false);
    releaseTabs();
    AgentHub::shared().save();
}

void ChatSession::releaseTabs() {
    // A copy of the list, so the loop does not depend on the browser's own list staying unchanged
    // while claims are cleared.
    const auto tabs = Browser::shared().tabs.get();
    for (const auto& tab : tabs) {
        // A tab without a claim holds no value, which never equals the id, so it is skipped like a
        // tab of another conversation.
        if (tab->agentSessionID.get() != id) continue;
        tab->agentSessionID.set(std::nullopt);
        tab->agentPointer.set(std::nullopt);
    }
}

}  // namespace kv
