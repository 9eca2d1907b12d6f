// Pages that would hold the helper, or the program, where they are: a print
// request, a script stuck in a loop, a storm of dialogs. Nothing opens a
// window, a navigation away from such a page or a step in its history
// really shows the page asked for, and a popup's page that shares the web
// process survives what is done to its opener.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/browser.h"
#include "core/tab.h"
#include "page_fixture.h"
#include "support/wait.h"
#include "tools/page_deadline.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::PageTest;
using test::waitUntil;

class StuckPageTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        pages.serve("/schwer", "<!doctype html><meta charset=utf-8><title>Schwer</title><p>Ein Absatz.</p>");
        pages.serve("/weiter", "<!doctype html><meta charset=utf-8><title>Weiter</title><p>Angekommen.</p>");
        pages.serve("/popup", "<!doctype html><meta charset=utf-8><title>Popup</title>");
        tab = open("/schwer", Where::workshop);
    }
    void TearDown() override {
        Tools::setPageDeadlineForTesting(Tools::pageDeadline);
        PageTest::TearDown();
    }
    Json run(const std::string& name, Json args = Json::object()) { return call(name, std::move(args), session); }
    // Loads the address in the tab and waits until its page has come.
    bool visit(const std::string& url) {
        tab->load(url);
        return waitUntil([&] { return tab->url.get() == url && !tab->isLoading.get() && !tab->title->empty(); });
    }
    // The popup the tab's page opens, once its page has loaded.
    Browser::TabPtr openPopup() {
        webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(tab->webView()),
                                                                      TRUE);
        const auto tabs = browser().tabs.get();
        pageRuns(tab, "window.open('/popup');");
        if (!waitUntil([&] { return browser().tabs->size() == tabs.size() + 1; })) return nullptr;
        Browser::TabPtr popup;
        for (const auto& t : browser().tabs.get())
            if (std::find(tabs.begin(), tabs.end(), t) == tabs.end()) popup = t;
        if (!popup || !waitUntil([&] { return popup->title.get() == "Popup" && !popup->isLoading.get(); })) return nullptr;
        return popup;
    }
    static int visibleWindows() {
        int n = 0;
        GList* all = gtk_window_list_toplevels();
        for (GList* w = all; w; w = w->next) n += gtk_widget_get_visible(GTK_WIDGET(w->data)) ? 1 : 0;
        g_list_free(all);
        return n;
    }

    Browser::TabPtr tab;
};

TEST_F(StuckPageTest, APrintRequestOpensNoWindowAndHoldsNothing) {
    const int windows = visibleWindows();
    pageRuns(tab, "for (let i = 0; i < 20; ++i) window.print(); document.title = 'Gedruckt';");
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Gedruckt"; }));
    EXPECT_EQ(visibleWindows(), windows);
    EXPECT_FALSE(failed(run("look")));
    EXPECT_FALSE(tab->pageStuck);
}

TEST_F(StuckPageTest, NavigatingAwayFromAStuckPageLoadsTheNewOneInAFreshProcess) {
    holdDialogs();
    struct Case {
        const char* what;
        const char* script;
        bool dialog;
    } cases[] = {
        {"a loop", "for (;;) {}", false},
        {"a storm of alerts", "for (;;) alert('Noch einer');", true},
        {"a storm of confirms", "while (true) confirm('Wirklich?');", true},
    };
    int visit = 0;
    for (const auto& c : cases) {
        const std::string from = pages.url("/schwer?" + std::to_string(++visit));
        tab->load(from);
        ASSERT_TRUE(waitUntil([&] { return tab->url.get() == from && !tab->isLoading.get(); })) << c.what;
        pageRuns(tab, c.script);
        if (c.dialog) {
            ASSERT_TRUE(waitUntil([&] { return tab->openDialog.get().has_value(); })) << c.what;
        }

        const std::string to = pages.url("/weiter?" + std::to_string(visit));
        auto r = run("navigate", {{"url", to}});
        EXPECT_FALSE(failed(r)) << c.what << ": " << text(r);
        EXPECT_EQ(text(r), "Geladen") << c.what;
        EXPECT_EQ(tab->url.get(), to) << c.what;
        EXPECT_EQ(tab->title.get(), "Weiter") << c.what;
        EXPECT_FALSE(tab->openDialog.get()) << c.what;
        // The new page answers, and the way back is kept.
        auto look = run("look");
        EXPECT_FALSE(failed(look)) << c.what << ": " << text(look);
        EXPECT_TRUE(tab->canGoBack.get()) << c.what;
    }
}

TEST_F(StuckPageTest, APopupsPageOutlivesWhatIsDoneToItsOpener) {
    auto popup = openPopup();
    ASSERT_TRUE(popup);
    // State that a reload after a crash would lose.
    evaluate(popup, "window.zustand = 42");

    // A helper's promise that never settles makes the opener slow, not stuck.
    Tools::setPageDeadlineForTesting(2s);
    auto r = run("run_js", {{"code", "await new Promise(() => {});"}});
    EXPECT_TRUE(failed(r));
    EXPECT_FALSE(tab->pageStuck);
    // Even a page found stuck leaves the process that the popup's page runs in.
    tab->pageStuck = true;
    EXPECT_EQ(text(run("tab_close")), "Geschlossen.");
    EXPECT_EQ(evaluate(popup, "window.zustand"), "42");
    EXPECT_EQ(popup->title.get(), "Popup");
}

TEST_F(StuckPageTest, AStepInTheHistoryOfAStuckPageIsTakenInAFreshProcess) {
    holdDialogs();
    struct Holder {
        const char* what;
        const char* script;
        bool dialog;
    } holders[] = {
        {"a loop", "for (;;) {}", false},
        {"a storm of alerts", "for (;;) alert('Noch einer');", true},
    };
    int visits = 0;
    for (const auto& holder : holders) {
        for (const std::string action : {"back", "forward", "reload"}) {
            SCOPED_TRACE(std::string(holder.what) + ", " + action);
            const std::string first = pages.url("/schwer?" + std::to_string(++visits));
            const std::string second = pages.url("/weiter?" + std::to_string(visits));
            ASSERT_TRUE(visit(first));
            ASSERT_TRUE(visit(second));
            if (action == "forward") {
                tab->goBack();
                ASSERT_TRUE(waitUntil([&] { return tab->url.get() == first && !tab->isLoading.get(); }));
            }
            // The page the step leaves, marked: the page the tab shows
            // afterwards is a page loaded anew.
            evaluate(tab, "document.title = 'Vorher'");
            ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Vorher"; }));
            pageRuns(tab, holder.script);
            if (holder.dialog) {
                ASSERT_TRUE(waitUntil([&] { return tab->openDialog.get().has_value(); }));
            }

            const bool back = action == "back";
            auto r = run("history", {{"action", action}, {"look", false}});
            EXPECT_FALSE(failed(r)) << text(r);
            EXPECT_EQ(text(r), "Erledigt – Jetzt: " + std::string(back ? "Schwer" : "Weiter") + " – " +
                                   (back ? first : second));
            EXPECT_FALSE(tab->openDialog.get());
            // The page answers, and the history is kept.
            auto look = run("look");
            EXPECT_FALSE(failed(look)) << text(look);
            auto js = run("run_js", {{"code", "return location.href;"}});
            EXPECT_EQ(text(js), back ? first : second);
            EXPECT_TRUE(back ? tab->canGoForward.get() : tab->canGoBack.get());
        }
    }
}

TEST_F(StuckPageTest, AStuckPageWhoseProcessAPopupSharesLeavesForANewViewAndThePopupGoesOn) {
    const std::string before = pages.url("/schwer?vorher");
    const std::string stuck = pages.url("/weiter?haengt");
    const std::string after = pages.url("/weiter?danach");
    struct Way {
        const char* tool;
        Json args;
        std::string answer;
        bool historyAhead;  // the way forward is kept; else the way back
    } ways[] = {
        {"navigate", {{"url", after}, {"look", false}}, "Geladen – Jetzt: Weiter – " + after, false},
        {"history", {{"action", "back"}, {"look", false}}, "Erledigt – Jetzt: Schwer – " + before, true},
        {"history", {{"look", false}}, "Erledigt – Jetzt: Weiter – " + stuck, false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.args.dump());
        ASSERT_TRUE(visit(before));
        ASSERT_TRUE(visit(stuck));
        auto popup = openPopup();
        ASSERT_TRUE(popup);
        // State that a reload after a crash would lose.
        evaluate(popup, "window.zustand = 42");
        WebKitWebView* old = tab->webView();
        g_object_set_data(G_OBJECT(old), "test-alt", GINT_TO_POINTER(1));
        // Busy for far longer than the program's question waits: the page
        // counts as stuck, and the popup's page waits behind it meanwhile.
        pageRuns(tab, "const end = Date.now() + 6000; while (Date.now() < end) {}");

        auto r = run(way.tool, way.args);
        EXPECT_EQ(text(r), way.answer);
        // The tab has a view of its own now, whose page answers and keeps
        // the tab's history; the popup's page goes on where it was.
        EXPECT_TRUE(tab->webView() && !g_object_get_data(G_OBJECT(tab->webView()), "test-alt"));
        auto look = run("look");
        EXPECT_FALSE(failed(look)) << text(look);
        EXPECT_TRUE(way.historyAhead ? tab->canGoForward.get() : tab->canGoBack.get());
        EXPECT_EQ(evaluate(popup, "window.zustand"), "42");
        EXPECT_EQ(popup->title.get(), "Popup");
        browser().close(popup);
    }
}

}  // namespace
}  // namespace kv
