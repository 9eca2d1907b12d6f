// One tab of the window: its page state, the marks a helper sets while it
// works in it, and its web view, which exists only while the tab is awake.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/observed.h"
#include "base/uuid.h"
#include "core/load_failure.h"
#include "core/web_config.h"

namespace kv {

class Browser;
class Store;

// A reference-counted image; equal when it is the same object.
class Favicon {
public:
    Favicon() = default;
    explicit Favicon(GdkPixbuf* adopt) : pixbuf_(adopt, g_object_unref) {}
    GdkPixbuf* get() const { return pixbuf_.get(); }
    explicit operator bool() const { return bool(pixbuf_); }
    bool operator==(const Favicon& o) const { return pixbuf_ == o.pixbuf_; }

private:
    std::shared_ptr<GdkPixbuf> pixbuf_;
};

struct PagePoint {
    double x = 0, y = 0;
    bool operator==(const PagePoint&) const = default;
};

// The ways the user leaves the page a tab shows: address is a new address
// in the same tab, link one the page goes to by the user's click.
enum class Leaving { close, reload, reloadBypassingCache, back, forward, address, link, sleep };

// A page's alert, confirm or prompt, and its answer.
struct PageDialog {
    // leave: the page asks before it is left, while the user leaves it.
    enum class Kind { alert, confirm, prompt, leave };
    Kind kind = Kind::alert;
    Leaving leaving = Leaving::close;  // leave only: what the user is about to do
    std::string title;        // message text of the dialog
    std::string message;      // informative text (alert and confirm)
    std::string defaultText;  // prompt only
    // The page asked again right after its last dialog (a page that asks in
    // a loop): the dialog offers to stop the page's further dialogs.
    bool offersStop = false;
    WebKitWebView* view = nullptr;  // the page's, for placing the dialog
};
struct PageDialogAnswer {
    bool confirmed = false;
    std::string text;  // prompt only, when confirmed
    // The user stopped the page's further alerts, confirms and prompts.
    bool stopDialogs = false;
};
// The page dialog a tab shows while it waits for the user: until it is
// answered the page runs no script.
struct OpenPageDialog {
    PageDialog::Kind kind = PageDialog::Kind::alert;
    std::string text;  // the page's message, or the prompt's question
    // As the window shows it (PageDialog).
    std::string title;
    std::string defaultText;
    bool offersStop = false;
    bool operator==(const OpenPageDialog&) const = default;
};

class BrowserTab : public std::enable_shared_from_this<BrowserTab> {
public:
    static std::shared_ptr<BrowserTab> create(Uuid id = Uuid::random(), std::optional<std::string> url = {},
                                              std::string title = "", bool isPrivate = false,
                                              WebViewConfigurationPtr configuration = nullptr);
    ~BrowserTab();
    BrowserTab(const BrowserTab&) = delete;
    BrowserTab& operator=(const BrowserTab&) = delete;

    const Uuid id;
    Observed<std::string> title;
    // Absolute URL string: the engine's, or the normal form of the address
    // given until the engine names its own.
    Observed<std::optional<std::string>> url;
    Observed<bool> isLoading;
    Observed<double> progress;
    Observed<bool> canGoBack;
    Observed<bool> canGoForward;
    // The page shown is the program's error page for a load that failed;
    // kept while the tab sleeps.
    Observed<bool> showsErrorPage;
    Observed<Favicon> favicon;
    Observed<bool> pinned;
    const bool isPrivate;
    Observed<std::optional<Uuid>> agentSessionID;
    Observed<Date> lastActive;
    Observed<std::optional<PagePoint>> agentPointer;
    // Moves agentPointer to the point in an even glide of the given seconds,
    // eased in and out, instead of the pointer's spring. The window reads
    // glideSeconds() while it is told of the move; it is 0 otherwise.
    void glidePointer(PagePoint to, double seconds);
    double glideSeconds() const { return glideSeconds_; }
    Observed<std::int64_t> agentClicks;
    double shotScale = 1.0;
    // File URLs that the page's next file chooser receives without asking.
    std::optional<std::vector<std::string>> pendingUpload;
    // The page's alert, confirm or prompt while it waits for an answer.
    Observed<std::optional<OpenPageDialog>> openDialog;
    // Answers the open dialog as the user decided; nothing when none is open.
    // A dialog that goes with its page (the tab closes or sleeps, its page is
    // left or its process ends) is answered as dismissed, so that the engine
    // is not kept waiting.
    void answerDialog(const PageDialogAnswer& answer);
    // A dialog that comes this soon after the page's last one was answered
    // offers to stop the page's dialogs. Stopped ones are answered as
    // dismissed, unseen, until the tab shows another page.
    static constexpr int quickDialogSeconds = 3;
    bool dialogsStopped() const { return pageDialogs_.stopped; }
    // Set by the tools while the page has left a question unanswered past
    // its deadline: its web process is ended with the tab.
    bool pageStuck = false;

    // The tab id the model sees: the first six characters of the id, lower case.
    std::string shortId() const { return id.shortId(); }
    std::string displayTitle() const;
    // The title to show for a page of this title at this address: the title,
    // else a file's name, else the host, else "Neuer Tab".
    static std::string displayTitle(const std::string& title, const std::optional<std::string>& url);

    // The web view, or null while the tab sleeps. Owned by the tab; whoever
    // hosts it adds it to a container and must not destroy it.
    WebKitWebView* webView() const { return webView_; }
    // Creates the web view when there is none; with loadURL a new view loads
    // the tab's address. An existing view is returned as it is. Null when
    // the process is short of file handles for a new one (WebViewRoom):
    // the window model is told, the tab stays asleep.
    WebKitWebView* ensureWebView(bool loadURL);
    // Drops the web view: stops it, takes it out of whatever container holds
    // it and destroys it; a web process that does not answer is ended with
    // it. Address, title and icon stay.
    void sleep();
    // Loads nothing and keeps the address when the tab is refused its view.
    void load(const std::string& url);
    void reload();
    void goBack();
    void goForward();
    // Loads the address, or takes the step in the history, in a web process
    // of its own: the page shown now, stuck in a loop or held by its
    // dialogs, is ended with its process (or, when another tab's page runs
    // in that process, left to it in a view that is dropped, its history
    // going on in the tab's new view). False, with nothing done, while the
    // process is short of file handles for the new web process.
    bool loadAfresh(const std::string& url);
    enum class HistoryStep { back, forward, reload };
    bool stepAfresh(HistoryStep step);

    // The user leaves the page the way given (to the address given for
    // Leaving::address). A page that asks before it is left gets its
    // question, at most once per action, and the action goes on once the
    // page or the user agrees; "Bleiben" keeps the page as it is, with what
    // was typed into it and its address. A page that has not answered within
    // closeAnswerSeconds is left all the same, its web process ended. With
    // nothing to ask (the tab sleeps, its page is held or does not answer,
    // or has nothing to ask) the action goes on at once.
    void leaveAsking(Leaving how, const std::string& address = {});
    // The same for a close, which the caller does: false when there is
    // nothing to ask, and the caller closes the tab at once.
    bool askToClose();
    // The action itself, without asking; afresh ends the page's web process
    // first, for a page that did not answer.
    void leave(Leaving how, const std::string& address = {}, bool afresh = false);
    // The question under way is done or given up: nothing is left waiting.
    void endCloseRequest();
    // "Bleiben": the page stays, also when the engine closes it before it
    // has the answer.
    void stayOpen();
    // "Schlafen legen" from the tab's row: asks as leaveAsking does, and
    // asks the same also when the page holds text typed into it but would
    // not ask itself.
    void sleepAsking();
    // Whether the page holds text the user typed into one of its fields
    // (TypedText). False when it does not answer within closeAnswerSeconds.
    void holdsTypedText(std::function<void(bool)> answer);
    // Whether leaving the page now would lose what the user gave it: text
    // typed into a field, or a question the page would ask before it is
    // left (its beforeunload runs, and the question is answered "Bleiben"
    // without being shown). A page that does not answer loses nothing,
    // unless its own dialog holds it.
    void wouldLoseInput(std::function<void(bool)> answer);
    static constexpr int closeAnswerSeconds = 3;
    // The question a page that asks before it is left gets in the window.
    static constexpr const char* leaveQuestion =
        "Die Seite fragt, ob du sie wirklich verlassen möchtest. Was du dort eingegeben hast, geht dann womöglich "
        "verloren.";

    // Emitted after the tab got a new web view or lost its view.
    sigc::signal<void()>& webViewChanged() { return webViewChanged_; }
    // Ends the view's web process at once (a page stuck in a loop would
    // otherwise linger after the program has gone); it is not restarted.
    void endWebProcess();
    // Whether the view's web process ended and the page was not loaded again
    // (short of file handles, or crashing again at once): nothing in the
    // view answers until a page loads in it.
    bool pageGone() const { return pageGone_; }
    // Loads such a page again in a new web process. False, with nothing
    // done, while the process is short of file handles for it.
    bool loadGonePage();

    // Loads an address into a view, in its normal form (normalAddress): web
    // addresses as requests, local files of the kinds the engine shows as
    // files, other UTF-8 text files as text.
    static void open(const std::string& url, WebKitWebView* view);
    // How open() loads an address; for a text file, text receives its bytes.
    enum class LoadKind { request, file, text };
    static LoadKind loadKind(const std::string& url, std::string* text = nullptr);
    static constexpr std::uint64_t textSizeLimit = 20'000'000;

    // The window that holds the tab (new tabs of popups and links go there)
    // and the store that records its visits; both are set by the window.
    Browser* browser = nullptr;
    Store* store = nullptr;

    // Presents a page dialog and calls answer once the user has decided. The
    // window installs its dialog at launch; tests replace it.
    using DialogPresenter = std::function<void(const PageDialog&, std::function<void(PageDialogAnswer)>)>;
    static DialogPresenter& dialogPresenter();
    // Hands a URL of another scheme to the desktop; tests replace it.
    static std::function<void(const std::string&)>& openExternally();

    // Makes the page a tab shows in place of one that could not be loaded,
    // for the address asked for; the window installs its page at launch.
    // Without one the engine shows its own.
    using ErrorPageMaker = std::function<std::string(const std::string& url, const LoadFailure&)>;
    static ErrorPageMaker& errorPage();

    // Content-process crashes: at most one reload per tab within this time.
    static constexpr int crashReloadSeconds = 10;

private:
    BrowserTab(Uuid id, std::optional<std::string> url, std::string title, bool isPrivate,
               WebViewConfigurationPtr configuration);

    void connectView(WebKitWebView* view);
    // False when the process is short of file handles for the page's new
    // web process: the page stays held.
    bool leaveHeldPage();
    void updateFavicon();
    void syncHistoryFlags();
    Store& theStore() const;

    // Web view callbacks.
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, BrowserTab*);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError*, BrowserTab*);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, BrowserTab*);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, BrowserTab*);
    static void onClose(WebKitWebView*, BrowserTab*);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, BrowserTab*);
    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest*, BrowserTab*);
    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, BrowserTab*);
    static gboolean onTlsErrors(WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags, BrowserTab*);

    // The error page: answers a failed load, follows the steps of each load
    // (true while the load is the error page's) and shows the page.
    bool answerLoadFailure(WebKitWebView* view, const char* failingUri, const GError* error);
    bool followErrorPage(WebKitWebView* view, WebKitLoadEvent event);
    // A navigation the engine asks about; the next load to start is its own.
    void noteNavigation(WebKitNavigationAction* action);
    void showErrorPage(WebKitWebView* view, const std::string& url, const LoadFailure& failure);
    // Whether the view's answer to a load, which it cannot show, is refused
    // rather than downloaded; its load then fails to the error page.
    bool refuseErrorAnswer(WebKitResponsePolicyDecision* decision);

    WebKitWebView* webView_ = nullptr;
    WebViewConfigurationPtr pendingConfiguration_;
    std::optional<std::string> faviconHost_;
    bool loadFailed_ = false;
    struct FailedLoad {
        std::string askedUrl;              // the address the load under way was asked for
        std::string navigationUrl;         // the address of the navigation last allowed to start
        bool navigationSends = false;      // that navigation sends a form (POST and the like)
        bool askedSends = false;           // the load under way does
        std::string triedAgain;            // the address loaded once more after the network gave it up
        unsigned certificateProblems = 0;  // reported for it before it failed
        bool pending = false;              // the error page was asked for and has not started
        bool shown = false;                // the load under way is the error page
        bool endedWithProcess = false;     // the program ended the load under way with its web process
        bool errorAnswer = false;          // its answer was an error the view cannot show, refused
    } failedLoad_;
    // The address whose visit was recorded before its title arrived.
    std::optional<std::string> untitledVisit_;
    gint64 lastCrashReload_ = 0;
    double glideSeconds_ = 0;
    bool endingWebProcess_ = false;
    bool pageGone_ = false;
    bool askingToSleep_ = false;  // "Schlafen legen" waits for the page
    // An action of the user's that leaves the page, or the program's check
    // whether the page would ask (probed), waits for the page's answer or
    // the user's.
    struct LeaveRequest {
        Leaving how = Leaving::close;
        std::string address;                // Leaving::address
        std::function<void(bool)> probed;   // the check's answer: whether the page asks
        bool asked = false;      // the page asked its question
        guint deadline = 0;      // leaves the page when it does not answer
        bool asking = false;     // the engine is being asked; it agrees at once for a page with nothing to ask
        bool agreed = false;     // it did so
        bool settled = false;    // the user has answered; the engine has yet to hear it
        unsigned number = 0;     // which of the tab's requests
    };
    std::optional<LeaveRequest> leaveRequest_;
    unsigned leaveRequests_ = 0;
    // The navigation the engine asks about next was begun in the page by a
    // gesture (a click, a key): the engine's question before it is the user's.
    bool pageNavigation_ = false;
    // The dialogs of the page shown: the answer the open one waits for, when
    // the last one was answered (monotonic µs) and whether the user stopped them.
    std::function<void(PageDialogAnswer)> dialogAnswer_;
    struct PageDialogs {
        gint64 lastAnswered = 0;
        bool stopped = false;
    } pageDialogs_;
    // Starts a request and asks the engine to run the page's beforeunload;
    // false, with no request left, when the page agreed at once or cannot
    // be asked.
    bool askToLeave(Leaving how, const std::string& address, std::function<void(bool)> probed);
    // The page agreed, or did not answer in time.
    void agreeToLeave(bool afresh);
    // The user chose to leave: the action goes on once the engine has the answer.
    void goOnLeaving();
    // The engine's close that may still follow the user's answer is not
    // an agreement; the request ends once the page has answered.
    void settle();
    // Runs once the page has answered what it was sent before, if the
    // request under way then is still this one.
    void afterPageAnswered(std::function<void(BrowserTab&)> then);
    sigc::signal<void()> webViewChanged_;
};

}  // namespace kv
