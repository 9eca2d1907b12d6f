/*
 * Picks the running sessions out of the hub, pairs each with its helper and a status line, and
 * brings a chosen one up in the panel.
 */
#include "ui/sidebar/running_helpers_rows.h"

#include "agents/agent_hub.h"
#include "core/store.h"
#include "ui/window_actions.h"

namespace kv {

std::vector<RunningHelperRow> runningHelperRows(const AgentHub& hub) {
    std::vector<RunningHelperRow> rows;
    for (const auto& session : hub.sessions.get())
        if (session->isRunning.get())
            rows.push_back({session, hub.helper(session->helperID.get()), runningStatusLine(*session)});
    return rows;
}

std::string runningStatusLine(const ChatSession& session) {
    const auto& messages = session.messages.get();
    // Searches from the end, so the newest tool message wins; with none the title is used.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->kind == ChatMessage::Kind::tool) return it->text;
    return session.title.get();
}

void showRunningConversation(AgentHub& hub, Store& store, const ChatSession& session) {
    // The session is chosen before the panel is asked to show.
    hub.panelSessionID.set(session.id);
    WindowActions::showAIPanel(store);
}

}  // namespace kv
