/*
 * Drives the command palette in a window and checks it as drawn. show() opens it through the
 * browser's showPalette flag and hosts the view; highlighted() and shows() read the labels of the
 * row buttons, so a row that has not caught up with the models fails a test. Keys, typed text and
 * clicks go in, and the selection, the scroll position, the flag and the browser's sheet or
 * selected tab are compared. Model changes reach open rows later, hence settle() or waitUntil()
 * before such checks.
 */
#include "ui/palette/palette_view.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <gtkmm/label.h>

#include "window_fixture.h"

using namespace kv;

namespace {

class PaletteViewTest : public kv::test::WindowTest {
protected:
    PaletteView& show() {
        browser->showPalette.set(true);
        palette = Gtk::make_managed<PaletteView>(models());
        host(*palette);
        return *palette;
    }
    // The index of the highlighted row: the one showing "↩".
    long highlighted() {
        // -1 stands for no highlighted row; were several marked, the last would count.
        long found = -1;
        const auto& rows = palette->rowButtons();
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (auto* label : all<Gtk::Label>(*rows[i]))
                if (label->get_text() == "↩" && label->get_visible()) found = long(i);
        return found;
    }
    // Whether some row shows all these texts, as drawn.
    bool shows(const std::vector<std::string>& texts) {
        for (auto* row : palette->rowButtons()) {
            // Texts have to match whole and sit in the same row, in any order, so a title from one
            // row and a subtitle from another do not pass.
            std::vector<std::string> shown;
            for (auto* label : all<Gtk::Label>(*row)) shown.push_back(label->get_text());
            if (std::all_of(texts.begin(), texts.end(),
                            [&](const std::string& t) { return std::find(shown.begin(), shown.end(), t) != shown.end(); }))
                return true;
        }
        return false;
    }
    PaletteView* palette = nullptr;
};

TEST_F(PaletteViewTest, OpensFocusedAndArrowsMoveTheSelection) {
    auto& p = show();
    EXPECT_TRUE(p.field().is_focus());
    ASSERT_EQ(p.rowButtons().size(), 13u + 3);  // commands and the default bookmarks
    EXPECT_EQ(highlighted(), 0);

    sendKey(GDK_KEY_Up);
    EXPECT_EQ(p.index(), 0);
    // 16 rows end at index 15, so 20 presses run past the end and have to stop there, as Up did at
    // 0.
    for (int i = 0; i < 20; ++i) sendKey(GDK_KEY_Down);
    EXPECT_EQ(p.index(), 15);
    EXPECT_EQ(highlighted(), 15);
    settle();
    // The last row was scrolled into view, by the least amount: its lower
    // edge at the view's, above the list's 8-px inset.
    auto adj = p.list().get_vadjustment();
    EXPECT_GT(adj->get_value(), 0);
    EXPECT_DOUBLE_EQ(adj->get_value() + adj->get_page_size(), adj->get_upper() - 8);
    sendKey(GDK_KEY_Up);
    EXPECT_DOUBLE_EQ(adj->get_value() + adj->get_page_size(), adj->get_upper() - 8);  // still in view: no move

    p.field().set_text("x");  // typing goes back to the first row
    EXPECT_EQ(p.index(), 0);
    EXPECT_EQ(highlighted(), 0);
}

TEST_F(PaletteViewTest, ReturnRunsTheSelectedRowAndClosesFirst) {
    auto& p = show();
    p.field().set_text("Einstellungen");
    ASSERT_GE(p.items().size(), 3u);
    EXPECT_EQ(p.items()[2].title, "Einstellungen");
    // From row 0 to row 2, where the command stands for this query.
    sendKey(GDK_KEY_Down);
    sendKey(GDK_KEY_Down);
    sendKey(GDK_KEY_Return);
    EXPECT_FALSE(browser->showPalette.get());
    EXPECT_EQ(browser->sheet.get(), Browser::Sheet::settings);
}

TEST_F(PaletteViewTest, ClickingARowRunsThatRowWhateverIsHighlighted) {
    auto tab = addTab(std::nullopt, "Zweiter");
    auto& p = show();
    p.field().set_text("Zweiter");
    ASSERT_EQ(p.items()[2].subtitle, "Tab · ");
    p.rowButtons()[2]->clicked();
    EXPECT_FALSE(browser->showPalette.get());
    EXPECT_EQ(browser->selectedID.get(), tab->id);
}

TEST_F(PaletteViewTest, EscapeAndAClickOnTheDimmedLayerClose) {
    auto& p = show();
    sendKey(GDK_KEY_Escape);
    EXPECT_FALSE(browser->showPalette.get());

    // The view stays hosted after Escape, so setting the flag again is enough for the clicks
    // below.
    browser->showPalette.set(true);
    click(p.card());  // on the card: stays
    EXPECT_TRUE(browser->showPalette.get());
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free drops a reference on the event's window, so the event gets one of its own.
    e->button.window = GDK_WINDOW(g_object_ref(p.get_window()->gobj()));
    e->button.x = 5;
    // 5 px in from the left and bottom edges, outside the card.
    e->button.y = p.get_allocated_height() - 5;
    e->button.button = 1;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // Dispatched at once, without the main loop, so the flag can be read right after.
    gtk_main_do_event(e);
    gdk_event_free(e);
    EXPECT_FALSE(browser->showPalette.get());
}

TEST_F(PaletteViewTest, RowsFollowTheModelsWhileOpen) {
    auto& p = show();
    p.field().set_text("Später");
    const auto before = p.items().size();
    // The title contains the query, so exactly one row is added to those already shown for it.
    addTab(std::nullopt, "Später geöffnet");
    settle();
    EXPECT_EQ(p.items().size(), before + 1);
    EXPECT_EQ(p.rowButtons().size(), before + 1);
}

TEST_F(PaletteViewTest, RowsFollowATabsTitleAndAddressAndThePanelsHelperWhileOpen) {
    auto tab = addTab(std::string("https://alt.example/"), "Alter Titel");
    auto panel = hub->panelSession();  // empty and idle: a chip hands it to another helper
    auto& p = show();
    ASSERT_TRUE(shows({"Alter Titel", "Tab · alt.example"}));
    tab->title.set("Neuer Titel");
    EXPECT_TRUE(kv::test::waitUntil([&] { return shows({"Neuer Titel", "Tab · alt.example"}); }));
    // Of the address only the host is shown: /pfad is left out.
    tab->url.set(std::string("https://neu.example/pfad"));
    EXPECT_TRUE(kv::test::waitUntil([&] { return shows({"Neuer Titel", "Tab · neu.example"}); }));

    p.field().set_text("Wetter");
    const auto& helpers = hub->helpers.get();
    // Whichever helper the panel does not have now, as switching to the same one would change no
    // text.
    const auto other = helpers[0].id == panel->helperID.get() ? helpers[1] : helpers[0];
    ASSERT_TRUE(shows({hub->helper(panel->helperID.get()).name + " fragen: Wetter"}));
    hub->switchPanel(other.id);
    ASSERT_EQ(hub->panelSession(), panel);  // the same conversation, now of the other helper
    EXPECT_TRUE(kv::test::waitUntil([&] { return shows({other.name + " fragen: Wetter"}); }));
}

TEST_F(PaletteViewTest, HistoryAndBookmarksReadAsTypedAndTheSearchFindsThemSo) {
    // K%C3%B6ln is UTF-8 for Köln and %E2%82%AC the euro sign. The entry has no title, so its
    // address, decoded, serves as both title and subtitle.
    const std::string visited = "http://127.0.0.1:8937/K%C3%B6ln?ort=D%C3%BCsseldorf&x=%E2%82%AC";
    const std::string readable = "http://127.0.0.1:8937/Köln?ort=Düsseldorf&x=€";
    store->history.set({{Uuid::random(), visited, "", Date::now()}});
    store->bookmarks.set({{Uuid::random(), "https://xn--mnchen-3ya.de/Stra%C3%9Fe", "Stadt"}});
    auto& p = show();
    EXPECT_TRUE(shows({"Stadt", "Lesezeichen · https://münchen.de/Straße"}));
    // Typed as key events, with the umlaut as its own keysym; the query is readable text while the
    // stored address is percent-encoded.
    for (guint key : {GDK_KEY_K, GDK_KEY_odiaeresis, GDK_KEY_l, GDK_KEY_n}) sendKey(key);
    ASSERT_EQ(p.field().get_text(), "Köln");
    settle();
    EXPECT_TRUE(shows({readable, "Verlauf · " + readable}));
}

TEST_F(PaletteViewTest, CardSizes) {
    auto& p = show();
    EXPECT_EQ(p.card().get_allocated_width(), PaletteView::cardWidth);
    EXPECT_EQ(p.card().get_allocation().get_y(), PaletteView::cardTop);
    EXPECT_LE(p.list().get_allocated_height(), PaletteView::listMaxHeight);
    EXPECT_EQ(p.rowButtons()[0]->get_allocated_height(), PaletteView::rowHeight);
}

}  // namespace
