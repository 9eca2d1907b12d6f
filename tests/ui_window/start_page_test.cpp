/*
 * Checks the start page in a window: its address field, bookmark tiles and helper cards. A typed
 * address opens in the selected tab, while a question mark turns to the panel's helper instead,
 * and the tests read the tab, the settings and the panel's conversation to see where the input
 * went.
 */
#include "ui/start_page/start_page.h"

#include "ui/chat_focus.h"
#include "window_fixture.h"

using namespace kv;

namespace {

class StartPageTest : public kv::test::WindowTest {
protected:
    StartPage& show() {
        page = Gtk::make_managed<StartPage>(models());
        host(*page);
        return *page;
    }
    StartPage* page = nullptr;
};

TEST_F(StartPageTest, FieldTakesTheFocusAndOpensWhatIsTyped) {
    server.serve("/ziel", "<title>Ziel</title>");
    auto tab = addTab(std::nullopt);
    browser->select(tab);
    auto& p = show();
    EXPECT_TRUE(p.field().is_focus());
    auto texts = labels(p);
    EXPECT_EQ(texts[0], "Wohin heute?");

    p.field().set_text("   ");
    p.submit();
    EXPECT_EQ(p.field().get_text(), "   ");  // blanks alone do nothing and stay
    EXPECT_FALSE(tab->url.get());

    p.field().set_text(server.url("/ziel"));
    // activate() goes the way of the Return key, where submit() above calls the page directly.
    p.field().activate();
    EXPECT_EQ(p.field().get_text(), "");
    EXPECT_EQ(tab->url.get(), server.url("/ziel"));
}

TEST_F(StartPageTest, QuestionMarkAsksThePanelsHelperWithoutThePage) {
    store->settings.modify([](Settings& s) { s.showAIPanel = false; });
    auto& p = show();
    // A mark with no question: the panel opens and the field empties, but no message is sent.
    p.field().set_text("?");
    p.submit();
    EXPECT_TRUE(store->settings->showAIPanel);
    EXPECT_EQ(p.field().get_text(), "");
    EXPECT_TRUE(hub->panelSession()->messages->empty());  // nothing to send
}

TEST_F(StartPageTest, BookmarkTilesAndHelperCards) {
    // Two more than the page shows, so the limit of ten takes effect.
    std::vector<Bookmark> marks;
    for (int i = 0; i < 12; ++i)
        marks.push_back({Uuid::random(), "https://b" + std::to_string(i) + ".example/", "Seite " + std::to_string(i)});
    store->bookmarks.set(marks);
    auto tab = addTab(std::nullopt);
    browser->selectedID.set(tab->id);
    auto& p = show();
    ASSERT_EQ(p.bookmarkButtons().size(), StartPage::bookmarkTiles);
    // Ten tiles: two rows of five.
    EXPECT_EQ(p.bookmarkButtons()[0]->get_allocation().get_y(), p.bookmarkButtons()[4]->get_allocation().get_y());
    // Tile 4 ends the first row and tile 5 starts the second.
    EXPECT_LT(p.bookmarkButtons()[4]->get_allocation().get_y(), p.bookmarkButtons()[5]->get_allocation().get_y());

    const auto& helpers = hub->helpers.get();
    ASSERT_EQ(p.helperCards().size(), helpers.size());
    EXPECT_EQ(labels(*p.helperCards()[0]), (std::vector<std::string>{helpers[0].name, "Opus"}));

    // The panel's conversation is empty and idle: the card hands it over.
    auto conversation = hub->panelSession();
    // Hidden first, so the click has to bring the panel up.
    store->settings.modify([](Settings& s) { s.showAIPanel = false; });
    const auto asked = ChatFocus::shared().request.get();
    p.helperCards()[1]->clicked();
    // No new conversation is started: the same one changes its helper to the second card's.
    EXPECT_EQ(hub->panelSession(), conversation);
    EXPECT_EQ(conversation->helperID.get(), helpers[1].id);
    EXPECT_TRUE(store->settings->showAIPanel);
    EXPECT_EQ(ChatFocus::shared().request.get(), asked + 1);

    store->bookmarks.set({});
    EXPECT_TRUE(p.bookmarkButtons().empty());
}

}  // namespace
