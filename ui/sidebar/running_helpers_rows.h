// The sidebar's list of conversations at work: which are listed, what each
// row says, and what a click on it does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "agents/chat_session.h"
#include "agents/helper.h"

namespace kv {

class AgentHub;
class Store;

struct RunningHelperRow {
    std::shared_ptr<ChatSession> session;
    Helper helper;       // the hub's helper of the conversation (its fallback when unknown)
    std::string status;  // the latest tool activity, else the conversation's title
};

// The running conversations in the hub's order, newest first.
std::vector<RunningHelperRow> runningHelperRows(const AgentHub& hub);
// The line under a helper's name: the text of the last tool entry, else the title.
std::string runningStatusLine(const ChatSession& session);
// Shows the conversation in the assistant panel and opens the panel.
void showRunningConversation(AgentHub& hub, Store& store, const ChatSession& session);

}  // namespace kv
