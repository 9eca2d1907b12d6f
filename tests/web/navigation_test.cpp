/*
 * Drives real tabs against a local HTTP server and checks how they handle private stores, popups,
 * link clicks, foreign schemes, script dialogs, file choosers, ended web processes and downloads.
 * A test registers its pages, loads them in a tab, triggers the behaviour with a script or a
 * synthetic click, and reads the outcome from the tab list, the tab's fields, the server's
 * recorded requests or the log. Some tests replace static hooks of BrowserTab to stand in for the
 * window or the desktop; such a hook serves all tabs at once, so it has to be set before the page
 * that needs it acts.
 */
#include <algorithm>

#include "core/log.h"
#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

// A page whose whole area is one link.
std::string linkPage(const std::string& href) {
    // The href goes in unescaped, and the download test relies on that: its argument closes the
    // attribute early and adds a download attribute. As the link fills the viewport, a click at
    // 100, 100 hits it whatever the layout.
    return "<style>a{display:block;width:100vw;height:100vh}</style><a href=\"" + href + "\">los</a>";
}

std::string cookiesOf(const HttpServer& server, const std::string& path) {
    auto requests = server.requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
        if (it->path == path) return it->header("cookie");
    return "<none>";
}

}  // namespace

class NavigationTest : public WebTest {};

TEST_F(NavigationTest, PrivateTabsShareOneStoreApartFromNormalTabs) {
    server.handle("/set", [](const HttpRequest& r) {
        HttpResponse res;
        // The query becomes the cookie, so loading /set?privat=1 stores privat=1 in whichever
        // store the tab uses.
        res.headers.push_back({"Set-Cookie", r.query + "; Path=/"});
        return res;
    });
    server.serve("/get", "ok");
    // The second argument selects the new tab, the fourth makes it private.
    auto private1 = browser->newTab(std::nullopt, true, nullptr, true, nullptr);
    auto private2 = browser->newTab(std::nullopt, false, nullptr, true, nullptr);
    auto normal = browser->newTab(std::nullopt, false, nullptr, false, nullptr);

    ASSERT_TRUE(loadAndWait(*private1, server.url("/set?privat=1")));
    ASSERT_TRUE(loadAndWait(*private2, server.url("/get")));
    EXPECT_EQ(cookiesOf(server, "/get"), "privat=1");
    ASSERT_TRUE(loadAndWait(*normal, server.url("/get")));
    // Other tests of this program may have left cookies for 127.0.0.1 in the normal store.
    EXPECT_EQ(cookiesOf(server, "/get").find("privat"), std::string::npos);
    ASSERT_TRUE(loadAndWait(*normal, server.url("/set?normal=1")));
    ASSERT_TRUE(loadAndWait(*private2, server.url("/get?2")));
    // The cookie that the normal tab has just set must not show up here, so the separation is
    // checked in both directions.
    EXPECT_EQ(cookiesOf(server, "/get"), "privat=1");

    // The private store outlives its tabs for the rest of the run.
    browser->close(private1);
    browser->close(private2);
    auto private3 = browser->newTab(std::nullopt, false, nullptr, true, nullptr);
    ASSERT_TRUE(loadAndWait(*private3, server.url("/get?3")));
    EXPECT_EQ(cookiesOf(server, "/get"), "privat=1");

    // Private pages are never visits.
    for (const auto& e : store->history.get()) EXPECT_EQ(e.url.find("privat"), std::string::npos) << e.url;
    EXPECT_EQ(store->history->size(), 2u);  // the normal tab's two pages
}

TEST_F(NavigationTest, PagePopupsBecomeTabsBehindTheirOpener) {
    server.serve("/opener", "<title>Öffner</title>");
    server.serve("/popup", "<title>Popup</title>");
    auto first = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    auto opener = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    // The tabs now stand as first, opener, last at indexes 0, 1 and 2. A popup placed right behind
    // its opener therefore takes index 2 and moves last to 3.
    auto last = browser->newTab(std::nullopt, false, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*opener, server.url("/opener")));
    // Permits window.open without a user action. The setting is off by default, and nothing is
    // clicked in this test.
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(opener->webView()), TRUE);

    // Ending the script with true gives it a plain value as its result, instead of the window
    // object that window.open returns.
    eval(opener->webView(), "window.open('/popup'); true");
    ASSERT_TRUE(waitUntil([&] { return browser->tabs->size() == 4; }));
    auto popup = browser->tabs.get()[2];
    EXPECT_EQ(browser->selectedID.get(), popup->id);
    EXPECT_FALSE(popup->isPrivate);
    ASSERT_TRUE(waitUntil([&] { return popup->title.get() == "Popup"; }));
    EXPECT_EQ(popup->url.get(), server.url("/popup"));
    // A tab that merely loaded the same address would have no opener. This holds only if the
    // page's own new window became the tab.
    EXPECT_EQ(eval(popup->webView(), "window.opener !== null"), "true");

    // The page closes its window: the tab goes.
    eval(popup->webView(), "window.close(); true");
    ASSERT_TRUE(waitUntil([&] { return browser->tabs->size() == 3; }));

    // In a tab a helper works in, the popup stays in the background and
    // belongs to the same conversation.
    auto helper = Uuid::random();
    opener->agentSessionID.set(helper);
    // With the selection on a third tab, the check below can tell a popup that stays in the
    // background from one that takes the selection.
    browser->select(first);
    eval(opener->webView(), "window.open('/popup'); true");
    ASSERT_TRUE(waitUntil([&] { return browser->tabs->size() == 4; }));
    // The first popup is gone, so the new one again takes index 2, between opener and last.
    auto background = browser->tabs.get()[2];
    EXPECT_EQ(browser->selectedID.get(), first->id);
    EXPECT_EQ(background->agentSessionID.get(), helper);
    EXPECT_EQ(browser->tabs.get()[3], last);
}

TEST_F(NavigationTest, PrivatePopupStaysPrivate) {
    server.serve("/opener", "o");
    server.handle("/popup", [](const HttpRequest&) {
        HttpResponse r;
        // This cookie lands in the store the popup uses. The opener's later request to /get shows
        // whether that is its own store.
        r.headers.push_back({"Set-Cookie", "popup=1; Path=/"});
        return r;
    });
    server.serve("/get", "ok");
    auto opener = browser->newTab(std::nullopt, true, nullptr, true, nullptr);
    ASSERT_TRUE(loadAndWait(*opener, server.url("/opener")));
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(opener->webView()), TRUE);
    eval(opener->webView(), "window.open('/popup'); true");
    ASSERT_TRUE(waitUntil([&] { return browser->tabs->size() == 2; }));
    auto popup = browser->tabs.get()[1];
    EXPECT_TRUE(popup->isPrivate);
    // The request count is checked together with isLoading, because isLoading can also be false
    // before the load has begun.
    ASSERT_TRUE(waitUntil([&] { return server.count("/popup") == 1 && !popup->isLoading.get(); }));
    ASSERT_TRUE(loadAndWait(*opener, server.url("/get")));
    EXPECT_NE(cookiesOf(server, "/get").find("popup=1"), std::string::npos);  // the opener's store
    EXPECT_TRUE(store->history->empty());
}

TEST_F(NavigationTest, CtrlClickAndMiddleClickOpenANormalBackgroundTab) {
    server.serve("/links", linkPage("/ziel"));
    server.serve("/ziel", "<title>Ziel</title>");
    struct Way {
        const char* what;
        guint modifiers;
        guint button;
    } ways[] = {{"Strg+Klick", GDK_CONTROL_MASK, 1}, {"Mittelklick", 0, 2}};
    for (const auto& way : ways) {
        // Each round starts from an empty list, so that index 1 and the count of 3 hold for both
        // ways of clicking.
        browser->tabs.set({});
        auto tab = browser->newTab(std::nullopt, true, nullptr, true, nullptr);
        // The source tab is private and belongs to a helper, so the checks below show that the new
        // tab takes over neither. A popup opened by window.open does inherit both.
        tab->agentSessionID.set(Uuid::random());
        auto after = browser->newTab(std::nullopt, false, nullptr, false, nullptr);
        ASSERT_TRUE(loadAndWait(*tab, server.url("/links")));
        hostOffscreen(tab->webView());

        click(tab->webView(), 100, 100, way.modifiers, way.button);
        ASSERT_TRUE(waitUntil([&] { return browser->tabs->size() == 3; })) << way.what;
        auto opened = browser->tabs.get()[1];
        // Before the click, index 1 held the tab after, so a different tab there means the new one
        // was put directly behind its source.
        EXPECT_NE(opened, after) << way.what;
        EXPECT_FALSE(opened->isPrivate) << way.what;
        EXPECT_FALSE(opened->agentSessionID.get()) << way.what;
        EXPECT_EQ(browser->selectedID.get(), tab->id) << way.what;
        ASSERT_NE(opened->webView(), nullptr);  // loads at once in the background
        ASSERT_TRUE(waitUntil([&] { return opened->title.get() == "Ziel"; })) << way.what;
        EXPECT_EQ(tab->url.get(), server.url("/links")) << way.what;

        // A plain click navigates the tab itself.
        click(tab->webView(), 100, 100);
        ASSERT_TRUE(waitUntil([&] { return tab->url.get() == server.url("/ziel"); })) << way.what;
        EXPECT_EQ(browser->tabs->size(), 3u) << way.what;
    }
}

TEST_F(NavigationTest, OtherSchemesGoToTheDesktop) {
    std::vector<std::string> handedOver;
    auto saved = BrowserTab::openExternally();
    // The hook is a replaceable static function. The original is saved first and put back at the
    // end, because this replacement writes to a local vector.
    BrowserTab::openExternally() = [&](const std::string& u) { handedOver.push_back(u); };
    server.serve("/mail", linkPage("mailto:jemand@example.com"));
    server.serve("/gross", linkPage("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/ziel"));
    server.serve("/ziel", "<title>Ziel</title>");
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/mail")));
    eval(tab->webView(), "document.querySelector('a').click(); true");
    ASSERT_TRUE(waitUntil([&] { return !handedOver.empty(); }));
    EXPECT_EQ(handedOver, std::vector<std::string>{"mailto:jemand@example.com"});
    EXPECT_EQ(tab->url.get(), server.url("/mail"));

    ASSERT_TRUE(loadAndWait(*tab, server.url("/gross")));
    eval(tab->webView(), "document.querySelector('a').click(); true");
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Ziel"; }));
    EXPECT_EQ(handedOver.size(), 1u);
    BrowserTab::openExternally() = saved;
}

TEST_F(NavigationTest, PageDialogsAreAnswered) {
    std::vector<PageDialog> shown;
    PageDialogAnswer next;
    // Answers within the call, so the page's blocked script resumes and eval can return. As next
    // is captured by reference, its value at the moment of the dialog decides the answer.
    BrowserTab::dialogPresenter() = [&](const PageDialog& d, std::function<void(PageDialogAnswer)> answer) {
        shown.push_back(d);
        answer(next);
    };
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, fileURL("lokal.html", "<p>lokal</p>")));
    eval(tab->webView(), "alert('Hallo'); true");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, PageDialog::Kind::alert);
    // A page loaded from a file has no host to name, so the title falls back to a general word.
    EXPECT_EQ(shown[0].title, "Seite");
    EXPECT_EQ(shown[0].message, "Hallo");

    server.serve("/seite", "x");
    ASSERT_TRUE(loadAndWait(*tab, server.url("/seite")));
    // The first member accepts or dismisses the dialog, the second carries the text typed into a
    // prompt.
    next = {true, ""};
    EXPECT_EQ(eval(tab->webView(), "confirm('Sicher?')"), "true");
    EXPECT_EQ(shown.back().title, "127.0.0.1");
    EXPECT_EQ(shown.back().message, "Sicher?");
    next = {false, ""};
    EXPECT_EQ(eval(tab->webView(), "confirm('Sicher?')"), "false");

    // A dismissed prompt has to give null even when the answer carries text. An accepted one with
    // empty text gives an empty string, as the next case shows.
    next = {false, "ignoriert"};
    EXPECT_EQ(eval(tab->webView(), "prompt('Name?', 'Vorgabe')"), "null");
    EXPECT_EQ(shown.back().kind, PageDialog::Kind::prompt);
    // For a prompt the title holds the page's question, where alert and confirm show the host.
    EXPECT_EQ(shown.back().title, "Name?");
    EXPECT_EQ(shown.back().defaultText, "Vorgabe");
    next = {true, ""};
    // Results come back in JSON form, so an empty string appears as two quotation marks and stays
    // distinct from null.
    EXPECT_EQ(eval(tab->webView(), "prompt('Name?')"), "\"\"");
    next = {true, "Jana"};
    EXPECT_EQ(eval(tab->webView(), "prompt('Name?')"), "\"Jana\"");
}

TEST_F(NavigationTest, WithoutAWindowToAskInDialogsAreDismissed) {
    // With no presenter the tab has to answer by itself, since a script stands still until its
    // dialog is answered. That confirm runs after alert below shows that the script went on.
    BrowserTab::dialogPresenter() = nullptr;
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, fileURL("lokal.html", "<p>lokal</p>")));
    EXPECT_EQ(eval(tab->webView(), "alert('Hallo'); confirm('Sicher?')"), "false");
    EXPECT_EQ(eval(tab->webView(), "prompt('Name?', 'Vorgabe')"), "null");
}

TEST_F(NavigationTest, PendingUploadAnswersTheNextFileChooserOnly) {
    auto upload = fileURL("hochladen.txt", "inhalt");
    // The title is how the page reports back: it becomes the number of files and the first name,
    // for example 1:hochladen.txt. The input fills the viewport so that the click is sure to hit
    // it.
    server.serve("/form",
                 "<style>input{display:block;width:100vw;height:100vh}</style>"
                 "<input type=file onchange=\"document.title = this.files.length + ':' + this.files[0].name\">");
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/form")));
    hostOffscreen(tab->webView());
    int engineChoosers = 0;
    // Handlers run in the order they were connected, and one that returns TRUE ends the emission.
    // This one, connected last, counts only the requests that the tab left unanswered, and cancels
    // them so that no real chooser opens.
    g_signal_connect(tab->webView(), "run-file-chooser",
                     G_CALLBACK(+[](WebKitWebView*, WebKitFileChooserRequest* r, int* count) {
                         ++*count;
                         webkit_file_chooser_request_cancel(r);
                         return TRUE;
                     }),
                     &engineChoosers);

    tab->pendingUpload = std::vector<std::string>{upload};
    click(tab->webView(), 100, 100);
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "1:hochladen.txt"; }));
    // The first chooser uses up the pending files. The second click therefore finds none and goes
    // on to the handler above.
    EXPECT_FALSE(tab->pendingUpload);
    EXPECT_EQ(engineChoosers, 0);

    click(tab->webView(), 100, 100);
    ASSERT_TRUE(waitUntil([&] { return engineChoosers == 1; }));
}

TEST_F(NavigationTest, CrashedPageReloadsOncePerTenSeconds) {
    server.serve("/seite", "<title>S</title>");
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/seite")));
    int finished = 0;
    // Connected after the first load has finished, so the counter sees only later loads. The unary
    // plus turns the lambda into the plain function pointer that G_CALLBACK needs.
    g_signal_connect(tab->webView(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, int* n) {
                         if (e == WEBKIT_LOAD_FINISHED) ++*n;
                     }),
                     &finished);
    // A marker in the page's global scope. It would survive only if the same document were still
    // there, so its absence after the crash proves a real reload.
    eval(tab->webView(), "window.vorher = 1");
    webkit_web_view_terminate_web_process(tab->webView());
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    EXPECT_EQ(eval(tab->webView(), "typeof window.vorher"), "\"undefined\"");  // a fresh page

    // The second crash follows within ten seconds of the first and must end in a log entry, not a
    // reload. The old content is kept so that only text added after this point is examined.
    auto logBefore = readFile(logPath());
    webkit_web_view_terminate_web_process(tab->webView());
    // The crash is reported when the engine notices it, which takes longer on a busy machine.
    ASSERT_TRUE(waitUntil([&] { return readFile(logPath()).size() > logBefore.size(); }));
    // Leaves time for an unwanted reload to finish before the counter is read.
    pump(std::chrono::milliseconds(700));
    EXPECT_EQ(finished, 1);
    auto log = readFile(logPath()).substr(logBefore.size());
    EXPECT_NE(log.find("Tab " + tab->shortId()), std::string::npos) << log;
    // Counting newlines checks that the crash left exactly one line in the log.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(browser->tabs->size(), 1u);
}

TEST_F(NavigationTest, AWebProcessEndedOnPurposeIsNotBroughtBack) {
    server.serve("/seite", "<title>S</title>");
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/seite")));
    int started = 0;
    bool ended = false;
    // Counts starts and not finished loads, so that even a reload that gets no further would be
    // noticed.
    g_signal_connect(tab->webView(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, int* n) {
                         if (e == WEBKIT_LOAD_STARTED) ++*n;
                     }),
                     &started);
    // The test waits for this signal, so that the process is known to be gone before the missing
    // reload is judged.
    g_signal_connect(tab->webView(), "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, bool* e) { *e = true; }), &ended);
    // Ends the process through the tab, so the tab knows it was intended. The crash test goes
    // straight to the view, and there the tab does reload the page.
    tab->endWebProcess();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    pump(std::chrono::milliseconds(700));
    EXPECT_EQ(started, 0);
}

TEST_F(NavigationTest, APageThatAsksAgainAtOnceMayHaveItsDialogsStoppedUntilItIsLeft) {
    std::vector<PageDialog> shown;
    PageDialogAnswer next;
    BrowserTab::dialogPresenter() = [&](const PageDialog& d, std::function<void(PageDialogAnswer)> answer) {
        shown.push_back(d);
        answer(next);
    };
    server.serve("/seite", "<title>S</title>");
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    // The dialog with which the user stops the page's dialogs, and what it answers.
    struct Case {
        // Wrapping the call in String() makes the undefined of alert, the boolean of confirm and
        // the text of prompt all come back as JSON strings that can be compared.
        const char* script;
        // The third member asks to stop the page's further dialogs. The first two still answer the
        // dialog that is open, so a user can accept it and stop the rest in one step.
        PageDialogAnswer given;
        const char* answered;
    } cases[] = {
        {"String(alert('Zwei'))", {true, "", true}, "\"undefined\""},
        {"String(confirm('Zwei'))", {true, "", true}, "\"true\""},
        {"String(prompt('Zwei', 'Vorgabe'))", {true, "Jana", true}, "\"Jana\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // Loaded anew, the page has its dialogs again.
        ASSERT_TRUE(loadAndWait(*tab, server.url("/seite")));
        EXPECT_FALSE(tab->dialogsStopped());
        shown.clear();
        // The first dialog has nothing to stop; one right after it offers it.
        next = {};
        // This dialog only sets the scene: the next one follows it at once, and that is what makes
        // the tab offer the stop.
        eval(tab->webView(), "alert('Eins'); true");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_FALSE(shown[0].offersStop);
        next = c.given;
        EXPECT_EQ(eval(tab->webView(), c.script), c.answered);  // the user's own answer
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_TRUE(shown[1].offersStop);
        EXPECT_TRUE(tab->dialogsStopped());

        // Further ones answer as dismissed, unseen.
        next = {true, "Nie", false};
        // The presenter would accept and return Nie, so these values can only come from the tab
        // itself: false for confirm and null for prompt. The first null is the undefined of alert,
        // which JSON writes as null inside an array.
        EXPECT_EQ(eval(tab->webView(), "JSON.stringify([alert('Drei'), confirm('Vier'), prompt('Fünf', 'x')])"),
                  "\"[null,false,null]\"");
        EXPECT_EQ(shown.size(), 2u);
        EXPECT_FALSE(tab->openDialog.get());
    }
    // Loading the same address again is enough to lift the stop. The offer starts over too: the
    // first dialog of the new page does not carry it, although dialogs came shortly before on the
    // old one.
    ASSERT_TRUE(loadAndWait(*tab, server.url("/seite")));
    shown.clear();
    next = {true, "", false};
    EXPECT_EQ(eval(tab->webView(), "confirm('Wieder')"), "true");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].offersStop);
}

TEST_F(NavigationTest, ADialogGoesWithItsPageAndTheEngineHasItsAnswer) {
    // The user never answers here.
    std::vector<std::function<void(PageDialogAnswer)>> waiting;
    BrowserTab::dialogPresenter() = [&](const PageDialog&, std::function<void(PageDialogAnswer)> answer) {
        // The callback is kept without being called, so the dialog stays open and the page goes on
        // waiting.
        waiting.push_back(std::move(answer));
    };
    server.serve("/opener", "<title>Öffner</title>");
    server.serve("/popup", "<title>Popup</title>");
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);

    // The tab is closed while its page waits for the answer: its popup,
    // whose page runs in the same process, goes on.
    ASSERT_TRUE(loadAndWait(*tab, server.url("/opener")));
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(tab->webView()), TRUE);
    eval(tab->webView(), "window.open('/popup'); true");
    ASSERT_TRUE(waitUntil([&] { return browser->tabs->size() == 2; }));
    auto popup = browser->tabs.get()[1];
    ASSERT_TRUE(waitUntil([&] { return popup->title.get() == "Popup" && !popup->isLoading.get(); }));
    // Does not use eval, which waits for the script's result: that cannot come while the alert is
    // open.
    webkit_web_view_evaluate_javascript(tab->webView(), "alert('Noch da?')", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    ASSERT_TRUE(waitUntil([&] { return tab->openDialog.get().has_value(); }));
    browser->close(tab);
    EXPECT_FALSE(tab->openDialog.get());
    // Opener and popup share one web process, which the open alert blocks. The popup can answer
    // only because closing the tab also gave the engine an answer to that alert.
    EXPECT_EQ(eval(popup->webView(), "document.title"), "\"Popup\"");
}

TEST_F(NavigationTest, UnshowableResponsesAndDownloadLinksBecomeDownloads) {
    server.serve("/d", linkPage("/notiz.txt\" download=\"notiz.txt"));
    server.serve("/notiz.txt", "hallo", "text/plain");
    server.serve("/archiv", "PK", "application/x-kv-unbekannt");
    std::vector<std::string> started;
    // Records the address of each download and cancels it at once, since the test needs no file.
    sigc::connection connection = WebConfig::downloadStarted().connect([&](WebKitDownload* d) {
        started.push_back(webkit_uri_request_get_uri(webkit_download_get_request(d)));
        webkit_download_cancel(d);
    });
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*tab, server.url("/d")));
    hostOffscreen(tab->webView());
    // Whatever the click, a link with a download attribute is downloaded.
    struct Way {
        const char* what;
        guint modifiers;
        guint button;
    } ways[] = {{"Klick", 0, 1}, {"Strg+Klick", GDK_CONTROL_MASK, 1}, {"Mittelklick", 0, 2},
                {"Umschalt+Klick", GDK_SHIFT_MASK, 1}};
    for (const auto& way : ways) {
        // Emptied for each way of clicking, so that a size of 1 means one download from this very
        // click.
        started.clear();
        click(tab->webView(), 100, 100, way.modifiers, way.button);
        ASSERT_TRUE(waitUntil([&] { return started.size() == 1; })) << way.what;
        EXPECT_EQ(started[0], server.url("/notiz.txt")) << way.what;
        // On a link without the download attribute, Ctrl+click and middle click open a background
        // tab. Here the attribute takes precedence and the tab list stays as it was.
        EXPECT_EQ(browser->tabs->size(), 1u) << way.what;
        EXPECT_EQ(tab->url.get(), server.url("/d")) << way.what;
    }

    started.clear();
    // Started without loadAndWait, because this navigation turns into a download and not into a
    // page that finishes loading.
    tab->load(server.url("/archiv"));
    ASSERT_TRUE(waitUntil([&] { return started.size() == 1; }));
    EXPECT_EQ(started[0], server.url("/archiv"));
    // The tab must leave its loading state even though no new page came, or it would seem to load
    // forever.
    ASSERT_TRUE(waitUntil([&] { return !tab->isLoading.get(); }));
    EXPECT_EQ(tab->url.get(), server.url("/d"));  // the page stays
    EXPECT_EQ(browser->tabs->size(), 1u);
    // The signal belongs to WebConfig and not to this test, so the handler, which writes to a
    // local vector, has to be detached.
    connection.disconnect();
}

TEST_F(NavigationTest, ADialogNamesThePageOnlyWhileNoFrameOfAnotherHostCouldHaveAsked) {
    std::vector<PageDialog> shown;
    BrowserTab::dialogPresenter() = [&](const PageDialog& d, std::function<void(PageDialogAnswer)> answer) {
        shown.push_back(d);
        answer({});
    };
    HttpServer other("127.0.0.2");
    const std::string speaks = "<script>alert('Hier spricht der Rahmen')</script>";
    server.serve("/rahmen", speaks);
    other.serve("/rahmen", speaks);
    server.serve("/eigen", "<iframe src='/rahmen'></iframe>");
    server.serve("/fremd", "<iframe src='" + other.url("/rahmen") + "'></iframe>");
    auto tab = browser->newTab(std::nullopt, true, nullptr, false, nullptr);

    // A frame of the page's own host speaks for the page.
    ASSERT_TRUE(loadAndWait(*tab, server.url("/eigen")));
    // The indexes run on through the test: own frame 1, page 2, foreign frame 3, page 4, the own
    // frame again 5, and the second tab 6.
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0].title, "127.0.0.1");
    EXPECT_EQ(shown[0].message, "Hier spricht der Rahmen");
    eval(tab->webView(), "alert('Seite'); true");
    EXPECT_EQ(shown.back().title, "127.0.0.1");

    // A frame of another host never does; since the engine does not tell
    // who asked, neither does the page any more.
    ASSERT_TRUE(loadAndWait(*tab, server.url("/fremd")));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 3; }));
    EXPECT_EQ(shown[2].title, "Seite");
    EXPECT_EQ(shown[2].message, "Hier spricht der Rahmen");
    eval(tab->webView(), "alert('Seite'); true");
    EXPECT_EQ(shown.back().title, "Seite");
    // Going back to a page without foreign frames does not bring the name back. Once this tab has
    // held a frame of another host, its dialogs keep the general title.
    ASSERT_TRUE(loadAndWait(*tab, server.url("/eigen")));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 5; }));
    EXPECT_EQ(shown[4].title, "Seite");

    // A page of another tab is not affected.
    auto second = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    ASSERT_TRUE(loadAndWait(*second, server.url("/eigen")));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 6; }));
    EXPECT_EQ(shown[5].title, "127.0.0.1");
}
