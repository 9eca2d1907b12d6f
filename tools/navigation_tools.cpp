#include "tools/navigation_tools.h"

#include <chrono>
#include <string>

#include "agents/chat_session.h"
#include "core/browser.h"
#include "core/store.h"
#include "core/tab.h"
#include "core/web_view_room.h"
#include "mcp/tool_results.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/tool_args.h"
#include "tools/view_signal.h"

namespace kv::Tools {
namespace {

// The "url" argument as an address: blank text, a missing one and one that
// is no text give none.
std::string address(const Call& call) {
    auto url = Store::shared().resolve(stringArg(call.args, "url").value_or(""));
    if (!url) throw ToolError("Keine gültige Adresse.");
    return *url;
}

// A page that leaves this trivial question unanswered for so long is
// treated as stuck when the helper navigates away from it.
constexpr std::chrono::milliseconds answerWait{2000};

// Whether the tab's page cannot be navigated away from in its own process:
// it shows a dialog, was found stuck, or does not answer now.
Task<bool> held(std::shared_ptr<BrowserTab> tab) {
    WebKitWebView* view = tab->webView();
    if (!view) co_return false;
    if (tab->openDialog.get() || tab->pageStuck || !webkit_web_view_get_is_web_process_responsive(view)) co_return true;
    if (!webkit_web_view_get_uri(view)) co_return false;  // nothing shown yet
    co_return !co_await pageAnswers(view, answerWait);
}

// What became of the load a navigation started in the view: whether the new
// page committed, or the load failed (a download, an error) before it did.
class LoadOutcome {
public:
    explicit LoadOutcome(WebKitWebView* view)
        : committed_(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, bool* ended) {
                         if (e == WEBKIT_LOAD_COMMITTED) *ended = true;
                     }),
                     &ended_),
          failed_(view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, bool* ended) {
                      *ended = true;
                      return FALSE;
                  }),
                  &ended_) {}
    bool ended() const { return ended_; }

private:
    bool ended_ = false;
    ViewSignal committed_, failed_;
};

}  // namespace

Task<Json> tabOpen(Call call) {
    const auto url = address(call);
    auto& browser = Browser::shared();
    Browser::TabPtr after;
    if (const auto& current = call.session->currentTabID.get()) after = browser.tab(*current);
    if (!after) after = browser.selected();
    auto tab = browser.newTab(url, !call.session->background.get(), after, /*isPrivate=*/false, nullptr);
    if (!tab) throw ToolError(WebViewRoom::refusal());
    claim(tab, *call.session);
    co_await settle(tab, /*quick=*/false);
    std::string text = "Geöffnet: Tab " + tab->shortId();
    co_return co_await actionResult(std::move(call), tab, std::move(text));
}

Task<Json> tabSwitch(Call, std::shared_ptr<BrowserTab> tab) {
    co_return txt("Aktueller Tab: " + tab->shortId() + " – " + tab->displayTitle());
}

Task<Json> tabClose(Call call, std::shared_ptr<BrowserTab> tab) {
    if (call.session->currentTabID.get() == tab->id) call.session->currentTabID.set(std::nullopt);
    Browser::shared().close(tab);
    co_return txt("Geschlossen.");
}

Task<Json> navigate(Call call) {
    const auto url = address(call);
    auto tab = co_await target(call.args, call.session, /*createIfNeeded=*/true);
    // A page stuck in a loop or held by its dialogs would never let the new
    // one in: it ends, and the address loads in a fresh web process.
    const bool afresh = co_await held(tab);
    if (!Browser::shared().tab(tab->id)) throw TabClosed();  // closed meanwhile: nothing is loaded
    if (afresh) tab->loadAfresh(url);
    else tab->load(url);
    const LoadOutcome outcome(liveView(*tab));
    Browser::shared().saveSession();
    co_await settle(tab, /*quick=*/false);
    if (!outcome.ended()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settleLimit).count();
        throw ToolError("Nicht geladen: Nach " + std::to_string(seconds) + " s zeigt der Tab „" + url +
                        "“ noch nicht – die Seite lädt noch oder hängt. Später mit look nachsehen.");
    }
    co_return co_await actionResult(std::move(call), tab, "Geladen");
}

Task<Json> history(Call call, std::shared_ptr<BrowserTab> tab) {
    const auto action = stringArg(call.args, "action");
    if (action == "back") tab->goBack();
    else if (action == "forward") tab->goForward();
    else tab->reload();
    co_await settle(tab, /*quick=*/false);
    co_return co_await actionResult(std::move(call), tab, "Erledigt");
}

}  // namespace kv::Tools
