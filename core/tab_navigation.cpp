// What a tab does when its web view reports or asks something: navigation
// start and end, policies, popups, page dialogs, file chooser, crashes.
#include <utility>

#include "base/task.h"
#include "base/text.h"
#include "base/url.h"
#include "core/browser.h"
#include "core/log.h"
#include "core/page_watch.h"
#include "core/schemes.h"
#include "core/store.h"
#include "core/tab.h"

namespace kv {
namespace {

std::optional<std::string> hostOf(const char* uri) {
    if (!uri) return std::nullopt;
    auto parts = parseUrl(uri);
    if (!parts || parts->host.empty()) return std::nullopt;
    return parts->host;
}

}  // namespace

BrowserTab::DialogPresenter& BrowserTab::dialogPresenter() {
    static DialogPresenter presenter;
    return presenter;
}

std::function<void(const std::string&)>& BrowserTab::openExternally() {
    static std::function<void(const std::string&)> open = [](const std::string& uri) {
        g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
    };
    return open;
}

void BrowserTab::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, BrowserTab* tab) {
    tab->syncHistoryFlags();
    // The error page is no visit and has no site icon.
    const bool errorPage = tab->followErrorPage(view, event);
    if (event == WEBKIT_LOAD_STARTED) {
        tab->pageNavigation_ = false;  // the page has been left
        tab->pageGone_ = false;
        tab->loadFailed_ = false;
        tab->untitledVisit_.reset();
        // Another host's page starts: its icon is no longer this page's.
        if (hostOf(webkit_web_view_get_uri(view)) != tab->faviconHost_ && tab->favicon.get())
            tab->favicon.set({});
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        // The page left takes the user's stop of its dialogs along.
        tab->pageDialogs_ = {};
        // The new page shows: its title, or none, never the page's before.
        const char* t = webkit_web_view_get_title(view);
        tab->title.set(t ? t : "");
    } else if (event == WEBKIT_LOAD_FINISHED) {
        // The engine also reports the end of a failed load; that is no visit.
        if (tab->loadFailed_ || errorPage) return;
        const char* uri = webkit_web_view_get_uri(view);
        if (!tab->isPrivate && uri) {
            const char* t = webkit_web_view_get_title(view);
            tab->theStore().addHistory(uri, t ? t : "");
            if (!t || !*t) tab->untitledVisit_ = uri;
        }
        tab->updateFavicon();
    }
}

gboolean BrowserTab::onLoadFailed(WebKitWebView* view, WebKitLoadEvent, char* uri, GError* error, BrowserTab* tab) {
    tab->loadFailed_ = true;
    tab->pageNavigation_ = false;
    return tab->answerLoadFailure(view, uri, error);
}

gboolean BrowserTab::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, BrowserTab* tab) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response))
            webkit_policy_decision_use(decision);
        else if (tab->refuseErrorAnswer(response))
            webkit_policy_decision_ignore(decision);
        else
            webkit_policy_decision_download(decision);
        return TRUE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool hasURL = uri && *uri;
    // Ctrl-click or middle click on a link: a normal tab in the background
    // right after this one, unless the link asks to be downloaded. (A plain
    // click on such a link the engine downloads by itself.)
    const bool inNewTab = (webkit_navigation_action_get_modifiers(action) & GDK_CONTROL_MASK) ||
                          webkit_navigation_action_get_mouse_button(action) == 2;
    if (inNewTab && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        hasURL) {
        if (PageWatch::takeDownloadClick(webkit_web_view_get_user_content_manager(view), uri)) {
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        if (tab->browser) tab->browser->newTab(std::string(uri), false, tab->shared_from_this(), false, nullptr);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // The engine refuses such a port without a word and shows an empty page.
    // (It does so for a frame inside the page before it asks.) The error page
    // starts while the engine still waits for the answer: going back or
    // forward to it then moves in the history as to any other failed page.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && hasURL && errorPage() && LoadFailure::blockedPort(uri)) {
        tab->showErrorPage(view, uri, LoadFailure{LoadFailure::Kind::blockedPort});
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    const char* scheme = hasURL ? g_uri_peek_scheme(uri) : nullptr;  // interned, lower case
    if (!scheme || Schemes::opensInView(scheme)) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            tab->noteNavigation(action);
            // The engine runs the page's beforeunload next, for every
            // navigation; the program's own loads are no gesture.
            tab->pageNavigation_ = webkit_navigation_action_is_user_gesture(action);
        }
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    openExternally()(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* BrowserTab::onCreate(WebKitWebView* view, WebKitNavigationAction*, BrowserTab* tab) {
    if (!tab->browser) return nullptr;
    bool select = !tab->agentSessionID.get();
    auto popup = tab->browser->newTab(std::nullopt, select, tab->shared_from_this(), tab->isPrivate,
                                      WebConfig::popup(view, tab->isPrivate));
    // A popup belongs to the same conversation as its opener, or to none.
    popup->agentSessionID.set(tab->agentSessionID.get());
    // The tab owns the view; the engine takes no reference of its own.
    return GTK_WIDGET(popup->ensureWebView(false));
}

void BrowserTab::onClose(WebKitWebView*, BrowserTab* tab) {
    if (!tab->browser) return;
    if (auto& request = tab->leaveRequest_) {
        // The engine agrees at once, while it is asked, for a page with
        // nothing to ask: the action goes on at once.
        if (request->asking) {
            request->agreed = true;
            return;
        }
        // The user is answering, or has answered: the engine's close after
        // the question is not the user's.
        if (request->asked) return;
        // The engine also closes a page that took more than a moment to
        // answer, and a busy machine makes that common: the page may still
        // be about to ask.
        tab->afterPageAnswered([](BrowserTab& t) {
            if (!t.leaveRequest_->asked) t.agreeToLeave(/*afresh=*/false);
        });
        return;
    }
    // The page closes its window. Closing sleeps the tab and destroys this
    // view: finish the signal first.
    auto weak = tab->weak_from_this();
    auto* browser = tab->browser;
    postToMain([weak, browser] {
        if (auto t = weak.lock(); t && t->browser == browser) browser->close(t);
    });
}

gboolean BrowserTab::onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, BrowserTab* tab) {
    PageDialog request;
    unsigned leaveNumber = 0;  // the user's action the question is about, none for a link
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT: request.kind = PageDialog::Kind::alert; break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM: request.kind = PageDialog::Kind::confirm; break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT: request.kind = PageDialog::Kind::prompt; break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            // The user leaves the page, or the program checks whether it
            // would ask: the page asks at most once per action.
            if (auto& leaving = tab->leaveRequest_; leaving && !leaving->asked) {
                // The user decides now: no deadline leaves the page under the question.
                leaving->asked = true;
                if (leaving->deadline) g_source_remove(std::exchange(leaving->deadline, 0u));
                if (auto probed = std::exchange(leaving->probed, nullptr)) {
                    // Only a check: nobody is asked, and the page stays.
                    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
                    tab->settle();
                    postToMain([probed] { probed(true); });
                    return TRUE;
                }
                request.kind = PageDialog::Kind::leave;
                request.leaving = leaving->how;
                leaveNumber = leaving->number;
                break;
            }
            // A navigation the user began in the page. One the program
            // starts (its own loads, a helper's tools) and a helper's click
            // in its tab go on at once: nobody would answer.
            if (std::exchange(tab->pageNavigation_, false) && !tab->agentSessionID.get()) {
                request.kind = PageDialog::Kind::leave;
                request.leaving = Leaving::link;
                break;
            }
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            return TRUE;
        default: webkit_script_dialog_confirm_set_confirmed(dialog, TRUE); return TRUE;
    }
    // The user stopped this page's dialogs: dismissed, unseen. A question
    // before the page is left is the user's own close, never stopped.
    if (request.kind != PageDialog::Kind::leave && tab->pageDialogs_.stopped) {
        if (request.kind == PageDialog::Kind::confirm) webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    }
    const char* message = webkit_script_dialog_get_message(dialog);
    // The page's own words are not shown: a page could make them say anything.
    if (request.kind == PageDialog::Kind::leave) message = leaveQuestion;
    if (request.kind == PageDialog::Kind::prompt) {
        request.title = message ? message : "";
        const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
        request.defaultText = text ? text : "";
    } else {
        // The engine does not tell which frame asked: the page's host only
        // while no frame of another host can have asked in its name.
        auto host = hostOf(webkit_web_view_get_uri(view));
        bool mayBeForeign = host && PageWatch::hadForeignFrame(webkit_web_view_get_user_content_manager(view), *host);
        request.title = host && !mayBeForeign ? *host : "Seite";
        request.message = message ? message : "";
    }
    const gint64 lastAnswered = tab->pageDialogs_.lastAnswered;
    request.offersStop = request.kind != PageDialog::Kind::leave && lastAnswered &&
                         g_get_monotonic_time() - lastAnswered < gint64(quickDialogSeconds) * G_USEC_PER_SEC;
    // An answer given at once is set before the engine goes on; a later one
    // closes the dialog that was kept for it.
    struct State {
        bool inSignal = true;
        bool answered = false;
    };
    auto state = std::make_shared<State>();
    auto kind = request.kind;
    auto answer = [dialog, kind, state, leaveNumber, weak = tab->weak_from_this()](PageDialogAnswer a) {
        if (state->answered) return;
        state->answered = true;
        auto t = weak.lock();
        if (t) {
            t->dialogAnswer_ = nullptr;  // never the function running here: answerDialog takes it out first
            t->openDialog.set(std::nullopt);
            if (kind != PageDialog::Kind::leave) {
                t->pageDialogs_.lastAnswered = g_get_monotonic_time();
                if (a.stopDialogs) t->pageDialogs_.stopped = true;
            }
        }
        if (kind == PageDialog::Kind::confirm || kind == PageDialog::Kind::leave)
            webkit_script_dialog_confirm_set_confirmed(dialog, a.confirmed);
        // The engine goes on with a link by itself; the user's other
        // actions go on here.
        if (leaveNumber && t && t->leaveRequest_ && t->leaveRequest_->number == leaveNumber) {
            if (a.confirmed) t->goOnLeaving();
            else t->stayOpen();  // "Bleiben"
        }
        if (kind == PageDialog::Kind::prompt && a.confirmed) webkit_script_dialog_prompt_set_text(dialog, a.text.c_str());
        if (state->inSignal) return;
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    };
    tab->dialogAnswer_ = answer;
    // While the dialog waits, the page runs no script: the tools name it.
    tab->openDialog.set(OpenPageDialog{kind, message ? message : "", request.title, request.defaultText, request.offersStop});
    request.view = view;
    // Without a window to ask in, the page gets the answer of a dismissed dialog.
    if (auto& presenter = dialogPresenter()) presenter(request, answer);
    else answer(PageDialogAnswer{});
    state->inSignal = false;
    if (!state->answered) webkit_script_dialog_ref(dialog);
    return TRUE;
}

void BrowserTab::answerDialog(const PageDialogAnswer& answer) {
    // Taken out first: answering clears the tab's copy.
    if (auto pending = std::exchange(dialogAnswer_, nullptr)) pending(answer);
}

gboolean BrowserTab::onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, BrowserTab* tab) {
    if (!tab->pendingUpload) return FALSE;  // the engine shows its file chooser
    auto uploads = std::exchange(tab->pendingUpload, std::nullopt);
    std::vector<std::string> paths;
    for (const auto& u : *uploads) {
        if (char* p = g_filename_from_uri(u.c_str(), nullptr, nullptr)) {
            paths.emplace_back(p);
            g_free(p);
        }
    }
    std::vector<const char*> argv;
    for (const auto& p : paths) argv.push_back(p.c_str());
    argv.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, argv.data());
    return TRUE;
}

void BrowserTab::onProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, BrowserTab* tab) {
    // The page that asked has gone: its dialog goes with it.
    tab->answerDialog({});
    // Ended on purpose (endWebProcess): not brought back.
    if (std::exchange(tab->endingWebProcess_, false)) return;
    // A page that crashes again at once is not reloaded in a loop.
    gint64 now = g_get_monotonic_time();
    if (tab->lastCrashReload_ && now - tab->lastCrashReload_ < gint64(crashReloadSeconds) * G_USEC_PER_SEC) {
        Log::write("Inhaltsprozess von Tab " + tab->shortId() + " erneut beendet; Seite nicht neu geladen");
        tab->pageGone_ = true;
        return;
    }
    tab->lastCrashReload_ = now;
    // Reload once the engine has finished with the old process.
    auto weak = tab->weak_from_this();
    postToMain([weak, view] {
        auto t = weak.lock();
        if (!t || t->webView() != view) return;
        // The handles are counted here, after the reloads of other tabs
        // whose processes ended with this one.
        t->pageGone_ = true;
        t->loadGonePage();
    });
}

}  // namespace kv
