// Leaving a page by the user's hand (closing its tab, reloading, another
// address, back and forward, sleeping) lets the page ask first: the engine
// runs the page's beforeunload handler as for a close, and a page that asks
// gets the window's question (see onScriptDialog). The engine's "close"
// signal is the page's agreement (see onClose); the action then goes on.
#include "base/task.h"
#include "core/browser.h"
#include "core/tab.h"
#include "core/web_config.h"

namespace kv {

bool BrowserTab::askToClose() { return askToLeave(Leaving::close, {}, nullptr); }

void BrowserTab::leaveAsking(Leaving how, const std::string& address) {
    if (!askToLeave(how, address, nullptr)) leave(how, address);
}

bool BrowserTab::askToLeave(Leaving how, const std::string& address, std::function<void(bool)> probed) {
    if (leaveRequest_ && !leaveRequest_->settled) {
        if (probed) {
            // The page or the user is deciding right now.
            probed(true);
            return true;
        }
        if (!leaveRequest_->asked && !leaveRequest_->probed) {
            // The page has yet to answer: the latest action goes on once it agrees.
            leaveRequest_->how = how;
            leaveRequest_->address = address;
            return true;
        }
        // The user is answering the question already. A close takes the
        // question along with the tab.
        if (leaveRequest_->asked && how != Leaving::close) return true;
    }
    endCloseRequest();
    WebKitWebView* view = webView_;
    // A page held by its dialog or its loop cannot answer; a sleeping tab,
    // or one whose page went with its process, has no page to ask.
    if (!view || !browser || pageGone_ || pageStuck || openDialog.get() ||
        !webkit_web_view_get_is_web_process_responsive(view)) {
        if (probed) probed(false);
        return false;
    }
    leaveRequest_.emplace();
    leaveRequest_->number = ++leaveRequests_;
    leaveRequest_->how = how;
    leaveRequest_->address = address;
    leaveRequest_->probed = std::move(probed);
    auto* weak = new std::weak_ptr<BrowserTab>(weak_from_this());
    leaveRequest_->deadline = g_timeout_add_full(
        G_PRIORITY_DEFAULT, closeAnswerSeconds * 1000,
        [](gpointer data) -> gboolean {
            auto tab = static_cast<std::weak_ptr<BrowserTab>*>(data)->lock();
            if (!tab || !tab->leaveRequest_) return G_SOURCE_REMOVE;
            tab->leaveRequest_->deadline = 0;
            // The page did not answer: it cannot keep the user by silence,
            // and a process stuck in its loop is ended as the page is left.
            tab->agreeToLeave(/*afresh=*/true);
            return G_SOURCE_REMOVE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<BrowserTab>*>(data); });
    leaveRequest_->asking = true;
    webkit_web_view_try_close(view);
    if (!leaveRequest_ || !leaveRequest_->agreed) {
        if (leaveRequest_) leaveRequest_->asking = false;
        return true;
    }
    // Nothing in the page could ask.
    auto answer = std::move(leaveRequest_->probed);
    endCloseRequest();
    if (answer) answer(false);
    return false;
}

void BrowserTab::agreeToLeave(bool afresh) {
    if (!leaveRequest_) return;
    auto request = std::move(*leaveRequest_);
    endCloseRequest();
    if (request.probed) {
        request.probed(false);
        return;
    }
    leave(request.how, request.address, afresh);
}

void BrowserTab::goOnLeaving() {
    if (!leaveRequest_) return;
    const auto how = leaveRequest_->how;
    const auto address = leaveRequest_->address;
    settle();
    // Once the engine has the answer: the page's own handlers do not get to
    // hold the tab any longer, and a close destroys the view that asked.
    postToMain([weak = weak_from_this(), browser = browser, how, address] {
        if (auto tab = weak.lock(); tab && tab->browser && tab->browser == browser) tab->leave(how, address);
    });
}

void BrowserTab::leave(Leaving how, const std::string& address, bool afresh) {
    switch (how) {
        case Leaving::close:
            if (!browser) return;
            pageStuck = pageStuck || afresh;  // its process ends with the tab
            browser->close(shared_from_this());
            return;
        case Leaving::reload:
            if (afresh) stepAfresh(HistoryStep::reload);
            else reload();
            return;
        case Leaving::reloadBypassingCache:
            if (afresh) stepAfresh(HistoryStep::reload);
            else if (webView_) webkit_web_view_reload_bypass_cache(webView_);
            else ensureWebView(true);  // a sleeping tab has no cache of its page to skip
            return;
        case Leaving::back:
            if (afresh) stepAfresh(HistoryStep::back);
            else goBack();
            return;
        case Leaving::forward:
            if (afresh) stepAfresh(HistoryStep::forward);
            else goForward();
            return;
        case Leaving::address:
            if (afresh) loadAfresh(address);
            else load(address);
            if (browser) browser->saveSession();
            return;
        case Leaving::sleep:
            // Not while it is shown or a helper works in it: that may have
            // changed while the page was asked.
            if (!browser || browser->selectedID.get() == id || agentSessionID.get()) return;
            pageStuck = pageStuck || afresh;
            sleep();
            return;
        case Leaving::link: return;  // the engine goes on by itself
    }
}

void BrowserTab::afterPageAnswered(std::function<void(BrowserTab&)> then) {
    // The page takes a script only after it has answered the engine, and a
    // question it asks reaches the window before the script's answer.
    struct Wait {
        std::weak_ptr<BrowserTab> tab;
        unsigned number;
        std::function<void(BrowserTab&)> then;
    };
    if (!webView_ || !leaveRequest_) return;
    webkit_web_view_evaluate_javascript(
        webView_, "0", -1, WebConfig::scriptWorld, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Wait> wait(static_cast<Wait*>(data));
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                g_object_unref(value);
            auto tab = wait->tab.lock();
            if (tab && tab->leaveRequest_ && tab->leaveRequest_->number == wait->number) wait->then(*tab);
        },
        new Wait{weak_from_this(), leaveRequest_->number, std::move(then)});
}

void BrowserTab::settle() {
    // The engine waits a moment more for the page's answer after the
    // question, then closes the page by itself: that close is not the
    // page's agreement. It has the answer once the page has answered a
    // script sent now.
    if (!leaveRequest_) return;
    leaveRequest_->settled = true;
    afterPageAnswered([](BrowserTab& tab) { tab.endCloseRequest(); });
}

void BrowserTab::stayOpen() { settle(); }

void BrowserTab::endCloseRequest() {
    if (!leaveRequest_) return;
    if (leaveRequest_->deadline) g_source_remove(leaveRequest_->deadline);
    auto probed = std::move(leaveRequest_->probed);
    leaveRequest_.reset();
    // A check given up (the tab sleeps or closes, the user acts) cannot
    // tell: the page may have something to lose.
    if (probed) postToMain([probed] { probed(true); });
}

}  // namespace kv
