// The web view made ahead for the next new tab: taken by a normal tab's first
// view, never by a private tab or a popup, made again after each use.
#include "core/spare_web_view.h"

#include "web_fixture.h"

using namespace kv;
using namespace kv::test;

namespace {

class SpareWebViewTest : public WebTest {
protected:
    void TearDown() override {
        SpareWebView::stop();
        WebTest::TearDown();
    }
    // The engine numbers its pages in the order they are made: a view made
    // now tells which views were made before it.
    static std::uint64_t pageMadeNow() {
        auto* probe = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
        const auto id = webkit_web_view_get_page_id(probe);
        gtk_widget_destroy(GTK_WIDGET(probe));
        g_object_unref(probe);
        return id;
    }
};

TEST_F(SpareWebViewTest, ANewTabTakesTheViewMadeAheadAndANewOneFollows) {
    server.serve("/a", "<title>Erste</title><p>a</p>");
    server.serve("/b", "<title>Zweite</title><p>b</p>");
    EXPECT_FALSE(SpareWebView::ready());
    SpareWebView::prepare();
    ASSERT_TRUE(waitUntil([] { return SpareWebView::ready(); }));

    const auto before = pageMadeNow();
    auto tab = browser->newTab(server.url("/a"), false, nullptr, false, nullptr);
    ASSERT_NE(tab->webView(), nullptr);
    EXPECT_LT(webkit_web_view_get_page_id(tab->webView()), before);
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(tab->webView())), nullptr);
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Erste"; }));
    // The page is the tab's first: nothing to go back to.
    EXPECT_FALSE(tab->canGoBack.get());
    EXPECT_FALSE(webkit_web_view_can_go_back(tab->webView()));

    // A private tab and a sleeping tab's new view do not take the next spare.
    ASSERT_TRUE(waitUntil([] { return SpareWebView::ready(); }));
    const auto second = pageMadeNow();
    auto privateTab = browser->newTab(server.url("/b"), false, nullptr, true, nullptr);
    EXPECT_GT(webkit_web_view_get_page_id(privateTab->webView()), second);
    EXPECT_TRUE(SpareWebView::ready());
    tab->sleep();
    tab->ensureWebView(true);
    EXPECT_LT(webkit_web_view_get_page_id(tab->webView()), second);
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Erste" && !tab->isLoading.get(); }));

    // Once stopped, tabs make their own views again.
    SpareWebView::stop();
    EXPECT_FALSE(SpareWebView::ready());
    const auto third = pageMadeNow();
    auto later = browser->newTab(server.url("/b"), false, nullptr, false, nullptr);
    EXPECT_GT(webkit_web_view_get_page_id(later->webView()), third);
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(SpareWebView::ready());
}

}  // namespace
