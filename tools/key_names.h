// Reading key combinations such as "cmd+shift+z": modifier names, the named
// keys, and the editing commands that stand in for the editing shortcuts.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <string>
#include <string_view>

#include "tools/input.h"

namespace kv::Input {

struct Combination {
    Modifiers flags = 0;
    std::string key;  // lower case; empty when the combination names none
    bool operator==(const Combination&) const = default;
};

// Lower-cases the text, splits it at "+", drops empty pieces and trims
// blanks from the rest; modifier names add their flag, any other piece is
// the key (the last one wins).
Combination parseCombination(std::string_view text);

// The key of a name such as "enter" or "pagedown", or nothing.
std::optional<guint> namedKey(std::string_view name);

// The editing command that command+key stands for ("SelectAll" for a, …),
// or null when the combination is no editing shortcut.
const char* editingCommand(const Combination& combination);

// The event state of the modifiers.
GdkModifierType modifierState(Modifiers flags);

}  // namespace kv::Input
