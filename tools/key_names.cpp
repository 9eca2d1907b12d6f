/*
 * Turns the text of a key combination into what Input::press sends. The parsed combination goes to
 * editingCommand first; only when that gives null do modifierState and namedKey supply the parts
 * of a key event. The tables are matched exactly and hold lower-case names, so callers rely on
 * parseCombination having lower-cased the text.
 */
#include "tools/key_names.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace kv::Input {
namespace {

constexpr std::array<std::pair<std::string_view, guint>, 16> namedKeys{{
    {"enter", GDK_KEY_Return},
    {"return", GDK_KEY_Return},
    {"tab", GDK_KEY_Tab},
    {"escape", GDK_KEY_Escape},
    {"esc", GDK_KEY_Escape},
    {"backspace", GDK_KEY_BackSpace},
    {"delete", GDK_KEY_Delete},
    {"space", GDK_KEY_space},
    {"arrowup", GDK_KEY_Up},
    {"arrowdown", GDK_KEY_Down},
    {"arrowleft", GDK_KEY_Left},
    {"arrowright", GDK_KEY_Right},
    {"pagedown", GDK_KEY_Page_Down},
    {"pageup", GDK_KEY_Page_Up},
    {"home", GDK_KEY_Home},
    {"end", GDK_KEY_End},
}};

constexpr std::array<std::pair<std::string_view, Modifier>, 13> modifierNames{{
    {"cmd", command},
    {"command", command},
    {"meta", command},
    {"⌘", command},
    {"shift", shift},
    {"⇧", shift},
    {"alt", option},
    {"option", option},
    {"opt", option},
    {"⌥", option},
    {"ctrl", control},
    {"control", control},
    {"⌃", control},
}};

constexpr std::array<std::pair<std::string_view, const char*>, 5> editingShortcuts{{
    {"a", WEBKIT_EDITING_COMMAND_SELECT_ALL},
    {"c", WEBKIT_EDITING_COMMAND_COPY},
    {"v", WEBKIT_EDITING_COMMAND_PASTE},
    {"x", WEBKIT_EDITING_COMMAND_CUT},
    {"z", WEBKIT_EDITING_COMMAND_UNDO},
}};

}  // namespace

// "Cmd+Shift+Z" gives the flags command and shift with the key "z". A "+" can't be the key itself:
// it only separates, so "+" alone leaves the key empty.
Combination parseCombination(std::string_view text) {
    Combination out;
    for (const auto& raw : splitKeepingEmpty(lowercased(text), '+')) {
        if (raw.empty()) continue;
        std::string piece = trimBlanks(raw);
        bool isModifier = false;
        for (const auto& [name, flag] : modifierNames)
            if (piece == name) {
                out.flags |= flag;
                isModifier = true;
            }
        if (!isModifier) out.key = std::move(piece);
    }
    return out;
}

std::optional<guint> namedKey(std::string_view name) {
    for (const auto& [n, keyval] : namedKeys)
        if (n == name) return keyval;
    return std::nullopt;
}

const char* editingCommand(const Combination& combination) {
    // Equality, not a bit test: with shift added, cmd+shift+z must not run the plain undo. ctrl+a
    // gets null too and goes out as key events.
    if (combination.flags != command) return nullptr;
    for (const auto& [key, cmd] : editingShortcuts)
        if (key == combination.key) return cmd;
    return nullptr;
}

GdkModifierType modifierState(Modifiers flags) {
    unsigned state = 0;
    // Both modifiers map to the one Control bit, so cmd+l and ctrl+l yield the same event state.
    if (flags & (command | control)) state |= GDK_CONTROL_MASK;
    if (flags & shift) state |= GDK_SHIFT_MASK;
    if (flags & option) state |= GDK_MOD1_MASK;
    return GdkModifierType(state);
}

}  // namespace kv::Input
