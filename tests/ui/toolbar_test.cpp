// The toolbar and the address field against a real window model, store,
// hub and download list.
#include <gtkmm/label.h>

#include "base/view_cut.h"
#include "core/downloads.h"
#include "ui/address_field.h"
#include "ui/error_page.h"
#include "ui/toolbar.h"
#include "ui/toolbar_state.h"
#include "ui_fixture.h"

using namespace kv;
using namespace kv::test;

class ToolbarTest : public UiTest {
protected:
    void TearDown() override {
        BrowserTab::errorPage() = nullptr;
        UiTest::TearDown();
    }
    ToolbarView& makeBar() {
        downloads = std::make_unique<Downloads>(dir_.path() / "Downloads");
        bar = Gtk::make_managed<ToolbarView>(*browser, *store, *hub, *downloads);
        host(*bar, 900, ToolbarView::height);
        return *bar;
    }
    std::unique_ptr<Downloads> downloads;
    ToolbarView* bar = nullptr;
};

TEST_F(ToolbarTest, ButtonsFollowTheSelectedTab) {
    server.serve("/a", "<title>A</title>a");
    server.serve("/b", "<title>B</title>b");
    auto& b = makeBar();
    EXPECT_EQ(tooltips(b), (std::vector<std::string>{"Zurück (Alt+←)", "Vorwärts (Alt+→)", "Neu laden (Strg+R)",
                                                     "Lesezeichen (Strg+D)", "Downloads", "Helfer-Leiste (Strg+J)"}));
    // No tab: back, forward and the star are off; reload does nothing.
    EXPECT_FALSE(b.backButton().get_sensitive());
    EXPECT_FALSE(b.starButton().get_sensitive());
    b.reloadButton().clicked();

    auto blank = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    EXPECT_FALSE(b.starButton().get_sensitive());
    auto tab = browser->newTab(server.url("/a"), true, nullptr, false, nullptr);
    EXPECT_TRUE(b.starButton().get_sensitive());
    EXPECT_EQ(b.reloadSymbol(), "xmark");  // loading
    ASSERT_TRUE(waitUntil([&] { return !tab->isLoading.get(); }));
    EXPECT_EQ(b.reloadSymbol(), "arrow.clockwise");
    tab->load(server.url("/b"));
    ASSERT_TRUE(waitUntil([&] { return tab->canGoBack.get() && !tab->isLoading.get(); }));
    EXPECT_TRUE(b.backButton().get_sensitive());
    b.backButton().clicked();
    ASSERT_TRUE(waitUntil([&] { return tab->url.get() == server.url("/a") && !tab->isLoading.get(); }));
    EXPECT_TRUE(b.forwardButton().get_sensitive());

    // The star adds and removes the page's bookmark.
    b.starButton().clicked();
    EXPECT_TRUE(store->isBookmarked(tab->url.get()));
    EXPECT_EQ(b.starSymbol(), "star.fill");
    b.starButton().clicked();
    EXPECT_FALSE(store->isBookmarked(tab->url.get()));
    EXPECT_EQ(b.starSymbol(), "star");

    // Reload wakes a sleeping tab with its address.
    tab->sleep();
    b.reloadButton().clicked();
    ASSERT_NE(tab->webView(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !tab->isLoading.get() && tab->title.get() == "A"; }));
}

TEST_F(ToolbarTest, TheAddressTextFollowsTabsButNotWhileTyping) {
    server.serve("/a", "<title>A</title>a");
    server.serve("/b", "<title>B</title>b");
    auto& b = makeBar();
    auto& field = b.addressField();
    auto a = browser->newTab(server.url("/a"), true, nullptr, false, nullptr);
    EXPECT_EQ(field.text(), server.url("/a"));
    EXPECT_FALSE(field.focused());
    EXPECT_EQ(field.displayText(), "127.0.0.1/a");

    // The focus request focuses the field; a navigation keeps the typed text.
    browser->focusAddressBar.set(browser->focusAddressBar.get() + 1);
    EXPECT_TRUE(field.focused());
    EXPECT_FALSE(field.displayShown());
    field.setText("halb getipp");
    a->load(server.url("/b"));
    ASSERT_TRUE(waitUntil([&] { return a->url.get() == server.url("/b"); }));
    EXPECT_EQ(field.text(), "halb getipp");
    // A tab switch replaces it, even while focused.
    auto blank = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    EXPECT_EQ(field.text(), "");
    browser->select(a);
    EXPECT_EQ(field.text(), server.url("/b"));

    // Return opens what was typed in the selected tab and leaves the field.
    field.setText(server.url("/a"));
    field.entry().activate();
    EXPECT_FALSE(field.focused());
    EXPECT_EQ(a->url.get(), server.url("/a"));
    EXPECT_TRUE(field.displayShown());
}

// An address a page made longer than a view shows: the field holds its
// start, and submitted as it stands it opens the whole address again.
TEST_F(ToolbarTest, ALongAddressShowsItsStartAndOpensWholeWhenSubmittedUnchanged) {
    server.echoTargets();
    std::string typed = "/", sent = "/";
    for (int i = 0; i < 5000; ++i) typed += "ü", sent += "%C3%BC";
    auto& b = makeBar();
    auto& field = b.addressField();
    auto tab = browser->newTab(server.url(typed), true, nullptr, false, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !tab->isLoading.get() && !tab->title.get().empty(); }));
    ASSERT_EQ(tab->url.get(), server.url(sent));
    EXPECT_EQ(field.text(), cutForView(server.url(typed)));
    EXPECT_TRUE(field.text().ends_with("…"));
    EXPECT_TRUE(field.displayText().ends_with("…"));

    const int asked = server.count(sent);
    field.focus();
    field.entry().activate();
    ASSERT_TRUE(waitUntil([&] { return server.count(sent) == asked + 1 && !tab->isLoading.get(); }));
    EXPECT_EQ(tab->url.get(), server.url(sent));
    // No shortened address was asked for.
    for (const auto& r : server.requests())
        EXPECT_TRUE(!r.path.starts_with("/%C3%BC") || r.path == sent) << r.path.substr(r.path.size() - 40);
}

TEST_F(ToolbarTest, BadgesOfPrivateAndUnencryptedPages) {
    auto& b = makeBar();
    auto& field = b.addressField();
    auto badge = [&] { return field.badge().get_visible() ? std::string(field.badge().get_icon_name()) : std::string(); };
    auto tip = [&] { return field.badge().get_has_tooltip() ? std::string(field.badge().get_tooltip_text()) : std::string(); };
    EXPECT_EQ(badge(), "");
    auto priv = Browser::TabPtr(BrowserTab::create(Uuid::random(), "https://bank.de/", "", true));
    browser->tabs.set({priv});
    browser->selectedID.set(priv->id);
    EXPECT_EQ(badge(), "view-conceal-symbolic");
    EXPECT_EQ(tip(), "Privater Tab – nichts wird gespeichert");
    auto plain = Browser::TabPtr(BrowserTab::create(Uuid::random(), "http://bank.de/konto"));
    browser->tabs.set({priv, plain});
    browser->selectedID.set(plain->id);
    EXPECT_EQ(badge(), "dialog-warning-symbolic");
    EXPECT_EQ(tip(), "Nicht verschlüsselt");
    EXPECT_EQ(field.displayText(), "bank.de/konto");
    auto secure = Browser::TabPtr(BrowserTab::create(Uuid::random(), "https://bank.de/"));
    browser->tabs.set({priv, plain, secure});
    browser->selectedID.set(secure->id);
    EXPECT_EQ(badge(), "changes-prevent-symbolic");
    EXPECT_EQ(tip(), "");
    EXPECT_EQ(field.displayText(), "bank.de");
}

TEST_F(ToolbarTest, AnErrorPageShowsNoBadgeOfTheSite) {
    BrowserTab::errorPage() = ErrorPage::html;  // as the program installs it at launch
    server.serve("/a", "<title>A</title>a");
    auto& b = makeBar();
    auto& field = b.addressField();
    auto badge = [&] { return field.badge().get_visible() ? std::string(field.badge().get_icon_name()) : std::string(); };
    auto failed = [](const Browser::TabPtr& tab) {
        return waitUntil([&] {
            return !tab->isLoading.get() && tab->title.get() != "A" && !tab->title.get().empty() &&
                   tab->url.get() && tab->url.get()->starts_with("https://");
        });
    };
    // Secure addresses that never loaded: refused, and a host nobody knows.
    for (const std::string& url : {"https://127.0.0.1:" + std::to_string(closedPort()) + "/konto",
                                  std::string("https://gibt-es-nicht.invalid/")}) {
        SCOPED_TRACE(url);
        auto tab = browser->newTab(url, true, nullptr, false, nullptr);
        ASSERT_TRUE(failed(tab)) << tab->title.get();
        EXPECT_EQ(tab->url.get(), url);
        EXPECT_EQ(badge(), "");
        EXPECT_EQ(field.displayText(), ToolbarState::display(url).host + ToolbarState::display(url).path);

        // A page of a site shows its badge again; back on the error page it goes.
        tab->load(server.url("/a"));
        ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "A" && !tab->isLoading.get(); }));
        EXPECT_EQ(badge(), "dialog-warning-symbolic");
        tab->goBack();
        ASSERT_TRUE(failed(tab)) << tab->title.get();
        EXPECT_EQ(badge(), "");
        // Asleep the tab still shows no page of the site.
        tab->sleep();
        EXPECT_EQ(badge(), "");
        browser->close(tab);
    }
    // The page's server has gone: reloaded at the same address, the page is
    // the error page, and the badge goes with the page.
    auto gone = std::make_unique<HttpServer>();
    gone->serve("/weg", "<title>Weg</title>");
    auto tab = browser->newTab(gone->url("/weg"), true, nullptr, false, nullptr);
    ASSERT_TRUE(waitUntil([&] { return tab->title.get() == "Weg" && !tab->isLoading.get(); }));
    EXPECT_EQ(badge(), "dialog-warning-symbolic");
    const auto address = tab->url.get();
    gone.reset();
    tab->reload();
    ASSERT_TRUE(waitUntil([&] { return tab->title.get().starts_with("Verbindung ") && !tab->isLoading.get(); }))
        << tab->title.get();
    EXPECT_EQ(tab->url.get(), address);
    EXPECT_EQ(badge(), "");
    browser->close(tab);

    // A private tab keeps its masks.
    auto priv = browser->newTab("https://gibt-es-nicht.invalid/", true, nullptr, true, nullptr);
    ASSERT_TRUE(failed(priv));
    EXPECT_EQ(badge(), "view-conceal-symbolic");
}

TEST_F(ToolbarTest, HelperButtonDownloadsDotAndTheWorkingMark) {
    auto& b = makeBar();
    store->settings.modify([](Settings& s) { s.showAIPanel = false; });
    b.helperButton().clicked();
    EXPECT_TRUE(store->settings->showAIPanel);
    b.helperButton().clicked();
    EXPECT_FALSE(store->settings->showAIPanel);

    EXPECT_FALSE(b.activityDotShown());
    DownloadItem running;
    running.name = "a.zip";
    downloads->items.set({running});
    EXPECT_TRUE(b.activityDotShown());
    downloads->items.modify([](auto& items) { items[0].done = true; });
    EXPECT_FALSE(b.activityDotShown());

    // Any running conversation, a background run too, makes the mark work.
    EXPECT_FALSE(b.helperWorking());
    auto run = hub->newChat();
    run->isRunning.set(true);
    EXPECT_TRUE(b.helperWorking());
    run->isRunning.set(false);
    EXPECT_FALSE(b.helperWorking());
}
