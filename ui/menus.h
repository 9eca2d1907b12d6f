// The application's main menu.
#pragma once

#include <giomm/menu.h>
#include <gtkmm/application.h>

namespace kv {

struct Menus {
    // Builds the menu model and registers its actions and accelerators on app.
    static Glib::RefPtr<Gio::Menu> build(const Glib::RefPtr<Gtk::Application>& app);
};

}  // namespace kv
