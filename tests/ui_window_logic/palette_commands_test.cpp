/*
 * Runs palette commands by title on real models and checks what they change. For each call run()
 * fetches a new command list, looks for the title and calls the action. The tests then read the
 * result from the models: the open sheet, the settings, the tabs and the bookmarks, and for two of
 * them whether the session file was written to the data folder.
 */
#include "ui/palette/palette_commands.h"

#include <gtest/gtest.h>

#include "models_fixture.h"

using namespace kv;

namespace {

class PaletteCommands : public kv::test::ModelsTest {
protected:
    // The first command with the title wins. FAIL() is reached only when none matched, and it
    // leaves just this helper: the calling test goes on, marked as failed.
    void run(const std::string& title) {
        for (auto& c : paletteCommands(models()))
            if (c.title == title) return c.action();
        FAIL() << "no command " << title;
    }
};

TEST_F(PaletteCommands, TitlesAndSymbolsInOrder) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& c : paletteCommands(models())) got.emplace_back(c.title, c.symbol);
    std::vector<std::pair<std::string, std::string>> expected{
        {"Neuer Tab", "plus"},
        {"Neuer privater Tab", "theatermasks"},
        {"Helfer & Auslöser bearbeiten", "person.2.crop.square.stack"},
        {"Verlauf anzeigen", "clock.arrow.circlepath"},
        {"Passwörter", "key"},
        {"Einstellungen", "gearshape"},
        {"Helfer-Leiste ein/aus", "sidebar.right"},
        {"Seite zusammenfassen", "doc.text.magnifyingglass"},
        {"Lesezeichen setzen/entfernen", "star"},
        {"Tab anheften/lösen", "pin"},
        {"Hintergrund-Tabs schlafen legen", "moon.zzz"},
        {"Werbeblocker ein/aus", "shield.lefthalf.filled"},
        {"Auf der Seite suchen", "text.magnifyingglass"},
    };
    // Adding a command means adding a pair here, and the palette's result tests count on these 13
    // as well.
    EXPECT_EQ(got, expected);
}

TEST_F(PaletteCommands, SheetsFlagsAndToggles) {
    struct Case {
        const char* title;
        Browser::Sheet sheet;
    };
    // Nothing closes a sheet between the rounds, so each command has to replace the one left open
    // before it.
    for (auto c : {Case{"Helfer & Auslöser bearbeiten", Browser::Sheet::helpers},
                   Case{"Verlauf anzeigen", Browser::Sheet::history}, Case{"Passwörter", Browser::Sheet::passwords},
                   Case{"Einstellungen", Browser::Sheet::settings}}) {
        run(c.title);
        EXPECT_EQ(browser->sheet.get(), c.sheet) << c.title;
    }
    // Read first, so the check holds whatever the default is.
    const bool panel = store->settings->showAIPanel;
    run("Helfer-Leiste ein/aus");
    EXPECT_EQ(store->settings->showAIPanel, !panel);
    run("Auf der Seite suchen");
    EXPECT_TRUE(browser->showFind.get());
}

TEST_F(PaletteCommands, NewTabsGoToTheEndSelectedAndAskForTheAddressField) {
    auto first = addTab(std::nullopt, "A");
    addTab(std::nullopt, "B");
    // Selecting the first of two tabs makes the position telling: a tab inserted next to the
    // selected one would leave "B" at the end.
    browser->select(first);
    const auto focus = browser->focusAddressBar.get();
    for (bool priv : {false, true}) {
        run(priv ? "Neuer privater Tab" : "Neuer Tab");
        auto last = browser->tabs->back();
        EXPECT_EQ(browser->selectedID.get(), last->id);
        EXPECT_EQ(last->isPrivate, priv);
        EXPECT_FALSE(last->url.get());
    }
    // The request for focus is a counter. Each of the two commands raises it by one, so a repeated
    // request is still a change.
    EXPECT_EQ(browser->focusAddressBar.get(), focus + 2);
    EXPECT_TRUE(std::filesystem::exists(dataDir() / Browser::sessionFile));
}

TEST_F(PaletteCommands, BookmarkAndPinActOnTheSelectedTab) {
    const auto bookmarks = store->bookmarks->size();
    run("Tab anheften/lösen");  // no tab selected: the session is saved all the same
    EXPECT_TRUE(std::filesystem::exists(dataDir() / Browser::sessionFile));
    run("Lesezeichen setzen/entfernen");
    // Without a selected tab there is nothing to bookmark, and the list stays as it is.
    EXPECT_EQ(store->bookmarks->size(), bookmarks);

    auto blank = addTab(std::nullopt);
    browser->select(blank);
    run("Lesezeichen setzen/entfernen");  // no address: nothing
    EXPECT_EQ(store->bookmarks->size(), bookmarks);

    auto page = addTab("https://example.org/", "");
    browser->selectedID.set(page->id);  // selected without waking it
    run("Lesezeichen setzen/entfernen");
    ASSERT_EQ(store->bookmarks->size(), bookmarks + 1);
    EXPECT_EQ(store->bookmarks->back().title, "example.org");
    // The same command on an address already bookmarked removes it: the count goes from n to n + 1
    // and back.
    run("Lesezeichen setzen/entfernen");
    EXPECT_EQ(store->bookmarks->size(), bookmarks);

    run("Tab anheften/lösen");
    EXPECT_TRUE(page->pinned.get());
    run("Tab anheften/lösen");
    EXPECT_FALSE(page->pinned.get());
}

}  // namespace
