#include "ui/menus.h"

#include "core/browser.h"

namespace kv {

Glib::RefPtr<Gio::Menu> Menus::build(const Glib::RefPtr<Gtk::Application>& app) {
    // The window model, and with it the idle-sleep timer, exists from here on.
    Browser::shared();
    auto main = Gio::Menu::create();

    auto appMenu = Gio::Menu::create();
    app->add_action("quit", [] {
        if (auto a = Gio::Application::get_default()) a->quit();
    });
    appMenu->append("Kalvorine beenden", "app.quit");
    app->set_accel_for_action("app.quit", "<Primary>q");
    main->append_submenu("Kalvorine", appMenu);

    return main;
}

}  // namespace kv
