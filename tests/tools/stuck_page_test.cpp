// Pages that would hold the helper, or the program, where they are: a print
// request, a script stuck in a loop, a storm of dialogs. Nothing opens a
// window, a navigation away from such a page really loads the new one, and
// a popup's page that shares the web process survives what is done to its
// opener.
#include <gtest/gtest.h>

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
        if (c.dialog) ASSERT_TRUE(waitUntil([&] { return tab->openDialog.get().has_value(); })) << c.what;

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
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(tab->webView()), TRUE);
    const auto tabs = browser().tabs->size();
    pageRuns(tab, "window.open('/popup');");
    ASSERT_TRUE(waitUntil([&] { return browser().tabs->size() == tabs + 1; }));
    Browser::TabPtr popup;
    for (const auto& t : browser().tabs.get())
        if (t != tab) popup = t;
    ASSERT_TRUE(popup);
    ASSERT_TRUE(waitUntil([&] { return popup->title.get() == "Popup" && !popup->isLoading.get(); }));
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

}  // namespace
}  // namespace kv
