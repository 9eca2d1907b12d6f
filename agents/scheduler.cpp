// The hub's scheduler: trigger runs at launch and every 30 seconds, and the
// end of CLI processes that have been idle too long.
#include <glib.h>

#include "agents/agent_hub.h"
#include "agents/schedule.h"

namespace kv {

void AgentHub::startScheduler() {
    if (schedulerTimer_) return;
    const auto atStart = triggers.get();
    for (const auto& t : atStart)
        if (t.enabled && t.schedule.isOnLaunch()) run(t);
    schedulerTimer_ = g_timeout_add(schedulerIntervalMs, [](gpointer self) -> gboolean {
        static_cast<AgentHub*>(self)->tick();
        return G_SOURCE_CONTINUE;
    }, this);
    tick();
}

void AgentHub::tick() {
    // The list as it was when the tick began: runs change lastRun only in
    // the stored list.
    const auto list = triggers.get();
    for (const auto& t : list)
        if (Schedule::isDue(t, clock())) run(t);

    const auto conversations = sessions.get();
    for (const auto& s : conversations) {
        // A turn in progress is never cut short, however long it takes.
        if (!s->hasProcess() || s->isRunning.get()) continue;
        if (clock().secondsSince(s->lastActivity) > idleProcessSeconds) s->shutdown();
    }
}

void AgentHub::run(const Trigger& given) {
    // A copy: the caller's trigger may lie in the list that recording the run replaces.
    const Trigger trigger = given;
    const Date now = clock();
    triggers.modify([&](auto& list) {
        for (auto& t : list)
            if (t.id == trigger.id) {
                t.lastRun = now;
                break;
            }
    });
    for (const auto& s : sessions.get())
        if (s->isRunning.get() && s->origin.get() == trigger.title) return;

    auto s = std::make_shared<ChatSession>(trigger.helperID);
    s->origin.set(trigger.title);
    s->background.set(true);
    s->title.set(trigger.title);
    sessions.mutate([&](auto& list) { list.insert(list.begin(), s); });
    s->send(trigger.prompt, false, false);
}

}  // namespace kv
