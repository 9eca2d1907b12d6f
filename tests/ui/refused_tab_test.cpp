// A tab that cannot get its page for want of file handles: nothing is
// started, the page area says why, and the notice goes when closed.
#include <gtkmm/button.h>

#include "ui/content_area.h"
#include "ui_fixture.h"

using namespace kv;
using namespace kv::test;

// Drives one window model through a shortage and out of it: a blank tab and a sleeping one are set
// up first, every attempt to load runs inside the scope of the shortage, and the checks follow
// once that scope has ended.
class RefusedTabTest : public UiTest {};

TEST_F(RefusedTabTest, ShortOfHandlesNoTabOpensOrWakesAndThePageAreaSaysWhy) {
    server.serve("/a", "<title>A</title>a");
    auto* area = Gtk::make_managed<ContentArea>(*browser, *hub);
    host(*area);
    auto blank = browser->newTab(std::nullopt, /*select=*/true, nullptr, false, nullptr);
    // Put into the list directly rather than through newTab, so it has an address but no web view;
    // its browser pointer is therefore set by hand.
    auto sleeping = BrowserTab::create(Uuid::random(), server.url("/a"), "A");
    sleeping->browser = browser.get();
    browser->tabs.modify([&](Browser::TabList& list) { list.push_back(sleeping); });
    EXPECT_EQ(findByName(*area, "refused-tab-notice"), nullptr);

    // Declared outside the block because the notice text is compared after few is gone.
    std::string limit;
    {
        FewHandles few(4);
        limit = std::to_string(few.limit);
        // Four ways to need a page: a new tab, a background tab, the selected blank tab, and
        // waking the sleeper.
        browser->open(server.url("/a"), /*inNewTab=*/true);
        EXPECT_EQ(browser->newTab(server.url("/a"), /*select=*/false, nullptr, false, nullptr), nullptr);
        browser->open(server.url("/a"), /*inNewTab=*/false);
        browser->select(sleeping);
        settle();
    }
    // Still just blank and sleeping: neither refused new tab left an entry behind.
    EXPECT_EQ(browser->tabs->size(), 2u);
    EXPECT_FALSE(blank->webView());
    EXPECT_EQ(blank->url.get(), std::nullopt);
    EXPECT_FALSE(sleeping->webView());
    EXPECT_EQ(server.count("/a"), 0);

    auto* notice = findByName(*area, "refused-tab-notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->is_visible());
    EXPECT_EQ(labels(*notice),
              (std::vector<std::string>{"Zu viele offene Dateien: Kalvorine darf höchstens " + limit +
                                            " zugleich offen haben und öffnet oder weckt deshalb gerade keinen Tab. "
                                            "Erst andere Tabs schließen, dann erneut versuchen.",
                                        "Schließen"}));
    dynamic_cast<Gtk::Button*>(findByClass(*notice, "banner-button"))->clicked();
    settle();
    EXPECT_FALSE(notice->is_visible());

    // With the handles back, the selected tab wakes with its address.
    browser->select(sleeping);
    // The count was 0 above, so 1 is this wake's own request.
    EXPECT_TRUE(waitUntil([&] { return server.count("/a") == 1; }));
    EXPECT_TRUE(sleeping->webView());
}
