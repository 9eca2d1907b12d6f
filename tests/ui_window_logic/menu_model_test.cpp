/*
 * Compares the static tables of MainMenu with written-out expectations: the menus, the key shown
 * for an action, further keys for some actions, and the German key texts. The action name ties
 * them together: an item names its action, accelerators() gives the key for it, and keyTextOf()
 * the text to show. Wherever keys are checked for clashes they pass through canonicalAccelerator()
 * first, so that two spellings of one key count as the same.
 */
#include "ui/menu_model.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kv;

namespace {

TEST(MainMenu, MenusInOrder) {
    std::vector<std::string> titles;
    for (const auto& m : MainMenu::menus()) titles.push_back(m.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Kalvorine", "Ablage", "Bearbeiten", "Darstellung", "Verlauf", "Tabs",
                                                "Fenster"}));
    // Index 5 is "Tabs" in the order just checked. Its numbered entries fill 3 to 11, nine in a
    // row after three others.
    const auto& tabs = MainMenu::menus()[5].items;
    // Stops the test here if the size is off, as the indexes below would reach outside the list.
    ASSERT_EQ(tabs.size(), 12u);
    EXPECT_EQ(tabs[3].title, "Tab 1");
    EXPECT_EQ(tabs[11].title, "Tab 9");
}

TEST(MainMenu, KeysMapToTheseAccelerators) {
    // A copy, because the lookup with [] below adds an empty entry for a missing action. Such an
    // action then fails as an unequal text.
    auto accels = MainMenu::accelerators();
    // A selection, not the whole table: an accelerator that is missing here goes unnoticed by this
    // test. A new action with a key should get its own row.
    const std::pair<const char*, const char*> expected[] = {
        {"settings", "<Primary>comma"},
        {"helpers", "<Primary><Shift>h"},
        {"passwords", "<Primary><Alt>p"},
        {"quit", "<Primary>q"},
        {"new-tab", "<Primary>t"},
        {"new-private-tab", "<Primary><Shift>n"},
        {"open-address", "<Primary>l"},
        {"palette", "<Primary>k"},
        {"close-tab", "<Primary>w"},
        {"close-window", "<Primary><Shift>w"},
        {"undo", "<Primary>z"},
        {"redo", "<Primary><Shift>z"},
        {"cut", "<Primary>x"},
        {"copy", "<Primary>c"},
        {"paste", "<Primary>v"},
        {"select-all", "<Primary>a"},
        {"find", "<Primary>f"},
        {"find-next", "<Primary>g"},
        {"find-previous", "<Primary><Shift>g"},
        {"reload", "<Primary>r"},
        {"reload-bypass-cache", "<Primary><Shift>r"},
        {"toggle-panel", "<Primary>j"},
        {"ask-page", "<Primary>e"},
        {"voice", "<Primary><Shift>space"},
        {"zoom-in", "<Primary>plus"},
        {"zoom-out", "<Primary>minus"},
        {"zoom-reset", "<Primary>0"},
        {"fullscreen", "F11"},  // Command+Control+F would be Ctrl+F, which finds
        // The keys Linux users press, which the menu shows.
        {"back", "<Alt>Left"},
        {"forward", "<Alt>Right"},
        {"history", "<Primary>h"},
        {"bookmark", "<Primary>d"},
        {"next-tab", "<Control>Tab"},
        {"previous-tab", "<Control><Shift>ISO_Left_Tab"},
        {"pin-tab", "<Primary><Shift>p"},
        {"tab-1", "<Primary>1"},
        {"tab-9", "<Primary>9"},
        {"minimize", "<Primary>m"},
    };
    for (const auto& [action, accel] : expected) EXPECT_EQ(accels[action], accel) << action;
    // Works only for actions that are not in the table above, since [] would have added them to
    // the copy.
    EXPECT_FALSE(accels.contains("about"));
    // No dock brings a hidden window back: hiding has no key, Strg+H shows the history.
    EXPECT_FALSE(accels.contains("hide"));
}

TEST(MainMenu, TheMappedKeysBehindTheShownOnesAndLinuxBrowserKeysAreFurtherKeys) {
    const std::map<std::string, std::vector<std::string>> expected{
        {"back", {"<Primary>bracketleft"}},
        {"forward", {"<Primary>bracketright"}},
        {"reload", {"F5"}},
        {"reload-bypass-cache", {"<Shift>F5"}},
        {"history", {"<Primary>y"}},
        {"next-tab", {"<Primary>Page_Down"}},
        {"previous-tab", {"<Primary>Page_Up"}},
        {"zoom-in", {"<Primary>equal", "<Primary>KP_Add"}},
        {"zoom-out", {"<Primary>KP_Subtract"}},
    };
    // Compared as a whole map, so an extra action or a different order of an action's keys fails
    // too.
    EXPECT_EQ(MainMenu::furtherAccelerators(), expected);
    std::set<std::string> keys;
    // Only collects the shown keys; clashes among them are the next test's concern. The further
    // keys must then be new both to these and to each other.
    for (const auto& [action, accel] : MainMenu::accelerators()) keys.insert(MainMenu::canonicalAccelerator(accel));
    for (const auto& [action, more] : MainMenu::furtherAccelerators())
        for (const auto& accel : more) EXPECT_TRUE(keys.insert(MainMenu::canonicalAccelerator(accel)).second) << accel;
}

TEST(MainMenu, EveryItemHasAnActionAndNoKeyIsTakenTwice) {
    std::set<std::string> actions, keys;
    auto accels = MainMenu::accelerators();
    for (const auto& menu : MainMenu::menus())
        for (const auto& item : menu.items) {
            // Entries without a title carry no action to check, and several of them would clash on
            // the same empty name.
            if (item.title.empty()) continue;
            EXPECT_TRUE(actions.insert(item.action).second) << item.action;
            // Checked in one direction: an item with a key must have an accelerator, while one
            // without a key may have an accelerator or none.
            if (!item.key.key.empty()) {
                EXPECT_TRUE(accels.contains(item.action)) << item.action;
            }
        }
    // Comparing plain texts would not do: "<Primary>Tab" and "<Control>Tab" are the same key on
    // Linux but differ as strings.
    for (const auto& [action, accel] : accels) EXPECT_TRUE(keys.insert(MainMenu::canonicalAccelerator(accel)).second) << accel;
    // Both modifiers mean Ctrl here, so the doubled one has to collapse into one.
    EXPECT_EQ(MainMenu::canonicalAccelerator("<Primary><Control>f"), MainMenu::canonicalAccelerator("<Control>f"));
}

TEST(MainMenu, KeyTextsInGerman) {
    // "about" has no accelerator and yields an empty text. "previous-tab" is bound to
    // ISO_Left_Tab, the key symbol that Shift+Tab produces, yet reads as plain "Tab".
    const std::pair<const char*, const char*> cases[] = {
        {"new-tab", "Strg+T"},          {"helpers", "Strg+Umschalt+H"}, {"passwords", "Strg+Alt+P"},
        {"settings", "Strg+,"},         {"back", "Alt+←"},              {"voice", "Strg+Umschalt+Leertaste"},
        {"previous-tab", "Strg+Umschalt+Tab"}, {"fullscreen", "F11"},   {"about", ""},
        {"forward", "Alt+→"},           {"history", "Strg+H"},
    };
    for (const auto& [action, text] : cases) EXPECT_EQ(MainMenu::keyTextOf(action), text) << action;
}

}  // namespace
