// Reading key combinations, and which points may go into an event.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/input_events.h"
#include "tools/key_names.h"

namespace kv::Input {
namespace {

// Follows a key text on its way to an event: parseCombination splits it into modifier flags and
// one key, editingCommand and namedKey look that key up, and modifierState turns the flags into a
// GDK mask. The last test covers the other input, points, which detail::usable either clamps or
// refuses. The tests share no state and can run in any order.
TEST(KeyNames, Combinations) {
    struct Case {
        const char* text;
        Modifiers flags;
        // Lower-cased, beyond ASCII too (Ä gives ä). The last piece wins: "a+b" gives b, and a
        // trailing plus leaves the key empty while the flags stay.
        const char* key;
        const char* editing;  // null: no editing shortcut
    } cases[] = {
        {"Enter", 0, "enter", nullptr},
        {"ENTER", 0, "enter", nullptr},
        {"  enter\t", 0, "enter", nullptr},
        {"cmd+a", command, "a", WEBKIT_EDITING_COMMAND_SELECT_ALL},
        {"Command+C", command, "c", WEBKIT_EDITING_COMMAND_COPY},
        {"meta+v", command, "v", WEBKIT_EDITING_COMMAND_PASTE},
        {"⌘+x", command, "x", WEBKIT_EDITING_COMMAND_CUT},
        {"cmd + z", command, "z", WEBKIT_EDITING_COMMAND_UNDO},
        {"cmd+shift+z", command | shift, "z", nullptr},
        {"cmd+l", command, "l", nullptr},
        {"ctrl+a", control, "a", nullptr},
        {"control+⌃+a", control, "a", nullptr},
        {"shift+A", shift, "a", nullptr},
        {"⇧+tab", shift, "tab", nullptr},
        {"alt+option+opt+⌥+f", option, "f", nullptr},
        {"a+b", 0, "b", nullptr},
        {"cmd", command, "", nullptr},
        {"cmd+", command, "", nullptr},
        {"cmd+a+ ", command, "", nullptr},  // the last piece was only a blank
        {"+", 0, "", nullptr},
        {"", 0, "", nullptr},
        {"f5", 0, "f5", nullptr},
        {"Ä", 0, "ä", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = parseCombination(c.text);
        EXPECT_EQ(got, (Combination{c.flags, c.key})) << c.text;
        // The flags must match exactly: cmd+z is undo, but cmd+shift+z and ctrl+a give null.
        const char* editing = editingCommand(got);
        // STREQ compares the characters and takes two nulls as equal, so rows without a shortcut
        // need no branch.
        EXPECT_STREQ(editing, c.editing) << c.text;
    }
}

TEST(KeyNames, NamedKeysAndModifierState) {
    struct Case {
        const char* name;
        guint keyval;
    } cases[] = {
        {"enter", GDK_KEY_Return},     {"return", GDK_KEY_Return},   {"tab", GDK_KEY_Tab},
        {"escape", GDK_KEY_Escape},    {"esc", GDK_KEY_Escape},      {"backspace", GDK_KEY_BackSpace},
        {"delete", GDK_KEY_Delete},    {"space", GDK_KEY_space},     {"arrowup", GDK_KEY_Up},
        {"arrowdown", GDK_KEY_Down},   {"arrowleft", GDK_KEY_Left},  {"arrowright", GDK_KEY_Right},
        {"pagedown", GDK_KEY_Page_Down}, {"pageup", GDK_KEY_Page_Up}, {"home", GDK_KEY_Home},
        {"end", GDK_KEY_End},
    };
    for (const auto& c : cases) EXPECT_EQ(namedKey(c.name), c.keyval) << c.name;
    // The lookup is exact: "Enter" fails because names are expected in the lower case
    // parseCombination produces. "f5" parses as a key but has no entry here.
    for (const char* none : {"up", "f5", "Enter", "a", ""}) EXPECT_FALSE(namedKey(none)) << none;

    EXPECT_EQ(modifierState(command), GDK_CONTROL_MASK) << "command is Ctrl here";
    EXPECT_EQ(modifierState(control), GDK_CONTROL_MASK);
    // Command and control share one GDK bit, so the mask can't tell them apart; editingCommand has
    // to work from the flags.
    EXPECT_EQ(modifierState(command | shift | option), GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
    EXPECT_EQ(modifierState(0), 0);
}

TEST(InputPoints, OnlyFiniteNumbersAndClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double limit = detail::pointLimit;
    EXPECT_EQ(detail::usable({12.5, -3}), (PagePoint{12.5, -3}));
    EXPECT_EQ(detail::usable({1e300, -1e300}), (PagePoint{limit, -limit}));
    // Each coordinate is clamped on its own: x drops to the limit, y stays 0.
    EXPECT_EQ(detail::usable({limit + 1, 0}), (PagePoint{limit, 0}));
    EXPECT_FALSE(detail::usable({nan, 0}));
    // Infinity is refused, not clamped like 1e300, and one bad coordinate drops the whole point.
    EXPECT_FALSE(detail::usable({0, inf}));
    EXPECT_FALSE(detail::usable({-inf, nan}));
}

}  // namespace
}  // namespace kv::Input
