/*
 * Checks the sidebar as a view of the browser, the store and the helper hub: bookmark tiles,
 * pinned and other tab rows, the running helpers and the footer. show() hosts it at its own width;
 * the tests then change the models and read the widgets back, or click widgets and read the
 * models. Rows that come, go or change places do so once the main loop has run, so settle() or
 * waitUntil() stands before they are read again; bookmark tiles and a row's look are read at once.
 */
#include "ui/sidebar/sidebar_view.h"

#include <gtkmm/grid.h>

#include "ui/sidebar/running_helpers_view.h"
#include "ui/sidebar/tab_row.h"
#include "window_fixture.h"

using namespace kv;

namespace {

class SidebarTest : public kv::test::WindowTest {
protected:
    SidebarView& show() {
        sidebar = Gtk::make_managed<SidebarView>(models());
        host(*sidebar, SidebarView::width, 800);
        return *sidebar;
    }
    // Distinct addresses and titles by number, so a test can tell which bookmark a tile shows.
    void setBookmarks(int n) {
        std::vector<Bookmark> list;
        for (int i = 0; i < n; ++i)
            list.push_back({Uuid::random(), "https://b" + std::to_string(i) + ".example/", "Seite " + std::to_string(i)});
        store->bookmarks.set(list);
    }
    // Reads the drawn labels rather than the tabs, in row order.
    static std::vector<std::string> titles(const std::vector<TabRow*>& rows) {
        std::vector<std::string> out;
        for (auto* r : rows) out.push_back(r->title().get_text());
        return out;
    }
    SidebarView* sidebar = nullptr;
};

TEST_F(SidebarTest, BookmarkTilesFirstEightInFourColumns) {
    // One more than the tiles have room for, so the limit shows.
    setBookmarks(9);
    auto& s = show();
    ASSERT_EQ(s.bookmarkTiles().size(), SidebarView::bookmarkLimit);
    EXPECT_EQ(tooltip(*s.bookmarkTiles()[0]), "Seite 0");
    auto* grid = dynamic_cast<Gtk::Grid*>(s.bookmarkTiles()[0]->get_parent());
    ASSERT_TRUE(grid);
    int column = -1, row = -1;
    // The cell is a child property of the grid, not of the tile. Tile 5 lies at column 5 % 4 = 1
    // and row 5 / 4 = 1.
    gtk_container_child_get(GTK_CONTAINER(grid->gobj()), GTK_WIDGET(s.bookmarkTiles()[5]->gobj()), "left-attach",
                            &column, "top-attach", &row, nullptr);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    // Four equal columns across the sidebar's width less its insets.
    EXPECT_NEAR(s.bookmarkTiles()[0]->get_allocated_width(), (SidebarView::width - 24 - 3 * 6) / 4.0, 1);

    s.bookmarkTiles()[2]->clicked();  // no tab selected: a new one opens
    ASSERT_EQ(browser->tabs->size(), 1u);
    EXPECT_EQ(browser->selected()->url.get(), "https://b2.example/");

    store->removeBookmark(store->bookmarks->front());  // the ninth moves up
    // Seite 0 is gone, so the eight tiles now run from Seite 1 to Seite 8.
    ASSERT_EQ(s.bookmarkTiles().size(), 8u);
    EXPECT_EQ(tooltip(*s.bookmarkTiles()[7]), "Seite 8");
    store->bookmarks.set({});
    EXPECT_TRUE(s.bookmarkTiles().empty());
}

TEST_F(SidebarTest, PinnedAndOtherTabsWithTheirCount) {
    store->bookmarks.set({});
    auto a = addTab(std::nullopt, "A");
    auto b = addTab(std::nullopt, "B");
    auto c = addTab(std::nullopt, "C");
    auto& s = show();
    EXPECT_TRUE(s.pinnedRows().empty());
    EXPECT_EQ(titles(s.normalRows()), (std::vector<std::string>{"A", "B", "C"}));
    // Counts pinned tabs too: it stays 3 below with two pinned and one not.
    EXPECT_EQ(s.tabCount().get_text(), "3");
    auto texts = labels(s);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ANGEHEFTET"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "TABS"), 1);

    // C is pinned before A, yet A comes first: the section keeps the order of the tab list, not of
    // pinning.
    c->pinned.set(true);
    a->pinned.set(true);
    settle();
    EXPECT_EQ(titles(s.pinnedRows()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(titles(s.normalRows()), (std::vector<std::string>{"B"}));
    EXPECT_EQ(s.tabCount().get_text(), "3");
    texts = labels(s);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ANGEHEFTET"), 1);

    browser->move(b->id, a->id);  // order follows the list; sections stay
    settle();
    EXPECT_EQ(titles(s.pinnedRows()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(titles(s.normalRows()), (std::vector<std::string>{"B"}));
}

TEST_F(SidebarTest, NewTabButtonAndFooter) {
    addTab(std::nullopt, "A");
    auto& s = show();
    // The first tab is selected, so the move of the selection to the new one is visible.
    browser->select(browser->tabs->front());
    const auto focus = browser->focusAddressBar.get();
    s.newTabButton().clicked();
    settle();
    ASSERT_EQ(browser->tabs->size(), 2u);
    EXPECT_EQ(browser->selectedID.get(), browser->tabs->back()->id);
    EXPECT_EQ(browser->focusAddressBar.get(), focus + 1);
    EXPECT_EQ(labels(s.newTabButton()), (std::vector<std::string>{"Neuer Tab", "Strg+T"}));

    std::vector<std::string> tips;
    for (auto* b : s.footerButtons()) tips.push_back(tooltip(*b));
    EXPECT_EQ(tips, (std::vector<std::string>{"Verlauf (Strg+H)", "Helfer & Auslöser (Strg+Umschalt+H)",
                                              "Passwörter (Strg+Alt+P)", "Befehlspalette (Strg+K)",
                                              "Einstellungen (Strg+,)"}));
    // In the order of the buttons; the palette's button, at index 3, opens no sheet, so none is
    // expected.
    const std::optional<Browser::Sheet> sheets[] = {Browser::Sheet::history, Browser::Sheet::helpers,
                                                    Browser::Sheet::passwords, std::nullopt,
                                                    Browser::Sheet::settings};
    for (std::size_t i = 0; i < 5; ++i) {
        // Without the reset the palette's button would be judged by the passwords sheet left by
        // the one before it.
        browser->sheet.set(std::nullopt);
        s.footerButtons()[i]->clicked();
        EXPECT_EQ(browser->sheet.get(), sheets[i]) << tips[i];
    }
    EXPECT_TRUE(browser->showPalette.get());
    s.footerButtons()[3]->clicked();  // only ever opens
    EXPECT_TRUE(browser->showPalette.get());
}

TEST_F(SidebarTest, TabRowLooksAndClicks) {
    server.serve("/", "<title>Wach</title>");
    auto awake = addTab(std::nullopt);
    ASSERT_TRUE(load(awake, "/"));
    auto asleep = addTab("https://schlaf.example/", "Schlaf");
    auto priv = addTab(std::nullopt, "", /*isPrivate=*/true);
    auto& s = show();
    // These pointers are used after selection and model changes, so rows have to update in place
    // instead of being rebuilt.
    auto rows = s.normalRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->look().titleColor, TabRowLook::TitleColor::muted);
    // The tab has an address but has not loaded it: a sleeping tab's title is faint and its icon
    // dimmed.
    EXPECT_EQ(rows[1]->look().titleColor, TabRowLook::TitleColor::faint);
    EXPECT_EQ(rows[1]->look().iconOpacity, 0.55);
    EXPECT_EQ(rows[2]->look().mark, TabRowLook::Mark::privateMask);
    for (auto* r : rows) EXPECT_FALSE(r->closeButton().get_visible());

    click(*rows[1]);  // selecting wakes it
    EXPECT_EQ(browser->selectedID.get(), asleep->id);
    EXPECT_EQ(rows[1]->look().background, TabRowLook::Background::selected);
    EXPECT_TRUE(rows[1]->closeButton().get_visible());
    EXPECT_EQ(rows[1]->look().iconOpacity, 1.0);

    // A helper takes the private tab: its working mark replaces the masks.
    auto conversation = hub->newChat();
    priv->agentSessionID.set(conversation->id);
    EXPECT_EQ(rows[2]->look().mark, TabRowLook::Mark::working);
    // newChat() without an argument gave the conversation the first helper.
    EXPECT_EQ(rows[2]->look().markTooltip, hub->helpers->front().name + " arbeitet hier");
    auto menu = rows[2]->makeMenu();
    auto items = menu->get_children();
    ASSERT_EQ(items.size(), 9u);
    EXPECT_FALSE(items[3]->get_sensitive());  // "Schlafen legen": a helper works in it
    // The same item in a loaded tab without a helper stays enabled.
    EXPECT_TRUE(rows[0]->makeMenu()->get_children()[3]->get_sensitive());

    // The page may ask before it is left: the tab goes once the engine agrees.
    rows[1]->closeButton().clicked();
    // The list and the rows are both awaited: the rows follow the list later.
    EXPECT_TRUE(kv::test::waitUntil([&] { return browser->tabs->size() == 2u && s.normalRows().size() == 2u; }))
        << browser->tabs->size() << " tabs, " << s.normalRows().size() << " rows";
}

TEST_F(SidebarTest, DroppingARowMovesItsTab) {
    auto a = addTab(std::nullopt, "A");
    auto b = addTab(std::nullopt, "B");
    auto c = addTab(std::nullopt, "C");
    auto& s = show();
    auto rows = s.normalRows();
    // A text that is no tab ID is refused and leaves the order alone.
    EXPECT_FALSE(rows[0]->dropTexts({"kein Tab"}));
    // C lands in front of the row it is dropped on: A, B, C becomes C, A, B.
    EXPECT_TRUE(rows[0]->dropTexts({c->id.str()}));
    settle();
    EXPECT_EQ(titles(s.normalRows()), (std::vector<std::string>{"C", "A", "B"}));
    // The rows offer and take plain text.
    guint info = 0;
    EXPECT_TRUE(gtk_target_list_find(gtk_drag_dest_get_target_list(GTK_WIDGET(rows[0]->gobj())),
                                     gdk_atom_intern_static_string("text/plain"), &info));
}

TEST_F(SidebarTest, RunningHelpersListTheConversationsAtWork) {
    auto& s = show();
    auto views = all<RunningHelpersView>(s);
    ASSERT_EQ(views.size(), 1u);
    auto& running = *views[0];
    EXPECT_FALSE(running.get_visible());

    auto first = hub->newChat(hub->helpers.get()[1].id);
    auto second = hub->newChat(hub->helpers.get()[2].id);
    first->isRunning.set(true);
    second->isRunning.set(true);
    second->messages.mutate([](auto& m) { m.push_back(ChatMessage{Uuid::random(), ChatMessage::Kind::tool, "Liest"}); });
    settle();
    ASSERT_TRUE(running.get_visible());
    ASSERT_EQ(running.rows().size(), 2u);
    // second, created later, stands above first. The lower line is the latest message, or the
    // title of a new conversation while there is none.
    EXPECT_EQ(labels(*running.rows()[0]), (std::vector<std::string>{hub->helpers.get()[2].name, "Liest"}));
    EXPECT_EQ(labels(*running.rows()[1]), (std::vector<std::string>{hub->helpers.get()[1].name, ChatSession::newTitle}));

    second->messages.mutate([](auto& m) { m.push_back(ChatMessage{Uuid::random(), ChatMessage::Kind::tool, "Klickt"}); });
    settle();
    EXPECT_EQ(labels(*running.rows()[0])[1], "Klickt");

    store->settings.modify([](Settings& st) { st.showAIPanel = false; });
    // Opens the lower row's conversation in the panel, showing the panel if it is hidden.
    running.rows()[1]->clicked();
    EXPECT_EQ(hub->panelSessionID.get(), first->id);
    EXPECT_TRUE(store->settings->showAIPanel);

    first->isRunning.set(false);
    second->isRunning.set(false);
    settle();
    EXPECT_FALSE(running.get_visible());
}

}  // namespace
