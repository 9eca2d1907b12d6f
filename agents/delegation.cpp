// One helper hands a task to another and waits for its answer.
#include <chrono>

#include "agents/agent_hub.h"
#include "base/text.h"

namespace kv {

Task<std::string> AgentHub::delegate(std::string task, Uuid helperID, std::string name) {
    co_await resumeOnMain();
    auto s = std::make_shared<ChatSession>(helperID);
    s->origin.set("Auftrag von " + name);
    s->background.set(true);
    s->silent.set(true);
    s->title.set(graphemePrefix(task, 60));
    // Behind the first conversation, normally the panel's, which stays first.
    sessions.mutate([&](auto& list) { list.insert(list.empty() ? list.begin() : list.begin() + 1, s); });
    s->send(task, false, false);

    const Date start = clock();
    while (s->isRunning.get() && clock().secondsSince(start) < delegationLimitSeconds)
        co_await sleepFor(std::chrono::seconds(1));
    if (s->isRunning.get()) {
        s->stop();
        co_return "Abgebrochen nach 15 Minuten.";
    }
    const auto& messages = s->messages.get();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->kind == ChatMessage::Kind::assistant) co_return it->text;
    co_return "Keine Antwort.";
}

}  // namespace kv
