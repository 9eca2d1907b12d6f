// The main menu as data: its menus, their items in order, each item's action
// name and key. The menu bar, the actions and the accelerators are built
// from this table (ui/menus.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kv {

// A key as written for the other desktop: a character (or "\t", "" for
// none) with Command, Shift, Option and Control.
struct MenuKey {
    enum Modifier : unsigned { command = 1, shift = 2, option = 4, control = 8 };
    std::string key;
    unsigned modifiers = command;

    // The GTK accelerator: Command is <Primary>, Option <Alt>; Shift with Tab
    // is ISO_Left_Tab. Empty for no key.
    std::string accelerator() const;
};

struct MenuItemSpec {
    std::string title;   // empty: a separator
    std::string action;  // action name on the application, without "app."
    MenuKey key;
    // The Linux desktop's usual key, taken when the mapped key already
    // belongs to an earlier item.
    std::string fallback;
    // Further GTK accelerators that Linux browsers answer to with the same
    // action (F5 reloads); the menu shows only the first key.
    std::vector<std::string> alsoKeys = {};
    // The GTK accelerator a Linux user presses for it (Alt+Left goes back),
    // which the menu shows; the mapped key then is a further key.
    std::string desktopKey = {};
};

struct MenuSpec {
    std::string title;
    std::vector<MenuItemSpec> items;
};

namespace MainMenu {

// The seven menus in order.
const std::vector<MenuSpec>& menus();
// Every action's accelerator, the one the menu shows: its desktop key, else
// its mapped key; where two keys become one, the earlier item keeps it and
// the later takes its fallback.
std::map<std::string, std::string> accelerators();
// Every action's further accelerators, after those the mapped keys took.
std::map<std::string, std::vector<std::string>> furtherAccelerators();
// The same key pressed: Command and Control are both Ctrl here.
std::string canonicalAccelerator(const std::string& accelerator);
// How the key of an accelerator is written in German texts: "Strg+T",
// "Strg+Umschalt+H", "Strg+Alt+P", "F11".
std::string keyText(const std::string& accelerator);
// The key text of an action's accelerator, as the menu shows it; empty
// when it has none.
std::string keyTextOf(const std::string& action);
// The keys a browser keeps for itself, as GTK accelerators: the menu's
// command runs before the page sees them, with Shift held or not. Every
// other key goes to the focused page first.
const std::vector<std::string>& browserKeys();

}  // namespace MainMenu
}  // namespace kv
