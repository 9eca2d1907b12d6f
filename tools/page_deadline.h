// Waiting for a page with a deadline. Every page script and every question
// that the page's web process must answer (a picture, a print, whether an
// editing command applies) gets the same time. A page stuck in a loop, or
// held by one of its own dialogs, then gives an answer the helper can go on
// with instead of none at all, and a tab closed meanwhile is never woken.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/task.h"
#include "mcp/tool_results.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

// A snapshot of a large page takes well under a second on an idle machine
// and a few seconds at a load of 20; a page busy with its own start-up
// scripts adds a few more. Fifteen seconds leave such a page its answer and
// never keep a helper waiting for long.
constexpr std::chrono::milliseconds pageDeadline{15000};

// The deadline in force: pageDeadline, or what a test set.
std::chrono::milliseconds currentPageDeadline();
void setPageDeadlineForTesting(std::chrono::milliseconds deadline);

// The tab a tool worked in was closed meanwhile. Nothing more is done in it.
struct TabClosed : ToolError {
    TabClosed();
};

// The tab's web view while the tab is open, hosted in a window; throws
// TabClosed once the tab has lost its view. Never wakes a tab.
WebKitWebView* liveView(BrowserTab& tab);

// The answer to a page that gives none: what it is doing, naming its open
// dialog when that holds it.
std::string notAnswering(const BrowserTab* tab);

// Starts an operation that the view's web process answers: start receives
// a cancellable and a function to call once the answer has been stored.
// Returns when it has been called. Throws ToolError when the deadline
// passes or the page shows a dialog (tab given), TabClosed when the tab
// loses its view; the operation is then cancelled and its late answer
// goes unread. The tab may be null for a view of no tab.
//
// With OnNewPage::endWithoutAnswer the wait also ends, without an answer,
// when the view commits another page meanwhile: a question that reached the
// page while it was being replaced by one of another site (another web
// process) is never answered, and any answer would describe a page that is
// gone.
using PageStart = std::function<void(GCancellable*, std::function<void()>)>;
enum class OnNewPage { keepWaiting, endWithoutAnswer };
Task<void> awaitPage(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, PageStart start,
                     OnNewPage onNewPage = OnNewPage::keepWaiting);

// The tab of the window model that shows the view, or null.
std::shared_ptr<BrowserTab> tabOf(WebKitWebView* view);

// Milliseconds since 1970 when a page script started now has to give up:
// the deadline's end on the page's own clock, for scripts that must not act
// once the tool has stopped waiting for them.
std::int64_t scriptExpiry();

}  // namespace kv::Tools
