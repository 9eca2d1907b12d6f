// The history sheet against a real store and the downloads popover against a
// real download list.
#include <gtkmm/progressbar.h>

#include <gtkmm/menuitem.h>

#include "core/files.h"
#include "sheet_fixture.h"
#include "support/key_events.h"
#include "support/pictures.h"
#include "ui/sheets/downloads_view.h"
#include "ui/sheets/history_view.h"
#include "ui/theme/style.h"
#include "ui/theme/theme.h"

using namespace kv;
using namespace kv::test;

namespace {

// Checks two lists of the browser through their widgets: the history sheet, which searches, opens
// and deletes visits held by the store, and the downloads popover, which mirrors a download list.
// Tests fill the model first, then call open(), then act on the widgets or change the model again
// to see the view follow. For the history the file on disk matters too, since deleting one entry
// and clearing everything are written at different times.
class HistoryViewTest : public SheetTest {
protected:
    HistoryView& open() {
        view = Gtk::make_managed<HistoryView>(models());
        show(*view);
        return *view;
    }
    // Newest first, as the store keeps it.
    void visits(int count) {
        // Counts down so that the highest number comes first: visits(3) gives Seite 2, Seite 1,
        // Seite 0, which puts Seite 1 in row 1. The times are practically equal, so it is the
        // position in the list that carries the order.
        std::vector<HistoryEntry> list;
        for (int i = count - 1; i >= 0; --i)
            list.push_back({Uuid::random(), "https://seite" + std::to_string(i) + ".example/", "Seite " + std::to_string(i),
                            Date::now()});
        store->history.set(list);
    }
    // Counts the widgets in the list itself, so it proves what is on screen and not only what
    // shown() reports.
    std::size_t rowCount() { return view->list().get_children().size(); }
    HistoryView* view = nullptr;
};

// Of 450 visits the rows show Seite 449 down to Seite 50, so Seite 3 can be found only if the
// search covers the whole history. The capitals test that case is ignored, and the dot keeps out
// seite30 or seite300.
TEST_F(HistoryViewTest, NewestFourHundredAndASearchReachesOlderOnes) {
    visits(450);
    auto& v = open();
    EXPECT_EQ(rowCount(), 400u);
    EXPECT_EQ(v.shown().front().title, "Seite 449");
    v.search().set_text("SEITE3.");
    EXPECT_EQ(rowCount(), 1u);
    EXPECT_EQ(v.shown()[0].title, "Seite 3");
    store->addHistory("https://seite3.example/neu", "Neu");  // a visit while the sheet is open
    EXPECT_EQ(rowCount(), 2u);
}

TEST_F(HistoryViewTest, ClickingARowOpensANewTabAndClosesTheSheet) {
    visits(3);
    // An empty tab is already there and still has no address at the end: the row opens a second
    // tab instead of filling the first.
    auto before = browser->newTab(std::nullopt, true, nullptr, false, nullptr);
    browser->sheet.set(Browser::Sheet::history);
    auto& v = open();
    auto* row = v.list().get_row_at_index(1);
    ASSERT_NE(row, nullptr);
    row->activate();
    ASSERT_EQ(browser->tabs->size(), 2u);
    auto opened = browser->tabs.get().back();
    EXPECT_EQ(opened->url.get(), "https://seite1.example/");
    EXPECT_FALSE(opened->isPrivate);
    EXPECT_EQ(browser->selected(), opened);
    EXPECT_EQ(before->url.get(), std::nullopt);
    EXPECT_EQ(browser->sheet.get(), std::nullopt);
}

TEST_F(HistoryViewTest, AddressesReadAsTypedAndTheSearchFindsThemSo) {
    // The bytes C3 B6 are "ö" in UTF-8, so K%C3%B6ln reads as Köln. The entry has no title, which
    // means a search for "Köln" can match only the readable form of its address.
    const std::string visited = "http://127.0.0.1:8937/K%C3%B6ln?ort=D%C3%BCsseldorf&x=%E2%82%AC";
    const std::string readable = "http://127.0.0.1:8937/Köln?ort=Düsseldorf&x=€";
    store->history.set({{Uuid::random(), visited, "", Date::now()},
                        {Uuid::random(), "https://xn--mnchen-3ya.de/", "Stadt", Date::now()},
                        {Uuid::random(), "https://xn--pple-43d.com/", "Obst", Date::now()},
                        {Uuid::random(), "https://seite.example/", "Seite", Date::now()}});
    auto& v = open();
    EXPECT_TRUE(showsLabel(v, readable));
    EXPECT_TRUE(showsLabel(v, "https://münchen.de/"));
    EXPECT_TRUE(showsLabel(v, "https://xn--pple-43d.com/"));  // could pass for another
    EXPECT_FALSE(showsLabel(v, visited));

    // Typed on the keyboard into the search field.
    v.search().grab_focus();
    for (guint key : {GDK_KEY_K, GDK_KEY_odiaeresis, GDK_KEY_l, GDK_KEY_n}) pressKey(window->get_window()->gobj(), key);
    ASSERT_EQ(v.search().get_text(), "Köln");
    ASSERT_EQ(rowCount(), 1u);
    EXPECT_EQ(v.shown()[0].url, visited);
    v.list().get_row_at_index(0)->activate();
    ASSERT_EQ(browser->tabs->size(), 1u);
    EXPECT_EQ(browser->tabs.get().back()->url.get(), visited);  // the address as it was visited
}

TEST_F(HistoryViewTest, DeletingOneWaitsForTheSaveClearingWritesAtOnce) {
    visits(3);
    // The history was set directly, so the flag is raised by hand to make flush() write the three
    // entries that the file checks below start from.
    store->historyDirty = true;
    store->flush();  // on disk as it is
    auto& v = open();
    const Uuid doomed = v.shown()[0].id;
    // The row's menu deletes its entry, also when a visit recorded while the
    // menu is open has moved the rows.
    auto* menu = v.contextMenu(0);
    ASSERT_TRUE(menu);
    // The new visit goes to the top and pushes the entry the menu was made for from row 0 to row
    // 1. A menu that remembered the row number would now delete the wrong one.
    store->addHistory("https://neu.example/", "Neu");
    ASSERT_EQ(rowCount(), 4u);
    auto items = menu->get_children();
    ASSERT_EQ(items.size(), 1u);
    static_cast<Gtk::MenuItem*>(items[0])->activate();
    EXPECT_EQ(rowCount(), 3u);
    EXPECT_EQ(v.shown()[0].url, "https://neu.example/");
    EXPECT_TRUE(store->historyDirty);
    // The three entries in the file are still the original ones, including the deleted one. In
    // memory there are also three, but with the new visit in its place.
    EXPECT_EQ(Files::read("history.json").value_or(Json()).size(), 3u);  // the periodic save writes it later
    store->historyDirty = true;
    store->flush();
    EXPECT_EQ(std::count_if(store->history->begin(), store->history->end(), [&](auto& e) { return e.id == doomed; }), 0);

    // "Alles löschen" asks first: Escape keeps everything.
    v.search().set_text("seite");
    click(v.clearAll());
    EXPECT_EQ(questionTexts(), (std::vector<std::string>{"Den ganzen Verlauf löschen?", ""}));
    answerWithKey(GDK_KEY_Escape);
    EXPECT_FALSE(question());
    EXPECT_EQ(store->history->size(), 3u);
    click(v.clearAll());
    answerWith("Löschen");
    EXPECT_EQ(rowCount(), 0u);
    EXPECT_EQ(v.search().get_text(), "seite");
    EXPECT_EQ(Files::read("history.json"), Json::array());
    EXPECT_FALSE(store->historyDirty);

    // With the file removed, its return can only come from the second clearing.
    std::filesystem::remove(Files::dir() / "history.json");
    click(v.clearAll());  // an empty history is written all the same
    answerWith("Löschen");
    EXPECT_EQ(Files::read("history.json"), Json::array());
}

TEST_F(HistoryViewTest, DeletingAnEntryIsWrittenInTheColourOfDestruction) {
    Style::install();  // the window's style sheet, as the program has it
    visits(1);
    auto& v = open();
    auto* menu = v.contextMenu(0);
    ASSERT_TRUE(menu);
    // Attaching ties the menu to the list, so it can be shown and styled as part of that window.
    menu->attach_to_widget(v.list());
    menu->popup_at_widget(&v.list(), Gdk::GRAVITY_CENTER, Gdk::GRAVITY_NORTH_WEST, nullptr);
    // A popup appears only as events are handled, and its pixels cannot be read before it is
    // mapped.
    ASSERT_TRUE(waitUntil([&] { return menu->get_mapped(); }));
    settle();
    auto* item = static_cast<Gtk::MenuItem*>(menu->get_children().at(0));
    EXPECT_EQ(item->get_label(), "Eintrag löschen");
    // Looks at the drawn pixels and not at style classes: a rule overridden by another would still
    // leave the label in the normal text colour.
    EXPECT_GT(pixelsNear(*item, Theme::rose), 10);
    EXPECT_EQ(pixelsNear(*item, Theme::text), 0);
    menu->popdown();
}

class DownloadsViewTest : public SheetTest {
protected:
    // Unfinished items, failed ones included, get a progress of 0.3. The file is only a path in
    // the record, nothing is created on disk, and with file set to false the record has no path at
    // all.
    DownloadItem item(const std::string& name, bool done, bool failed, bool file = true) {
        DownloadItem i;
        i.name = name;
        i.done = done;
        i.failed = failed;
        i.progress = done ? 1 : 0.3;
        if (file) i.file = dir_.path() / name;
        return i;
    }
    DownloadsView& open() {
        view = Gtk::make_managed<DownloadsView>(*downloads);
        show(*view);
        return *view;
    }
    DownloadsView* view = nullptr;
};

TEST_F(DownloadsViewTest, EmptyListHasNothingToClear) {
    auto& v = open();
    EXPECT_TRUE(v.empty().get_visible());
    EXPECT_FALSE(v.clear().get_sensitive());
    EXPECT_TRUE(v.rows().empty());
}

// Fourteen running downloads come before the finished one, so the twelve rows end before it. The
// clear button must still be enabled, as it looks at the whole list. Clearing takes 15 items down
// to 14, and then the button goes grey.
TEST_F(DownloadsViewTest, TheTwelveNewestAndClearingLooksAtAll) {
    std::vector<DownloadItem> items;
    for (int i = 0; i < 14; ++i) items.push_back(item("laeuft" + std::to_string(i), false, false));
    items.push_back(item("alt-fertig", true, false));  // the only finished one, not shown
    downloads->items.set(items);
    auto& v = open();
    EXPECT_FALSE(v.empty().get_visible());
    ASSERT_EQ(v.rows().size(), 12u);
    EXPECT_EQ(v.rows()[0].name->get_text(), "laeuft0");
    EXPECT_TRUE(v.clear().get_sensitive());
    click(v.clear());
    EXPECT_EQ(downloads->items->size(), 14u);
    EXPECT_FALSE(v.clear().get_sensitive());  // only running ones left
}

TEST_F(DownloadsViewTest, RowsFollowTheStateOfEachDownload) {
    downloads->items.set({item("a.pdf", false, false), item("b.zip", true, false, false), item("c.iso", false, true)});
    auto& v = open();
    ASSERT_EQ(v.rows().size(), 3u);
    using S = DownloadRows::State;
    EXPECT_EQ(v.rows()[0].state, S::running);
    ASSERT_NE(v.rows()[0].progress, nullptr);
    EXPECT_DOUBLE_EQ(v.rows()[0].progress->get_fraction(), 0.3);
    EXPECT_EQ(v.rows()[0].revealButton, nullptr);
    EXPECT_TRUE(v.rows()[0].icon->get_style_context()->has_class("leaf"));
    EXPECT_EQ(v.rows()[1].state, S::done);
    EXPECT_EQ(v.rows()[1].revealButton, nullptr);  // no file known
    EXPECT_TRUE(v.rows()[1].icon->get_style_context()->has_class("noxel-light"));
    EXPECT_EQ(v.rows()[2].state, S::failed);
    EXPECT_EQ(v.rows()[2].progress, nullptr);
    EXPECT_TRUE(v.rows()[2].icon->get_style_context()->has_class("rose"));

    // Progress moves the bar in place; finishing turns the row into a document with its reveal button.
    auto* bar = v.rows()[0].progress;
    downloads->items.modify([](auto& l) { l[0].progress = 0.6; });
    EXPECT_EQ(v.rows()[0].progress, bar);
    EXPECT_DOUBLE_EQ(bar->get_fraction(), 0.6);
    // Both fields change inside one modify(), so the row goes straight from running to done. This
    // item has a file path, unlike b.zip, and therefore gets the reveal button.
    downloads->items.modify([](auto& l) {
        l[0].progress = 1;
        l[0].done = true;
    });
    EXPECT_EQ(v.rows()[0].state, S::done);
    EXPECT_EQ(v.rows()[0].progress, nullptr);
    EXPECT_NE(v.rows()[0].revealButton, nullptr);
}

}  // namespace
