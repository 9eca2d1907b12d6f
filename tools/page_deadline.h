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
// For tests: with asked set, every answer a page gives is lost on its way,
// as an answer to a page that the engine replaces under it is, and asked
// runs once each question has been sent. Empty: answers arrive again.
void loseAnswersForTesting(std::function<void()> asked);

// The tab a tool worked in was closed meanwhile. Nothing more is done in it.
struct TabClosed : ToolError {
    TabClosed();
};

// The view committed another page while a question to it was on its way:
// its answer would describe a page that is gone.
struct PageReplaced : ToolError {
    explicit PageReplaced(const std::string& address);
};

// The tab's web view while the tab is open, hosted in a window; throws
// TabClosed once the tab has lost its view. Never wakes a tab.
WebKitWebView* liveView(BrowserTab& tab);

// The answer to a page that gives none: what it is doing, naming its open
// dialog when that holds it.
std::string notAnswering(const BrowserTab* tab);
// The answer when the page still answers other questions but did not
// finish this one in time (a promise that never settles, a long task).
std::string notFinished();

// Starts an operation that the view's web process answers: start receives
// a cancellable and a function to call once the answer has been stored.
// Returns when it has been called. Throws ToolError when the deadline
// passes or the page shows a dialog (tab given), TabClosed when the tab
// loses its view; the operation is then cancelled and its late answer
// goes unread. The tab may be null for a view of no tab. The wait holds
// the view until it ends, whatever happens to the tab meanwhile.
//
// A page whose web process ended and was not loaded again (pageGone) is
// loaded again first and asked once it shows, so start may run a while
// after the call (a script's expiry is counted there); while the process is
// short of file handles for that, the call is refused (WebViewRoom).
//
// A tab is marked stuck (pageStuck) only when the deadline passes and the
// page also left a trivial question of the program's own unanswered: a page
// that answers it is only slow with this one, and keeps its web process.
//
// The wait also ends when the view commits another page meanwhile, with
// PageReplaced: a question that reached the page while it was being
// replaced by one of another site (another web process) is never answered,
// whatever it asked (a script, a picture, a print), and any answer would
// describe a page that is gone.
using PageStart = std::function<void(GCancellable*, std::function<void()>)>;
Task<void> awaitPage(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, PageStart start);

// The tab of the window model that shows the view, or null.
std::shared_ptr<BrowserTab> tabOf(WebKitWebView* view);

// Milliseconds since 1970 when a page script started now has to give up:
// the deadline's end, for scripts that must not act once the tool has
// stopped waiting for them. Compared only with a clock the page cannot
// change (the program's script world's, or the one runJsClock installs).
std::int64_t scriptExpiry();

// Whether the page of the view answers a trivial question of the program's
// own script world within the time given. A page shown with a dialog, or
// busy in a loop, does not.
Task<bool> pageAnswers(WebKitWebView* view, std::chrono::milliseconds within);

}  // namespace kv::Tools
