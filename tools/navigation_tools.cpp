#include "tools/navigation_tools.h"

#include <chrono>
#include <optional>
#include <string>

#include "agents/chat_session.h"
#include "base/address_forms.h"
#include "core/browser.h"
#include "core/schemes.h"
#include "core/store.h"
#include "core/tab.h"
#include "core/typed_passwords.h"
#include "core/web_view_room.h"
#include "mcp/tool_results.h"
#include "tools/page_deadline.h"
#include "tools/page_tools.h"
#include "tools/tool_args.h"
#include "tools/view_signal.h"

namespace kv::Tools {
namespace {

// The "url" argument as an address in its normal form: blank text, a
// missing one and one that is no text give none, and so does an address
// that no tab opens (mail and the like, which only the desktop opens).
std::string address(const Call& call) {
    auto url = Store::shared().resolve(stringArg(call.args, "url").value_or(""));
    if (!url || !Schemes::opensInView(std::string_view(*url).substr(0, schemeOf(*url))))
        throw ToolError("Keine gültige Adresse.");
    return normalAddress(*url);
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
    // Whether the view shows the address, however it is written, with
    // nothing loading: a navigation within the page shown (to an anchor, an
    // app's route) commits nothing.
    bool shows(const std::string& address) const {
        WebKitWebView* view = committed_.view();
        const char* uri = webkit_web_view_get_uri(view);
        return uri && sameAddress(address, uri) && !webkit_web_view_is_loading(view);
    }

private:
    bool ended_ = false;
    ViewSignal committed_, failed_;
};

// The answer when the page a call asked for has not come in the time
// settling waits: what was not done, and the address the tab does not show.
ToolError notShown(const std::string& notDone, const std::string& address, const std::string& yet = "noch nicht") {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settleLimit).count();
    return ToolError("Nicht " + notDone + ": Nach " + std::to_string(seconds) + " s zeigt der Tab „" + address + "“ " +
                     yet + " – die Seite lädt noch oder hängt. Später mit look nachsehen.");
}

using Step = BrowserTab::HistoryStep;

// The address the step leads to; none when there is no page that way.
std::optional<std::string> destination(WebKitWebView* view, const BrowserTab& tab, Step step) {
    if (step == Step::reload) {
        const char* uri = webkit_web_view_get_uri(view);
        return uri && *uri ? std::optional<std::string>(uri) : tab.url.get();
    }
    auto* list = webkit_web_view_get_back_forward_list(view);
    auto* item = step == Step::back ? webkit_back_forward_list_get_back_item(list)
                                    : webkit_back_forward_list_get_forward_item(list);
    if (!item) return std::nullopt;
    return std::string(webkit_back_forward_list_item_get_uri(item));
}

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
    co_return txt("Aktueller Tab: " + tab->shortId() + " – " + TypedPasswords::redactTitle(tab->displayTitle()));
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
    if (afresh) {
        if (!tab->loadAfresh(url)) throw ToolError(WebViewRoom::refusal(WebViewRoom::kNoFreshPage));
    } else {
        tab->load(url);
    }
    const LoadOutcome outcome(liveView(*tab));
    Browser::shared().saveSession();
    co_await settle(tab, /*quick=*/false);
    if (!Browser::shared().tab(tab->id)) throw TabClosed();
    if (!outcome.ended() && !outcome.shows(url)) throw notShown("geladen", url);
    co_return co_await actionResult(std::move(call), tab, "Geladen");
}

Task<Json> history(Call call, std::shared_ptr<BrowserTab> tab) {
    const auto action = stringArg(call.args, "action");
    const Step step = action == "back" ? Step::back : action == "forward" ? Step::forward : Step::reload;
    const auto to = destination(liveView(*tab), *tab, step);
    if (!to) {
        // Nowhere to go: the page stays as it is.
        co_await settle(tab, /*quick=*/false);
        co_return co_await actionResult(std::move(call), tab, "Erledigt");
    }
    // A held page would never take the step: it ends, as for navigate.
    const bool afresh = co_await held(tab);
    if (!Browser::shared().tab(tab->id)) throw TabClosed();
    if (afresh) {
        if (!tab->stepAfresh(step)) throw ToolError(WebViewRoom::refusal(WebViewRoom::kNoFreshPage));
    } else if (step == Step::back) tab->goBack();
    else if (step == Step::forward) tab->goForward();
    else tab->reload();
    const LoadOutcome outcome(liveView(*tab));
    co_await settle(tab, /*quick=*/false);
    if (!Browser::shared().tab(tab->id)) throw TabClosed();
    // Back and forward between anchors of one page stay within it.
    if (!outcome.ended() && (step == Step::reload || !outcome.shows(*to))) {
        if (step == Step::back) throw notShown("zurückgegangen", *to);
        if (step == Step::forward) throw notShown("vorwärtsgegangen", *to);
        throw notShown("neu geladen", *to, "noch nicht wieder");
    }
    co_return co_await actionResult(std::move(call), tab, "Erledigt");
}

}  // namespace kv::Tools
