#include "core/tab.h"

#include "base/address_forms.h"
#include "base/url.h"
#include "core/adblock.h"
#include "core/browser.h"
#include "core/favicon_fetch.h"
#include "core/spare_web_view.h"
#include "core/store.h"
#include "core/web_process_share.h"
#include "core/web_view_room.h"

namespace kv {
namespace {

// The site icon: the first icon link in document order, else /favicon.ico of
// the page's origin. Runs in the program's own script world.
constexpr const char* faviconScript =
    "(() => { const l = document.querySelector('link[rel~=\"icon\"][sizes=\"32x32\"], "
    "link[rel~=\"icon\"], link[rel=\"apple-touch-icon\"]'); "
    "return l ? l.href : location.origin + '/favicon.ico'; })()";

std::optional<std::string> hostOf(const char* uri) {
    if (!uri) return std::nullopt;
    auto parts = parseUrl(uri);
    if (!parts || parts->host.empty()) return std::nullopt;
    return parts->host;
}

}  // namespace

std::shared_ptr<BrowserTab> BrowserTab::create(Uuid id, std::optional<std::string> url, std::string title,
                                               bool isPrivate, WebViewConfigurationPtr configuration) {
    std::shared_ptr<BrowserTab> tab(
        new BrowserTab(id, std::move(url), std::move(title), isPrivate, configuration));
    // A popup's tab gets its view at once, so the engine can load the popup's request into it.
    if (configuration) tab->ensureWebView(false);
    return tab;
}

BrowserTab::BrowserTab(Uuid id, std::optional<std::string> url, std::string title, bool isPrivate,
                       WebViewConfigurationPtr configuration)
    : id(id), isPrivate(isPrivate), pendingConfiguration_(std::move(configuration)) {
    if (url) url = normalAddress(*url);
    this->url.set(std::move(url));
    this->title.set(std::move(title));
    progress.set(0);
    lastActive.set(Date::now());
}

BrowserTab::~BrowserTab() {
    webViewChanged_.clear();  // nobody may wake a tab that is going away
    sleep();
}

Store& BrowserTab::theStore() const { return store ? *store : Store::shared(); }

std::string BrowserTab::displayTitle() const { return displayTitle(title.get(), url.get()); }

std::string BrowserTab::displayTitle(const std::string& title, const std::optional<std::string>& url) {
    if (!title.empty()) return title;
    if (const auto& u = url) {
        if (auto parts = parseUrl(*u)) {
            if (parts->scheme == "file") {
                auto path = parts->path;
                while (path.size() > 1 && path.back() == '/') path.pop_back();
                auto slash = path.rfind('/');
                std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
                if (char* decoded = g_uri_unescape_string(last.c_str(), nullptr)) {
                    last = decoded;
                    g_free(decoded);
                }
                if (!last.empty()) return last;
            } else if (!parts->host.empty()) {
                return parts->host;
            }
        }
    }
    return "Neuer Tab";
}

WebKitWebView* BrowserTab::ensureWebView(bool loadURL) {
    if (webView_) return webView_;
    // Short of file handles, starting a web process would end the program.
    // A popup's view runs in its opener's process.
    if (!pendingConfiguration_ && !WebViewRoom::enough()) {
        if (browser) browser->refuseTab();
        else WebViewRoom::logRefusal();
        return nullptr;
    }
    auto config = std::exchange(pendingConfiguration_, nullptr);
    // A normal tab takes the view made ahead, whose web process already runs.
    WebKitWebView* view = !config && !isPrivate ? SpareWebView::take() : nullptr;
    if (!view) {
        if (!config) config = WebConfig::make(isPrivate);
        view = config->createView();
        g_object_ref_sink(view);
    }
    // Also the view made ahead gets the ad-blocking setting of this tab's
    // store before its first page.
    Adblock::applyTo(webkit_web_view_get_user_content_manager(view), theStore());
    // The colour beyond the page's edges is not set: the engine has none. Its
    // background colour is the page's own base colour, and the window's dark
    // colour there would draw plain pages as black text on near-black.
    webView_ = view;
    connectView(view);
    webViewChanged_.emit();
    if (loadURL && url.get()) open(*url.get(), view);
    return view;
}

void BrowserTab::connectView(WebKitWebView* view) {
    auto notify = [](const char* property, GCallback cb) { return std::make_pair(property, cb); };
    for (auto [signal, cb] : {
             notify("notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, BrowserTab* tab) {
                 // Also an empty title: the page shown has none (the engine
                 // empties it as the next page commits).
                 const char* t = webkit_web_view_get_title(v);
                 tab->title.set(t ? t : "");
                 if (!t || !*t) return;
                 // The title often arrives just after the load finished: complete its visit.
                 const char* uri = webkit_web_view_get_uri(v);
                 if (tab->untitledVisit_ && uri && *tab->untitledVisit_ == uri) {
                     tab->untitledVisit_.reset();
                     auto& store = tab->theStore();
                     if (!store.history->empty() && sameAddress(store.history->front().url, uri))
                         store.addHistory(uri, t);
                 }
             })),
             notify("notify::uri", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, BrowserTab* tab) {
                 // A first load that fails or is cancelled before it commits
                 // falls back to the empty document's address, "": the tab
                 // keeps the address it was asked to show.
                 if (const char* u = webkit_web_view_get_uri(v); u && *u) tab->url.set(std::string(u));
                 tab->syncHistoryFlags();
             })),
             notify("notify::is-loading", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, BrowserTab* tab) {
                 tab->isLoading.set(webkit_web_view_is_loading(v));
             })),
             notify("notify::estimated-load-progress", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, BrowserTab* tab) {
                 tab->progress.set(webkit_web_view_get_estimated_load_progress(v));
             })),
             notify("load-changed", G_CALLBACK(onLoadChanged)),
             notify("load-failed", G_CALLBACK(onLoadFailed)),
             notify("load-failed-with-tls-errors", G_CALLBACK(onTlsErrors)),
             notify("decide-policy", G_CALLBACK(onDecidePolicy)),
             notify("create", G_CALLBACK(onCreate)),
             notify("close", G_CALLBACK(onClose)),
             notify("script-dialog", G_CALLBACK(onScriptDialog)),
             notify("run-file-chooser", G_CALLBACK(onFileChooser)),
             notify("web-process-terminated", G_CALLBACK(onProcessTerminated)),
             // A page's print request is ignored: the engine's own print
             // dialog would run modally on the main thread, and no page may
             // open a window of the program or hold it.
             notify("print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, BrowserTab*) -> gboolean {
                 return TRUE;
             })),
         })
        g_signal_connect(view, signal, cb, this);
    g_signal_connect(webkit_web_view_get_back_forward_list(view), "changed",
                     G_CALLBACK(+[](WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, BrowserTab* tab) {
                         tab->syncHistoryFlags();
                     }),
                     this);
}

void BrowserTab::syncHistoryFlags() {
    if (!webView_) return;
    canGoBack.set(webkit_web_view_can_go_back(webView_));
    canGoForward.set(webkit_web_view_can_go_forward(webView_));
}

void BrowserTab::sleep() {
    if (!webView_) return;
    endCloseRequest();  // there is no page left to ask
    pageNavigation_ = false;
    auto* view = std::exchange(webView_, nullptr);
    g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_signal_handlers_disconnect_matched(webkit_web_view_get_back_forward_list(view), G_SIGNAL_MATCH_DATA, 0, 0,
                                         nullptr, nullptr, this);
    // A dialog of the page goes with it, dismissed: the engine waits for
    // no answer from a view that is gone.
    answerDialog({});
    webkit_web_view_stop_loading(view);
    // A process stuck in a page's loop would otherwise linger until its own
    // watchdog ends it, long after the tab; one that a popup's page shares
    // stays for that page.
    if ((pageStuck || !webkit_web_view_get_is_web_process_responsive(view)) && !WebProcessShare::shared(view))
        webkit_web_view_terminate_web_process(view);
    pageStuck = false;
    if (auto* parent = gtk_widget_get_parent(GTK_WIDGET(view))) gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view));
    // Destroying the view ends its page and its web process.
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
    untitledVisit_.reset();
    pageGone_ = false;
    loadFailed_ = false;
    failedLoad_ = {};
    isLoading.set(false);
    pageDialogs_ = {};
    webViewChanged_.emit();
}

void BrowserTab::glidePointer(PagePoint to, double seconds) {
    glideSeconds_ = seconds;
    agentPointer.set(to);
    glideSeconds_ = 0;
}

void BrowserTab::endWebProcess() {
    if (!webView_) return;
    endingWebProcess_ = true;
    failedLoad_.endedWithProcess = true;
    webkit_web_view_terminate_web_process(webView_);
}

bool BrowserTab::loadGonePage() {
    if (!webView_ || !pageGone_) return true;
    // The reload starts a new web process: short of handles, that would end
    // the program. The tab keeps its address; a later load brings it back.
    if (!WebViewRoom::enough()) {
        WebViewRoom::logRefusal("Seite nicht neu geladen");
        return false;
    }
    pageGone_ = false;
    webkit_web_view_reload(webView_);
    return true;
}

bool BrowserTab::leaveHeldPage() {
    if (!webView_) return true;
    // Either way the engine starts a web process: short of handles, that
    // would end the program. The held page stays as it is.
    if (!WebViewRoom::enough()) {
        WebViewRoom::logRefusal("Seite nicht in neuem Prozess geladen");
        return false;
    }
    pageStuck = false;
    if (!WebProcessShare::shared(webView_)) {
        // A page gone with its process has none left to end: the engine
        // would not report the end the tab then waits for.
        if (!pageGone_) endWebProcess();
        // The page that asked is gone with its process.
        answerDialog({});
        return true;
    }
    // Another tab's page needs the process: a new view of its own, which
    // takes the history along.
    WebKitWebViewSessionState* history = webkit_web_view_get_session_state(webView_);
    sleep();
    if (auto* view = ensureWebView(false)) webkit_web_view_restore_session_state(view, history);
    webkit_web_view_session_state_unref(history);
    return true;
}

bool BrowserTab::loadAfresh(const std::string& address) {
    if (!leaveHeldPage()) return false;
    load(address);
    return true;
}

bool BrowserTab::stepAfresh(HistoryStep step) {
    if (!webView_) return true;
    const bool sameView = !WebProcessShare::shared(webView_);
    if (!leaveHeldPage()) return false;
    if (!webView_) return true;  // refused a new view: the tab sleeps
    // An ended process starts anew for the step, to the page in the view's
    // history that it leads to. A new view has loaded nothing it could
    // reload: it goes to the page its history shows.
    if (sameView && step == HistoryStep::reload) {
        webkit_web_view_reload(webView_);
        return true;
    }
    auto* list = webkit_web_view_get_back_forward_list(webView_);
    auto* item = step == HistoryStep::back      ? webkit_back_forward_list_get_back_item(list)
                 : step == HistoryStep::forward ? webkit_back_forward_list_get_forward_item(list)
                                                : webkit_back_forward_list_get_current_item(list);
    if (item) webkit_web_view_go_to_back_forward_list_item(webView_, item);
    else if (step == HistoryStep::reload && url.get()) open(*url.get(), webView_);
    return true;
}

void BrowserTab::load(const std::string& address) {
    // The view comes first: the new address wakes the page area, which would
    // otherwise start a load of its own that this one cancels at once.
    auto* view = ensureWebView(false);
    if (!view) return;  // refused: the tab stays as it was
    url.set(normalAddress(address));
    open(address, view);
}

void BrowserTab::reload() {
    if (webView_) webkit_web_view_reload(webView_);
    else ensureWebView(true);
}

void BrowserTab::goBack() {
    if (webView_) webkit_web_view_go_back(webView_);
}

void BrowserTab::goForward() {
    if (webView_) webkit_web_view_go_forward(webView_);
}

void BrowserTab::updateFavicon() {
    if (!webView_) return;
    auto host = hostOf(webkit_web_view_get_uri(webView_));
    if (!host || host == faviconHost_) return;
    faviconHost_ = host;
    struct Request {
        std::weak_ptr<BrowserTab> tab;
        std::string host;
    };
    webkit_web_view_evaluate_javascript(
        webView_, faviconScript, -1, WebConfig::scriptWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (!value) return;
            std::string href;
            if (jsc_value_is_string(value)) {
                char* s = jsc_value_to_string(value);
                href = s;
                g_free(s);
            }
            g_object_unref(value);
            if (href.empty() || !parseUrl(href)) return;
            FaviconFetch::start(href, [weak = request->tab, host = request->host](Favicon icon) {
                if (!icon) return;
                auto tab = weak.lock();
                if (!tab) return;
                // An icon that arrives after the tab left its host is not this page's.
                const auto& address = tab->url.get();
                if (!address || hostOf(address->c_str()) != host) return;
                tab->favicon.set(std::move(icon));
            });
        },
        new Request{weak_from_this(), *host});
}

}  // namespace kv
