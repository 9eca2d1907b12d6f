#include "tools/page_deadline.h"

#include "base/text.h"
#include "core/browser.h"
#include "core/tab.h"
#include "tools/workshop.h"

namespace kv::Tools {
namespace {

std::chrono::milliseconds deadline = pageDeadline;

constexpr std::size_t dialogTextShown = 200;

enum class Outcome { answered, deadline, dialog, closed, replaced };

const char* dialogName(PageDialog::Kind kind) {
    switch (kind) {
        case PageDialog::Kind::confirm: return "Rückfrage";
        case PageDialog::Kind::prompt: return "Eingabe";
        case PageDialog::Kind::alert: break;
    }
    return "Hinweis";
}

// What one wait watches. The timer keeps it alive on its own, so that it
// never outlives what it points to.
struct Watch {
    GCancellable* cancellable = g_cancellable_new();
    guint timer = 0;
    sigc::connection dialog, closed;
    WebKitWebView* view = nullptr;
    gulong committed = 0;
    std::function<void(Outcome)> resolve;
    ~Watch() {
        // The tool holds the view until its call ends, beyond this wait.
        if (committed) g_signal_handler_disconnect(view, committed);
        g_object_unref(cancellable);
    }
};

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Watch*>(data)->resolve(Outcome::replaced);
}

gboolean timedOut(gpointer data) {
    auto& watch = *static_cast<std::shared_ptr<Watch>*>(data);
    watch->timer = 0;
    watch->resolve(Outcome::deadline);
    return G_SOURCE_REMOVE;
}

}  // namespace

std::chrono::milliseconds currentPageDeadline() { return deadline; }
void setPageDeadlineForTesting(std::chrono::milliseconds d) { deadline = d; }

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
               graphemePrefix(dialog.text, dialogTextShown) +
               "“) und wartet, bis der Nutzer ihn schließt. Bis dahin läuft auf der Seite nichts.";
    }
    const auto seconds = (deadline.count() + 999) / 1000;
    return "Die Seite antwortet nicht (seit " + std::to_string(seconds) +
           " s) – sie ist blockiert, etwa durch eine Endlosschleife. Später erneut versuchen oder den Tab schließen.";
}

Task<void> awaitPage(std::shared_ptr<BrowserTab> tab, WebKitWebView* view, PageStart start, OnNewPage onNewPage) {
    if (tab && tab->webView() != view) throw TabClosed();
    // A page held by its dialog runs nothing until the user answers it.
    if (tab && tab->openDialog.get()) throw ToolError(notAnswering(tab.get()));

    auto watch = std::make_shared<Watch>();
    std::function<void(std::function<void(Outcome)>)> begin = [&](std::function<void(Outcome)> resolve) {
        watch->resolve = resolve;
        watch->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(deadline.count()), timedOut,
                                          new std::shared_ptr<Watch>(watch),
                                          [](gpointer p) { delete static_cast<std::shared_ptr<Watch>*>(p); });
        if (tab) {
            BrowserTab* t = tab.get();
            watch->dialog = t->openDialog.observe([t, resolve] {
                if (t->openDialog.get()) resolve(Outcome::dialog);
            });
            watch->closed = t->webViewChanged().connect([resolve] { resolve(Outcome::closed); });
        }
        if (onNewPage == OnNewPage::endWithoutAnswer) {
            watch->view = view;
            watch->committed = g_signal_connect(view, "load-changed", G_CALLBACK(loadChanged), watch.get());
        }
        start(watch->cancellable, [resolve] { resolve(Outcome::answered); });
    };
    const Outcome outcome = co_await awaitCallback<Outcome>(std::move(begin));
    if (watch->timer) g_source_remove(watch->timer);
    watch->dialog.disconnect();
    watch->closed.disconnect();
    if (tab && outcome != Outcome::closed) tab->pageStuck = outcome == Outcome::deadline;
    if (outcome == Outcome::answered) co_return;
    g_cancellable_cancel(watch->cancellable);
    if (outcome == Outcome::replaced) co_return;
    if (outcome == Outcome::closed) throw TabClosed();
    throw ToolError(notAnswering(tab.get()));
}

std::shared_ptr<BrowserTab> tabOf(WebKitWebView* view) {
    for (const auto& tab : Browser::shared().tabs.get())
        if (tab->webView() == view) return tab;
    return nullptr;
}

std::int64_t scriptExpiry() { return g_get_real_time() / 1000 + deadline.count(); }

}  // namespace kv::Tools
