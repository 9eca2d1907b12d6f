// The main window's menu bar, built from the main menu's table: each item
// fires its application action and shows its key in the words of the
// window's tooltips ("Strg+Umschalt+Tab"), not in GTK's own.
#pragma once

#include <gtkmm/menubar.h>

namespace kv {

class MenuBarView : public Gtk::MenuBar {
public:
    MenuBarView();

    // The key text an item shows; empty for an item without a key.
    static std::string keyLabel(Gtk::MenuItem& item);
};

}  // namespace kv
