// The page a tab shows when its page could not be loaded: the program's own,
// in place of the engine's, for the address that was asked for.
#include <cstring>

#include "core/tab.h"

namespace kv {

BrowserTab::ErrorPageMaker& BrowserTab::errorPage() {
    static ErrorPageMaker maker;
    return maker;
}

gboolean BrowserTab::onTlsErrors(WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags problems, BrowserTab* tab) {
    // The load fails next; its page names what is wrong with the certificate.
    tab->failedLoad_.certificateProblems = problems;
    return FALSE;
}

void BrowserTab::noteNavigation(WebKitNavigationAction* action) {
    // A redirect goes on with the load that asked for the address before it.
    if (webkit_navigation_action_is_redirect(action)) return;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    failedLoad_.navigationUrl = uri ? uri : "";
    const char* method = webkit_uri_request_get_http_method(request);
    failedLoad_.navigationSends = method && g_ascii_strcasecmp(method, "GET") && g_ascii_strcasecmp(method, "HEAD");
}

bool BrowserTab::followErrorPage(WebKitWebView* view, WebKitLoadEvent event) {
    auto& f = failedLoad_;
    if (event == WEBKIT_LOAD_STARTED) {
        // The load that starts after the error page was asked for is the error page's.
        f.shown = std::exchange(f.pending, false);
        f.endedWithProcess = false;
        f.errorAnswer = false;
        const std::string navigation = std::exchange(f.navigationUrl, "");
        const bool sends = std::exchange(f.navigationSends, false);
        if (!f.shown) {
            f.askedSends = !navigation.empty() && sends;
            // The view still names the page before while one of its links or
            // scripts leads away; the navigation allowed last is the one starting.
            const char* uri = webkit_web_view_get_uri(view);
            f.askedUrl = !navigation.empty() ? navigation : uri ? uri : "";
            f.certificateProblems = 0;
        }
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        f.triedAgain.clear();
        if (!f.shown) showsErrorPage.set(false);  // a page of the site shows
    }
    return f.shown;
}

bool BrowserTab::answerLoadFailure(WebKitWebView* view, const char* failingUri, const GError* error) {
    auto& f = failedLoad_;
    // The network layer gave the connection up by itself: under load, the
    // engine's early connection to the host, refused for its certificate,
    // takes the page's request down with it before the request was sent.
    // A load that sends no form is asked for once more, which then fails
    // for what is really wrong.
    if (LoadFailure::endedByNetwork(error) && !f.shown && !f.pending && !f.endedWithProcess && !f.askedSends &&
        !f.askedUrl.empty() && f.triedAgain != f.askedUrl) {
        f.triedAgain = f.askedUrl;
        open(f.askedUrl, view);
        return true;
    }
    if (!errorPage()) return false;  // the engine's own page
    // Nothing in place of the error page itself, nor of a load the program
    // ended with its web process (to load another address, say).
    if (f.shown || f.pending || f.endedWithProcess) return true;
    // An answer the tab refused (see refuseErrorAnswer) ends the load as a
    // policy's change would.
    auto failure = f.errorAnswer ? std::optional(LoadFailure{LoadFailure::Kind::other})
                                 : LoadFailure::of(error, f.certificateProblems);
    if (!failure) return true;
    // The address asked for, not the last one it was redirected to.
    showErrorPage(view, !f.askedUrl.empty() ? f.askedUrl : (failingUri ? failingUri : ""), *failure);
    return true;
}

void BrowserTab::showErrorPage(WebKitWebView* view, const std::string& url, const LoadFailure& failure) {
    failedLoad_.pending = true;
    // Before the address changes, so that whoever follows it never sees the
    // failed address as a page of the site (with a lock for https).
    showsErrorPage.set(true);
    // The engine has just gone back to the address of the page before; the
    // tab stays at the one asked for.
    this->url.set(url);
    const std::string html = errorPage()(url, failure);
    // Loaded for the address asked for: the tab keeps it, going back and
    // forth passes it, and reloading asks for it anew. Its document has the
    // address too where a document can have it (a web address, a file): the
    // engine never starts a page whose document would be at about:config.
    const char* scheme = g_uri_peek_scheme(url.c_str());  // interned, lower case
    const bool documentAddress = scheme && (!std::strcmp(scheme, "http") || !std::strcmp(scheme, "https") ||
                                            !std::strcmp(scheme, "file"));
    webkit_web_view_load_alternate_html(view, html.c_str(), url.c_str(), documentAddress ? url.c_str() : nullptr);
}

bool BrowserTab::refuseErrorAnswer(WebKitResponsePolicyDecision* decision) {
    // The answer of an error the view cannot show is no file to keep: a
    // proxy that reaches no server answers the https tunnel so, with nothing
    // in it. The load fails and the tab shows what became of the address.
    if (!errorPage() || !webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
    if (webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(decision)) < 400) return false;
    failedLoad_.errorAnswer = true;
    return true;
}

}  // namespace kv
