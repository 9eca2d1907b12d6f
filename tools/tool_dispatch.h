// The dispatcher of the browser tools: runs one tool for one conversation,
// either itself (the inline tools, which need no existing page) or in the tab
// that the page targeting hands it.
#pragma once

#include <memory>
#include <string>

#include "base/json.h"
#include "base/task.h"

namespace kv {
class BrowserTab;
class ChatSession;
}  // namespace kv

namespace kv::Tools {

// One tool call as the dispatcher and the page bodies see it.
struct Call {
    std::string name;
    Json args;  // an object
    std::shared_ptr<ChatSession> session;
    bool look = true;  // whether an action's result includes a fresh look
};

// The argument "look" when it is a boolean, otherwise true.
bool lookFlag(const Json& args);

// The content blocks of the tool's result; throws ToolError.
Task<Json> run(std::string name, Json args, std::shared_ptr<ChatSession> session);

// An action's result: its text followed by a fresh look at the tab when the
// call's look flag is set, else its text with the tab's title and address.
// An action that happened is never reported as failed: when the picture
// cannot be taken, the text says so instead.
Task<Json> withLook(Call call, std::shared_ptr<BrowserTab> tab, std::string text);

// The result of an action on the tab: withLook, once the tab is still open;
// TabClosed when it was closed while the action ran.
Task<Json> actionResult(Call call, std::shared_ptr<BrowserTab> tab, std::string text);

// The text of a result without a look: the action's text, " – Jetzt: ", the
// tab's title, " – " and its address.
std::string nowLine(const std::string& text, const BrowserTab& tab);

}  // namespace kv::Tools
