// The toolbar and the address field against a real window model, store,
// hub and download list.
#include <gtkmm/label.h>

#include "core/downloads.h"
#include "ui/address_field.h"
#include "ui/toolbar.h"
#include "ui_fixture.h"

using namespace kv;
using namespace kv::test;

class ToolbarTest : public UiTest {
protected:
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
    EXPECT_EQ(tooltips(b), (std::vector<std::string>{"Zurück (Strg+[)", "Vorwärts (Strg+])", "Neu laden (Strg+R)",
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
