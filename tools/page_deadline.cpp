#include "tools/page_deadline.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "core/browser.h"
#include "core/tab.h"
#include "core/typed_passwords.h"
#include "core/web_config.h"
#include "core/web_view_room.h"
#include "tools/view_signal.h"
#include "tools/workshop.h"

namespace kv::Tools {
namespace {

std::chrono::milliseconds deadline = pageDeadline;
std::function<void()> answersLost;

constexpr std::size_t dialogTextShown = 200;

enum class Outcome { answered, deadline, dialog, closed, replaced };

const char* dialogName(PageDialog::Kind kind) {
    switch (kind) {
        case PageDialog::Kind::confirm: return "Rückfrage";
        case PageDialog::Kind::prompt: return "Eingabe";
        case PageDialog::Kind::leave: return "Frage vor dem Verlassen";
        case PageDialog::Kind::alert: break;
    }
    return "Hinweis";
}

// Whether a trivial question of the program's own came back.
struct Probe {
    bool answered = false;
    std::function<void()> onAnswer;  // told once it has
};

void probeAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Probe>> probe(static_cast<std::shared_ptr<Probe>*>(data));
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
        (*probe)->answered = true;
        g_object_unref(value);
        if ((*probe)->onAnswer) (*probe)->onAnswer();
    }
}

// Asks the page of the view the trivial question; probe records the answer.
void ask(WebKitWebView* view, GCancellable* cancellable, const std::shared_ptr<Probe>& probe) {
    webkit_web_view_evaluate_javascript(view, "0", -1, WebConfig::scriptWorld, nullptr, cancellable, probeAnswered,
                                        new std::shared_ptr<Probe>(probe));
}

void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data);

// What one wait watches. The timers keep it alive on their own, so that it
// never outlives what it points to. Its watch on the view's loads holds the
// view until the wait ends.
struct Watch {
    explicit Watch(WebKitWebView* v) : committed(v, "load-changed", G_CALLBACK(loadChanged), this) {}
    ~Watch() {
        g_cancellable_cancel(probeCancellable);
        g_object_unref(probeCancellable);
        g_object_unref(cancellable);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    const ViewSignal committed;
    WebKitWebView* const view = committed.view();
    GCancellable* cancellable = g_cancellable_new();
    guint timer = 0;
    sigc::connection dialog, closed;
    std::string committedAddress;
    // Half-way through the deadline the page is asked a trivial question: a
    // page that answers it is slow with this one, not stuck.
    guint probeTimer = 0;
    GCancellable* probeCancellable = g_cancellable_new();
    std::shared_ptr<Probe> probe;
    std::function<void(Outcome)> resolve;
};

using WatchRef = std::shared_ptr<Watch>;

void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* watch = static_cast<Watch*>(data);
    if (!watch->resolve) return;  // not yet asked
    const char* uri = webkit_web_view_get_uri(view);
    watch->committedAddress = uri ? uri : "";
    watch->resolve(Outcome::replaced);
}

void deleteWatchRef(gpointer p) { delete static_cast<WatchRef*>(p); }

gboolean timedOut(gpointer data) {
    auto& watch = *static_cast<WatchRef*>(data);
    watch->timer = 0;
    watch->resolve(Outcome::deadline);
    return G_SOURCE_REMOVE;
}

gboolean probeDue(gpointer data) {
    auto& watch = *static_cast<WatchRef*>(data);
    watch->probeTimer = 0;
    watch->probe = std::make_shared<Probe>();
    ask(watch->view, watch->probeCancellable, watch->probe);
    return G_SOURCE_REMOVE;
}

guint startTimer(std::chrono::milliseconds after, GSourceFunc fn, const WatchRef& watch) {
    return g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::max<std::int64_t>(after.count(), 1)), fn,
                              new WatchRef(watch), deleteWatchRef);
}

// A page whose web process ended and was not loaded again answers nothing:
// it is loaded again in a new one and asked once it shows, or once the
// deadline has passed. A view that never showed a page has nothing to load:
// its new process answers at once. Refused while the process is short of
// file handles.
Task<void> loadAgain(std::shared_ptr<BrowserTab> tab, WebKitWebView* view) {
    const bool shownBefore = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    auto shown = std::make_shared<Waiter<bool>>();
    const ViewSignal committed(view, "load-changed",
                               G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, Waiter<bool>* waiter) {
                                   if (event == WEBKIT_LOAD_COMMITTED) waiter->set(true);
                               }),
                               shown.get());
    const ViewSignal failed(view, "load-failed",
                            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, Waiter<bool>* waiter) {
                                waiter->set(false);
                                return FALSE;
                            }),
                            shown.get());
    if (!tab->loadGonePage()) throw ToolError(WebViewRoom::refusal(WebViewRoom::kNoFreshPage));
    if (shownBefore) co_await shown->waitFor(deadline);
}

}  // namespace

std::chrono::milliseconds currentPageDeadline() { return deadline; }
void setPageDeadlineForTesting(std::chrono::milliseconds d) { deadline = d; }
void loseAnswersForTesting(std::function<void()> asked) { answersLost = std::move(asked); }

TabClosed::TabClosed() : ToolError("Der Tab wurde inzwischen geschlossen – in ihm geschieht nichts mehr.") {}

WebKitWebView* liveView(BrowserTab& tab) {
    WebKitWebView* view = tab.webView();
    if (!view) throw TabClosed();
    Workshop::host(view);
    return view;
}

std::string notAnswering(const BrowserTab* tab) {
    if (tab && tab->openDialog.get()) {
        const auto& dialog = *tab->openDialog.get();
        return std::string("Die Seite antwortet nicht: Sie zeigt einen Dialog (") + dialogName(dialog.kind) + " „" +
               TypedPasswords::redactedPrefix(dialog.text, dialogTextShown) +
               "“) und wartet, bis der Nutzer ihn schließt. Bis dahin läuft auf der Seite nichts.";
    }
    const auto seconds = (deadline.count() + 999) / 1000;
    return "Die Seite antwortet nicht (seit " + std::to_string(seconds) +
           " s) – sie ist blockiert, etwa durch eine Endlosschleife. Später erneut versuchen oder den Tab schließen.";
}

PageReplaced::PageReplaced(const std::string& address)
    : ToolError("Die Seite hat inzwischen gewechselt (jetzt: " + address +
                ") – mit look die neue Seite ansehen.") {}

std::string notFinished() {
    const auto seconds = (deadline.count() + 999) / 1000;
    return "Keine Antwort nach " + std::to_string(seconds) +
           " s – die Seite reagiert, ist damit aber nicht fertig geworden (etwa ein Promise, das nicht endet). "
           "Später erneut versuchen.";
}

Task<void> awaitPage(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, PageStart start) {
    if (tab && tab->webView() != view) throw TabClosed();
    if (tab && tab->pageGone()) {
        co_await loadAgain(tab, view);
        if (tab->webView() != view) throw TabClosed();
    }
    // A page held by its dialog runs nothing until the user answers it.
    if (tab && tab->openDialog.get()) throw ToolError(notAnswering(tab.get()));

    // Made here, before anything can end: the watch holds the view for the
    // whole wait, also when the tab drops it before this resumes.
    auto watch = std::make_shared<Watch>(view);
    std::function<void(std::function<void(Outcome)>)> begin = [&](std::function<void(Outcome)> resolve) {
        watch->resolve = resolve;
        watch->timer = startTimer(deadline, timedOut, watch);
        watch->probeTimer = startTimer(deadline / 2, probeDue, watch);
        if (tab) {
            BrowserTab* t = tab.get();
            watch->dialog = t->openDialog.observe([t, resolve] {
                if (t->openDialog.get()) resolve(Outcome::dialog);
            });
            watch->closed = t->webViewChanged().connect([resolve] { resolve(Outcome::closed); });
        }
        start(watch->cancellable, [resolve, lost = bool(answersLost)] {
            if (!lost) resolve(Outcome::answered);
        });
        if (auto asked = answersLost) asked();
    };
    const Outcome outcome = co_await awaitCallback<Outcome>(std::move(begin));
    if (watch->timer) g_source_remove(std::exchange(watch->timer, 0));
    if (watch->probeTimer) g_source_remove(std::exchange(watch->probeTimer, 0));
    watch->dialog.disconnect();
    watch->closed.disconnect();
    const bool stuck = outcome == Outcome::deadline && !(watch->probe && watch->probe->answered);
    if (tab && outcome != Outcome::closed) tab->pageStuck = stuck;
    if (outcome == Outcome::answered) co_return;
    g_cancellable_cancel(watch->cancellable);
    if (outcome == Outcome::replaced) throw PageReplaced(watch->committedAddress);
    if (outcome == Outcome::closed) throw TabClosed();
    if (outcome == Outcome::deadline && !stuck) throw ToolError(notFinished());
    throw ToolError(notAnswering(tab.get()));
}

Task<bool> pageAnswers(WebKitWebView* view, std::chrono::milliseconds within) {
    auto answer = std::make_shared<Waiter<bool>>();
    auto probe = std::make_shared<Probe>();
    probe->onAnswer = [answer] { answer->set(true); };
    GCancellable* cancellable = g_cancellable_new();
    ask(view, cancellable, probe);  // the question holds the view until it ends
    const auto answered = co_await answer->waitFor(within);
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    co_return answered.has_value();
}

std::shared_ptr<BrowserTab> tabOf(WebKitWebView* view) {
    for (const auto& tab : Browser::shared().tabs.get())
        if (tab->webView() == view) return tab;
    return nullptr;
}

std::int64_t scriptExpiry() { return g_get_real_time() / 1000 + deadline.count(); }

}  // namespace kv::Tools
