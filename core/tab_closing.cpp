// A close of the user's that lets the page ask before it is left: the engine
// runs the page's beforeunload handler, and a page that asks gets the
// window's question (see onScriptDialog). The engine's "close" signal closes
// the tab once the page or the user agrees.
#include "core/browser.h"
#include "core/tab.h"
#include "core/web_config.h"

namespace kv {

bool BrowserTab::askToClose() {
    if (closeRequest_ && !closeRequest_->declined) return true;  // the page or the user is still deciding this close
    endCloseRequest();
    WebKitWebView* view = webView_;
    // A page held by its dialog or its loop cannot answer; a sleeping tab,
    // or one whose page went with its process, has no page to ask.
    if (!view || !browser || pageGone_ || pageStuck || openDialog.get() ||
        !webkit_web_view_get_is_web_process_responsive(view))
        return false;
    closeRequest_.emplace();
    closeRequest_->number = ++closeRequests_;
    auto* weak = new std::weak_ptr<BrowserTab>(weak_from_this());
    closeRequest_->deadline = g_timeout_add_full(
        G_PRIORITY_DEFAULT, closeAnswerSeconds * 1000,
        [](gpointer data) -> gboolean {
            auto tab = static_cast<std::weak_ptr<BrowserTab>*>(data)->lock();
            if (!tab || !tab->closeRequest_) return G_SOURCE_REMOVE;
            tab->closeRequest_->deadline = 0;
            // The page did not answer: it cannot keep its tab by silence,
            // and a process stuck in its loop is ended with it.
            tab->pageStuck = true;
            if (tab->browser) tab->browser->close(tab);
            return G_SOURCE_REMOVE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<BrowserTab>*>(data); });
    closeRequest_->asking = true;
    webkit_web_view_try_close(view);
    if (closeRequest_) closeRequest_->asking = false;
    return true;
}

void BrowserTab::afterPageAnswered(std::function<void(BrowserTab&)> then) {
    // The page takes a script only after it has answered the close, and a
    // question it asks reaches the window before the script's answer.
    struct Wait {
        std::weak_ptr<BrowserTab> tab;
        unsigned number;
        std::function<void(BrowserTab&)> then;
    };
    if (!webView_ || !closeRequest_) return;
    webkit_web_view_evaluate_javascript(
        webView_, "0", -1, WebConfig::scriptWorld, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Wait> wait(static_cast<Wait*>(data));
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                g_object_unref(value);
            auto tab = wait->tab.lock();
            if (tab && tab->closeRequest_ && tab->closeRequest_->number == wait->number) wait->then(*tab);
        },
        new Wait{weak_from_this(), closeRequest_->number, std::move(then)});
}

void BrowserTab::closeOncePageAnswered() {
    // The deadline of the close still holds for a page that answers neither.
    afterPageAnswered([](BrowserTab& tab) {
        // Asked meanwhile: the user decides. Answered otherwise: the close is over.
        if (!tab.closeRequest_->asked && tab.browser) tab.browser->close(tab.shared_from_this());
    });
}

void BrowserTab::stayOpen() {
    // The engine waits a moment more for the page's answer after the
    // question, then closes the page by itself: that close is not the
    // user's. It has the answer once the page has answered a script sent now.
    if (!closeRequest_) return;
    closeRequest_->declined = true;
    afterPageAnswered([](BrowserTab& tab) { tab.endCloseRequest(); });
}

void BrowserTab::endCloseRequest() {
    if (!closeRequest_) return;
    if (closeRequest_->deadline) g_source_remove(closeRequest_->deadline);
    closeRequest_.reset();
}

}  // namespace kv
