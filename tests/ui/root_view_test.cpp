// The root view and the page area against real models: the panel column,
// the column widths, start page or web view, and a web view that travels to
// the workshop window and back without reloading.
#include <gtkmm/cssprovider.h>

#include "core/downloads.h"
#include "tools/workshop.h"
#include "ui/assistant/ai_panel.h"
#include "ui/assistant/composer.h"
#include "ui/chat_focus.h"
#include "ui/content_area.h"
#include "ui/root_view.h"
#include "ui/theme/style.h"
#include "ui/web_host.h"
#include "ui_fixture.h"

using namespace kv;
using namespace kv::test;

class RootViewTest : public UiTest {
protected:
    RootView& makeRoot() {
        downloads = std::make_unique<Downloads>(dir_.path() / "Downloads");
        root = Gtk::make_managed<RootView>(*browser, *store, *hub, *downloads);
        host(*root);
        return *root;
    }
    void setPanel(bool on) { store->settings.modify([&](Settings& s) { s.showAIPanel = on; }); }
    std::unique_ptr<Downloads> downloads;
    RootView* root = nullptr;
};

TEST_F(RootViewTest, TheStyleSheetParses) {
    auto css = Gtk::CssProvider::create();
    EXPECT_NO_THROW(css->load_from_data(Style::sheet()));
}

TEST_F(RootViewTest, PanelColumnIsThereExactlyWhileSwitchedOn) {
    setPanel(true);
    auto& r = makeRoot();
    ASSERT_TRUE(waitUntil([&] { return r.panelColumn().get_child_revealed(); }));
    settle();
    ASSERT_NE(r.panel(), nullptr);
    EXPECT_EQ(r.sidebar().get_allocated_width(), RootView::sidebarWidth);
    EXPECT_EQ(r.panel()->get_allocated_width(), RootView::panelWidth);
    EXPECT_EQ(r.panelColumn().get_allocated_width(), RootView::panelWidth + 1);  // with its divider
    EXPECT_EQ(r.column().get_allocated_width(), 1280 - RootView::sidebarWidth - 1 - RootView::panelWidth - 1);

    setPanel(false);
    ASSERT_TRUE(waitUntil([&] { return r.panel() == nullptr; }));
    settle();
    EXPECT_EQ(r.column().get_allocated_width(), 1280 - RootView::sidebarWidth - 1);

    // Switched on again it is a new panel.
    setPanel(true);
    EXPECT_NE(r.panel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return r.panelColumn().get_child_revealed(); }));
}

TEST_F(RootViewTest, AFocusRequestMadeWithSwitchingThePanelOnReachesTheNewPanel) {
    setPanel(false);
    auto& r = makeRoot();
    // Asked for focus, then switched on, in one action.
    ChatFocus::shared().ask();
    setPanel(true);
    ASSERT_NE(r.panel(), nullptr);
    EXPECT_TRUE(r.panel()->composer().field().is_focus());

    // A request from long before does not count.
    setPanel(false);
    ASSERT_TRUE(waitUntil([&] { return r.panel() == nullptr; }));
    r.contentArea().grab_focus();
    ChatFocus::shared().ask();
    settle();
    setPanel(true);
    EXPECT_FALSE(r.panel()->composer().field().is_focus());
}

TEST_F(RootViewTest, StartPageForABlankTabElseTheWebView) {
    server.serve("/a", "<title>A</title>a");
    auto& area = makeRoot().contentArea();
    EXPECT_EQ(area.shown(), "nothing");  // no tab selected

    auto blank = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    EXPECT_EQ(area.shown(), "start");
    EXPECT_EQ(blank->webView(), nullptr);

    // An address opened in the blank tab shows its page.
    browser->open(server.url("/a"), false);
    EXPECT_EQ(area.shown(), "page");
    ASSERT_NE(blank->webView(), nullptr);
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(blank->webView())), GTK_WIDGET(area.webHost().gobj()));
    // Asked of the view rather than awaited as a signal, which may already have come.
    ASSERT_TRUE(waitUntil([&] {
        auto* view = blank->webView();
        const char* uri = webkit_web_view_get_uri(view);
        return !webkit_web_view_is_loading(view) && uri && uri == server.url("/a");
    })) << "address " << (webkit_web_view_get_uri(blank->webView()) ? webkit_web_view_get_uri(blank->webView()) : "none")
        << ", loading " << webkit_web_view_is_loading(blank->webView()) << ", requests " << server.count("/a");

    // A tab without address whose view already shows a page shows the page.
    auto other = browser->newTab(std::nullopt, false, nullptr, false, nullptr);
    webkit_web_view_load_uri(other->ensureWebView(false), server.url("/a").c_str());
    ASSERT_TRUE(waitUntil([&] { return webkit_web_view_get_uri(other->webView()) != nullptr; }));
    other->url.set(std::nullopt);
    browser->select(other);
    EXPECT_EQ(area.shown(), "page");

    // A selected id that names no tab shows only the backdrop.
    browser->selectedID.set(Uuid::random());
    EXPECT_EQ(area.shown(), "nothing");
}

TEST_F(RootViewTest, AViewTakenToTheWorkshopComesBackWithItsPage) {
    server.serve("/a", "<title>A</title>a");
    server.serve("/b", "<title>B</title>b");
    auto& area = makeRoot().contentArea();
    auto a = browser->newTab(server.url("/a"), true, nullptr, false, nullptr);
    ASSERT_TRUE(waitForLoad(a->webView()));
    ASSERT_EQ(eval(a->webView(), "window.mark = 41 + 1"), "42");

    // Switching away leaves the view in no window; a helper then hosts it.
    auto b = browser->newTab(server.url("/b"), true, nullptr, false, nullptr);
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(a->webView())), nullptr);
    Workshop::host(a->webView());
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(a->webView())), Workshop::contentView());

    // Shown again, the page area takes it back, page and state intact.
    browser->select(a);
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(a->webView())), GTK_WIDGET(area.webHost().gobj()));
    EXPECT_EQ(eval(a->webView(), "window.mark"), "42");
    EXPECT_FALSE(a->isLoading.get());

    // Back and forth between the tabs reloads neither.
    browser->select(b);
    browser->select(a);
    EXPECT_EQ(eval(a->webView(), "window.mark"), "42");
}

TEST_F(RootViewTest, ProgressLineOnlyWhileLoading) {
    HttpResponse slow;
    slow.body = "<title>S</title>s";
    slow.delay = std::chrono::milliseconds(400);
    server.handle("/slow", [slow](const HttpRequest&) { return slow; });
    auto& area = makeRoot().contentArea();
    auto tab = browser->newTab(server.url("/slow"), true, nullptr, false, nullptr);
    ASSERT_TRUE(waitUntil([&] { return tab->isLoading.get(); }));
    EXPECT_TRUE(area.progressShown());
    ASSERT_TRUE(waitUntil([&] { return !tab->isLoading.get(); }));
    EXPECT_FALSE(area.progressShown());
}
