// A close of the user's that lets the page ask before it is left: the engine
// runs the page's beforeunload handler, and a page that asks gets the
// window's question (see onScriptDialog). The engine's "close" signal closes
// the tab once the page or the user agrees.
#include "core/browser.h"
#include "core/tab.h"

namespace kv {

bool BrowserTab::askToClose() {
    if (closeRequest_) return true;  // the page or the user is still deciding this close
    WebKitWebView* view = webView_;
    // A page held by its dialog or its loop cannot answer; a sleeping tab,
    // or one whose page went with its process, has no page to ask.
    if (!view || !browser || pageGone_ || pageStuck || openDialog.get() ||
        !webkit_web_view_get_is_web_process_responsive(view))
        return false;
    closeRequest_.emplace();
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

void BrowserTab::closeOncePageAnswered() {
    // The page takes a script only after it has answered the close, and a
    // question it asks reaches the window before the script's answer. The
    // deadline of the close still holds for a page that answers neither.
    auto* weak = new std::weak_ptr<BrowserTab>(weak_from_this());
    webkit_web_view_evaluate_javascript(
        webView_, "0", -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::weak_ptr<BrowserTab>> weak(static_cast<std::weak_ptr<BrowserTab>*>(data));
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                g_object_unref(value);
            auto tab = weak->lock();
            // Asked meanwhile: the user decides. Answered otherwise: the
            // close is over.
            if (!tab || !tab->closeRequest_ || tab->closeRequest_->asked || !tab->browser) return;
            tab->browser->close(tab);
        },
        weak);
}

void BrowserTab::endCloseRequest() {
    if (!closeRequest_) return;
    if (closeRequest_->deadline) g_source_remove(closeRequest_->deadline);
    closeRequest_.reset();
}

}  // namespace kv
