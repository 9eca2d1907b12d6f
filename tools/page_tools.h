// What the dispatcher uses of the page side: the target tab of a call, its
// web view, settling after an action, the look at a page, and the page
// bodies of the tools that work in a tab.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/json.h"
#include "base/task.h"
#include "tools/tool_dispatch.h"

namespace kv {
class BrowserTab;
class ChatSession;
}  // namespace kv

namespace kv::Tools {

// The tab a page tool works in, claimed for the conversation: the "tab"
// argument, else the conversation's current tab, else (foreground only) the
// selected tab, else with createIfNeeded a new blank tab. A foreground
// conversation brings the tab on screen. Throws ToolError.
Task<std::shared_ptr<BrowserTab>> target(Json args, std::shared_ptr<ChatSession> session, bool createIfNeeded);

// Makes the tab the conversation's current one, marks it as driven by it,
// and makes sure it has a web view that sits in a window. Throws ToolError
// when the process is short of file handles for a new view.
void claim(const std::shared_ptr<BrowserTab>& tab, ChatSession& session);

// The tab's web view, created when needed and hosted in a window; the same
// ToolError when it cannot be.
WebKitWebView* web(BrowserTab& tab);

// Returns once the page has become quiet after an action, or after its time
// limits (a load is waited for at most settleLimit). Never fails.
Task<void> settle(std::shared_ptr<BrowserTab> tab, bool quick);
inline constexpr std::chrono::seconds settleLimit{15};

// The look at a page: an image block and a text block. Throws ToolError.
Task<Json> look(std::shared_ptr<BrowserTab> tab);

// The page body of a tool, entered with the claimed tab. Throws ToolError.
Task<Json> runPageBody(Call call, std::shared_ptr<BrowserTab> tab);

// The message of a page tool whose body is not built yet.
constexpr const char* notAvailable = "Dieses Werkzeug ist noch nicht verfügbar.";

}  // namespace kv::Tools
