/*
 * Checks which rows the palette offers for a query and what running one does. Palette::results()
 * turns the query and the models into one ordered list: open or search, ask a helper, commands,
 * tabs, bookmarks, history. A blank query drops the first two and the history, and a leading "?"
 * leaves only helpers. Most tests tell the kinds of row apart by how the subtitle begins.
 * Palette::run() takes such a list and an index, closes the palette and calls the row's action.
 */
#include "ui/palette/palette_results.h"

#include <gtest/gtest.h>

#include "models_fixture.h"

using namespace kv;

namespace {

class PaletteResults : public kv::test::ModelsTest {
protected:
    std::vector<PaletteItem> rows(const std::string& query) { return Palette::results(query, models()); }

    static std::vector<std::string> subtitles(const std::vector<PaletteItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.subtitle);
        return out;
    }
    // Adds up booleans, each counting 0 or 1. The prefixes used here include the separator, as in
    // "Tab · ", or go on into the address.
    static std::size_t countWithPrefix(const std::vector<PaletteItem>& items, const std::string& prefix) {
        std::size_t n = 0;
        for (const auto& i : items) n += i.subtitle.starts_with(prefix);
        return n;
    }
    void setBookmarks(std::vector<Bookmark> list) { store->bookmarks.set(std::move(list)); }
    // Appends, while the front of the history counts as newest. A test therefore adds its newest
    // visit first; the time stamp does not express the intended order.
    void addHistory(const std::string& url, const std::string& title) {
        store->history.modify([&](auto& h) { h.push_back({Uuid::random(), url, title, Date::now()}); });
    }
};

TEST_F(PaletteResults, EmptyQueryListsCommandsTabsAndBookmarksOnly) {
    setBookmarks({{Uuid::random(), "https://github.com/", "GitHub"}});
    addTab(std::nullopt);
    addTab("https://example.org/a", "Beispiel");
    addHistory("https://example.org/", "Beispiel");

    // Blanks alone count as an empty query. That gives 13 commands, 2 tabs and 1 bookmark, 16
    // rows; the visit added above must not show up.
    auto items = rows("   ");
    ASSERT_EQ(items.size(), 13u + 2 + 1);
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(items[i].subtitle, "Befehl") << i;
    EXPECT_EQ(items[0].title, "Neuer Tab");
    // Same title as the first command, so only position and subtitle tell the two apart.
    EXPECT_EQ(items[13].title, "Neuer Tab");  // the blank tab
    // A tab without an address has nothing after the separator.
    EXPECT_EQ(items[13].subtitle, "Tab · ");
    EXPECT_EQ(items[14].title, "Beispiel");
    EXPECT_EQ(items[14].subtitle, "Tab · example.org");
    EXPECT_EQ(items[15].title, "GitHub");
    EXPECT_EQ(items[15].subtitle, "Lesezeichen · https://github.com/");
    EXPECT_EQ(items[15].icon.kind, PaletteIcon::Kind::monogram);
}

TEST_F(PaletteResults, OpenOrSearchRowThenAskRow) {
    struct Case {
        SearchEngine engine;
        const char* query;
        const char* symbol;
        const char* title;
        const char* subtitle;  // nullptr: the resolved address, checked by prefix below
    };
    const Case cases[] = {
        {SearchEngine::duckduckgo, "katzen futter", "magnifyingglass", "„katzen futter“ suchen", "DuckDuckGo"},
        {SearchEngine::google, "wetter", "magnifyingglass", "„wetter“ suchen", "Google"},
        {SearchEngine::duckduckgo, "example.org", "globe", "example.org öffnen", "https://example.org"},
        // Words with a "." among them resolve to a search, yet open.
        {SearchEngine::ecosia, "v1.2 hilfe", "globe", "v1.2 hilfe öffnen", nullptr},
    };
    for (const auto& c : cases) {
        store->settings.modify([&](Settings& s) { s.engine = c.engine; });
        // Blanks in front and a tab character behind: the titles below must show the query without
        // them.
        auto items = rows(std::string("  ") + c.query + "\t");
        ASSERT_GE(items.size(), 2u) << c.query;
        EXPECT_EQ(items[0].icon.symbol, c.symbol) << c.query;
        EXPECT_EQ(items[0].icon.tint, IconTint::noxelLight);
        EXPECT_EQ(items[0].title, c.title);
        if (c.subtitle) {
            EXPECT_EQ(items[0].subtitle, c.subtitle) << c.query;
        } else {
            EXPECT_TRUE(items[0].subtitle.starts_with("https://www.ecosia.org/")) << items[0].subtitle;
        }

        // The ask row names the helper of the panel's current session, which need not be the first
        // in the list.
        auto helper = hub->helper(hub->panelSession()->helperID.get());
        EXPECT_EQ(items[1].title, helper.name + " fragen: " + c.query);
        EXPECT_EQ(items[1].subtitle, "Helfer");
        EXPECT_EQ(items[1].icon.kind, PaletteIcon::Kind::helperMark);
        EXPECT_EQ(items[1].icon.hue, helper.hue);
    }
}

TEST_F(PaletteResults, MatchingIgnoresCaseAndLooksAtTitlesAndAddresses) {
    addTab("https://news.example.org/", "Nachrichten");
    addTab(std::nullopt);  // "Neuer Tab": only its title can match
    setBookmarks({{Uuid::random(), "https://NEUES.example/", "Etwas"}});
    addHistory("https://verlauf.example/", "NEUERE Seite");

    // "neue" is in two command titles, the blank tab's title, the bookmark's address and the
    // visit's title. The tab "Nachrichten" has it in neither title nor address and stays out.
    auto items = rows("NEUE");
    // The first entry is the search engine of a new store, as this test sets none.
    std::vector<std::string> expected{"DuckDuckGo", "Helfer", "Befehl", "Befehl", "Tab · ", "Lesezeichen · https://NEUES.example/",
                                      "Verlauf · https://verlauf.example/"};
    EXPECT_EQ(subtitles(items), expected);
    EXPECT_EQ(items[2].title, "Neuer Tab");
    EXPECT_EQ(items[3].title, "Neuer privater Tab");
    EXPECT_EQ(items[4].title, "Neuer Tab");
    EXPECT_EQ(items[5].title, "Etwas");
    EXPECT_EQ(items[6].title, "NEUERE Seite");
    EXPECT_EQ(items[6].icon.symbol, "clock");
    EXPECT_EQ(items[6].icon.tint, IconTint::faint);

    // Now the address alone matches, in another case; the title "Nachrichten" has nothing of the
    // query.
    auto byAddress = rows("news.EXAMPLE");
    EXPECT_EQ(countWithPrefix(byAddress, "Tab · news.example.org"), 1u);
}

TEST_F(PaletteResults, AddressesReadAsTypedAndAreFoundSo) {
    // Stored percent-encoded, as "K%C3%B6ln". The rows have to show "Köln", and typing it has to
    // find the visit.
    const std::string visited = "http://127.0.0.1:8937/K%C3%B6ln?ort=D%C3%BCsseldorf&x=%E2%82%AC";
    addHistory(visited, "");
    setBookmarks({{Uuid::random(), "https://xn--mnchen-3ya.de/Stra%C3%9Fe", "Stadt"},
                  {Uuid::random(), "https://xn--pple-43d.com/", "Obst"}});
    addTab("https://xn--mnchen-3ya.de/", "Start");

    auto items = rows("Köln");
    ASSERT_EQ(countWithPrefix(items, "Verlauf · "), 1u);
    // History is the last group, so back() is the visit. It has no title, and the readable address
    // stands in for it.
    EXPECT_EQ(items.back().title, "http://127.0.0.1:8937/Köln?ort=Düsseldorf&x=€");
    EXPECT_EQ(items.back().subtitle, "Verlauf · http://127.0.0.1:8937/Köln?ort=Düsseldorf&x=€");

    items = rows("münchen");
    // A tab's subtitle gives the host only, a bookmark's the whole address, each with the xn--
    // host turned into letters.
    EXPECT_EQ(countWithPrefix(items, "Tab · münchen.de"), 1u);
    EXPECT_EQ(countWithPrefix(items, "Lesezeichen · https://münchen.de/Straße"), 1u);
    // This host keeps its xn-- form, unlike the one above: not every encoded host is turned into
    // letters. The query matches the bookmark's title, as the address would not.
    EXPECT_EQ(countWithPrefix(rows("Obst"), "Lesezeichen · https://xn--pple-43d.com/"), 1u);
}

TEST_F(PaletteResults, HistoryIsDeduplicatedNewestFirstAndCappedAtTwelve) {
    addHistory("https://a.example/", "Neuer Titel");
    addHistory("https://a.example/", "Alter Titel");
    addHistory("https://b.example/", "");
    auto items = rows("example");
    // Three visits to two addresses make two rows, and the visit nearer the front supplies the
    // title.
    ASSERT_EQ(countWithPrefix(items, "Verlauf · "), 2u);
    EXPECT_EQ(items[items.size() - 2].title, "Neuer Titel");
    EXPECT_EQ(items.back().title, "https://b.example/");  // no title: the address

    // Now 22 different addresses match, more than the limit lets through.
    for (int i = 0; i < 20; ++i) addHistory("https://h" + std::to_string(i) + ".example/", "");
    EXPECT_EQ(countWithPrefix(rows("example"), "Verlauf · "), Palette::historyLimit);
}

TEST_F(PaletteResults, FortyRowsAtMostAndHistoryIsCutFirst) {
    for (int i = 0; i < 15; ++i) addTab("https://t" + std::to_string(i) + ".example/", "Seite " + std::to_string(i));
    std::vector<Bookmark> marks;
    for (int i = 0; i < 15; ++i) marks.push_back({Uuid::random(), "https://b" + std::to_string(i) + ".example/", "Seite"});
    setBookmarks(marks);
    // Twelve visits are just what the history's own limit allows, so a smaller number below can
    // only come from the limit on all rows.
    for (int i = 0; i < 12; ++i) addHistory("https://h" + std::to_string(i) + ".example/", "Seite");

    // Open and ask, two commands ("Seite zusammenfassen", "Auf der Seite suchen"),
    // 15 tabs, 15 bookmarks: room for 6 of the 12 history rows.
    auto items = rows("seite");
    // 2 + 2 + 15 + 15 make 34 rows, and the limit of 40 leaves 6. History comes last and bears the
    // whole cut.
    ASSERT_EQ(items.size(), Palette::rowLimit);
    EXPECT_EQ(countWithPrefix(items, "Tab · "), 15u);
    EXPECT_EQ(countWithPrefix(items, "Lesezeichen · "), 15u);
    EXPECT_EQ(countWithPrefix(items, "Befehl"), 2u);
    EXPECT_EQ(countWithPrefix(items, "Verlauf · "), 6u);

    auto all = rows("");  // 13 commands + 15 tabs + 12 of the bookmarks
    ASSERT_EQ(all.size(), Palette::rowLimit);
    // Without a query there is no history to cut, so the bookmarks are the last group: 40 - 13 -
    // 15 leaves 12, and three are dropped.
    EXPECT_EQ(countWithPrefix(all, "Lesezeichen · "), 12u);
}

TEST_F(PaletteResults, HelperModeListsEveryHelperAndNothingElse) {
    // Would match "Wetter" in an ordinary search; the size check below shows that it stays out
    // here.
    addTab("https://wetter.example/", "Wetter");
    struct Case {
        const char* query;
        const char* rest;
    };
    // Blanks go before the "?", after it and at the end. A lone "?" leaves nothing after "fragen:
    // ", and "?Neuer" must list the helpers, not the command "Neuer Tab".
    for (auto c : {Case{"  ?  Wetter morgen ", "Wetter morgen"}, Case{"?", ""}, Case{"?Neuer", "Neuer"}}) {
        auto items = rows(c.query);
        const auto& helpers = hub->helpers.get();
        ASSERT_EQ(items.size(), helpers.size()) << c.query;
        for (std::size_t i = 0; i < helpers.size(); ++i) {
            EXPECT_EQ(items[i].title, helpers[i].name + " fragen: " + c.rest);
            EXPECT_EQ(items[i].icon.kind, PaletteIcon::Kind::helperMark);
            EXPECT_EQ(items[i].icon.hue, helpers[i].hue);
        }
    }
    // A copy, since the list it comes from is gone after this statement.
    auto zerla = rows("?")[0];
    // Secures the premise of the next check: the model is stored as "opus" and shown as "Opus".
    EXPECT_EQ(hub->helpers->front().model, "opus");
    EXPECT_EQ(zerla.subtitle, "Opus");
}

TEST_F(PaletteResults, RunClosesThePaletteBeforeTheActionAndIgnoresAnIndexOutside) {
    browser->showPalette.set(true);
    bool ran = false, closedFirst = false;
    // The first item keeps an empty action; only the second is ever run.
    std::vector<PaletteItem> items(2);
    items[1].action = [&] {
        ran = true;
        // Reads the flag from within the action, the one place where the order of closing and
        // acting can be seen.
        closedFirst = !browser->showPalette.get();
    };
    // One before the list, one just past its end and one far outside: none may close the palette
    // or run anything.
    for (long outside : {-1L, 2L, 7L}) {
        Palette::run(items, outside, *browser);
        EXPECT_TRUE(browser->showPalette.get()) << outside;
    }
    EXPECT_FALSE(ran);
    Palette::run(items, 1, *browser);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(closedFirst);
}

TEST_F(PaletteResults, ChoosingATabOrACommandRow) {
    auto first = addTab(std::nullopt, "Erster");
    addTab(std::nullopt, "Zweiter");
    auto items = rows("Erster");
    // Rows 0 and 1 are search and ask. No command contains "Erster", so the matching tab is row 2;
    // the check guards the index used next.
    ASSERT_EQ(items[2].subtitle, "Tab · ");
    Palette::run(items, 2, *browser);
    EXPECT_EQ(browser->selectedID.get(), first->id);

    items = rows("Einstellungen");
    // Here a command matches, and commands come before tabs, so row 2 is the command.
    ASSERT_EQ(items[2].title, "Einstellungen");
    Palette::run(items, 2, *browser);
    EXPECT_EQ(browser->sheet.get(), Browser::Sheet::settings);
}

TEST(PaletteKeys, ArrowsStayWithinTheList) {
    struct Case {
        long index;
        std::size_t count;
        long down, up;
    };
    // Down stops at the last row, up at 0, and an empty list gives 0. The last case has an index
    // left over from a longer list: with 5 rows, down from 9 goes to 4, while up knows no count
    // and goes to 8.
    for (auto c : {Case{0, 0, 0, 0}, Case{0, 1, 0, 0}, Case{0, 5, 1, 0}, Case{4, 5, 4, 3}, Case{9, 5, 4, 8}}) {
        EXPECT_EQ(Palette::indexAfterDown(c.index, c.count), c.down) << c.index << "/" << c.count;
        EXPECT_EQ(Palette::indexAfterUp(c.index), c.up) << c.index;
    }
}

}  // namespace
