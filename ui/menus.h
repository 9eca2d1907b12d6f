// The application's main menu: every browser command with its key.
#pragma once

#include <giomm/menu.h>
#include <gtkmm/application.h>

#include "ui/window_actions.h"

namespace kv {

struct Menus {
    // Builds the menu bar's model and registers its actions and keys on app,
    // acting on the process's models.
    static Glib::RefPtr<Gio::Menu> build(const Glib::RefPtr<Gtk::Application>& app);
    // The same on the given models.
    static Glib::RefPtr<Gio::Menu> build(const Glib::RefPtr<Gtk::Application>& app, const WindowModels& models);
};

}  // namespace kv
