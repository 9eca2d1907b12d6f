/*
 * Turns the menu table into a Gio menu model and, in the same walk, registers the items' actions
 * and keys on the application. A map from action name to closure is made first and each item's
 * action is looked up there, so table and map must use the same names. The closures hold the
 * models by reference, so these must outlive the actions. Closures that need a window ask the
 * application for it when they run, not when the menu is built.
 */
#include "ui/menus.h"

#include <gtk/gtk.h>
#include <gtkmm/aboutdialog.h>
#include <gtkmm/window.h>

#include <functional>
#include <map>

#include "agents/agent_hub.h"
#include "core/store.h"
#include "ui/chat_focus.h"
#include "ui/edit_commands.h"
#include "ui/menu_model.h"
#include "ui/quit_question.h"
#include "ui/theme/noxel_mark.h"
#include "ui/theme/theme.h"
#include "voice/voice.h"

namespace kv {
namespace {

using Handlers = std::map<std::string, std::function<void()>>;

Gtk::Window* activeWindow(const Glib::RefPtr<Gtk::Application>& app) { return app->get_active_window(); }

// The logo as a picture, for the about window.
Glib::RefPtr<Gdk::Pixbuf> logo(int size) {
    // The pixbuf gets its own copy of the pixels, so the surface can go before it is returned.
    // Glib::wrap takes over the one reference made here, which is why nothing is unreferenced.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    NoxelMark::draw(cr, Theme::noxel, size, std::nullopt);
    cairo_destroy(cr);
    GdkPixbuf* picture = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
    cairo_surface_destroy(surface);
    return Glib::wrap(picture);
}

void showAbout(const Glib::RefPtr<Gtk::Application>& app) {
    static Gtk::AboutDialog* about = nullptr;  // one, reused
    if (!about) {
        about = new Gtk::AboutDialog();
        about->set_program_name("Kalvorine");
        about->set_version(KV_VERSION);
        about->set_logo(logo(96));
        // A response hides the window and does not destroy it, since the static pointer is used
        // again at the next call.
        about->signal_response().connect([](int) { about->hide(); });
    }
    if (auto* w = activeWindow(app)) about->set_transient_for(*w);
    about->present();
}

// The menus write their keys the way German desktops do ("Strg+T"), also
// where the user's locale would have GTK write them in English.
void germanModifierNames() {
    // Changes the class that all accelerator labels share, so the names hold for the whole
    // process. The class owns these strings: the old one is freed and a heap copy put in, which
    // lets a second build run this again.
    auto* labels = static_cast<GtkAccelLabelClass*>(g_type_class_ref(GTK_TYPE_ACCEL_LABEL));
    auto set = [](gchar*& field, const char* name) {
        g_free(field);
        field = g_strdup(name);
    };
    set(labels->mod_name_control, "Strg");
    set(labels->mod_name_shift, "Umschalt");
    set(labels->mod_name_alt, "Alt");
    g_type_class_unref(labels);  // the class lives as long as the type
}

Handlers handlers(const Glib::RefPtr<Gtk::Application>& app, const WindowModels& m) {
    using namespace WindowActions;
    Browser& b = m.browser;
    Store& s = m.store;
    // Makes the closure for an editing command: c is fixed now, the window is looked up when the
    // action fires, and without an active one the command is dropped.
    auto edit = [app](EditCommand c) {
        return [app, c] {
            if (auto* w = activeWindow(app)) sendEditCommand(w->gobj(), c);
        };
    };
    // "open-address" counts up, so two uses in a row store two different values, where a flag
    // already true would stay the same.
    Handlers h{
        {"about", [app] { showAbout(app); }},
        {"settings", [&b] { showSheet(b, Browser::Sheet::settings); }},
        {"helpers", [&b] { showSheet(b, Browser::Sheet::helpers); }},
        {"passwords", [&b] { showSheet(b, Browser::Sheet::passwords); }},
        {"hide",
         [app] {
             for (auto* w : app->get_windows()) w->hide();
         }},
        {"quit",
         [app, &b] {
             // Pages that would lose what the user typed are asked about first.
             QuitQuestion::ask(b, activeWindow(app), [app] { app->quit(); });
         }},
        {"new-tab", [&b] { openBlankTab(b, false); }},
        {"new-private-tab", [&b] { openBlankTab(b, true); }},
        {"open-address", [&b] { b.focusAddressBar.set(b.focusAddressBar.get() + 1); }},
        {"palette", [&b] { b.showPalette.set(!b.showPalette.get()); }},
        {"close-tab", [&b] { b.closeSelected(); }},
        {"close-window",
         [app] {
             if (auto* w = activeWindow(app)) w->close();
         }},
        {"undo", edit(EditCommand::undo)},
        {"redo", edit(EditCommand::redo)},
        {"cut", edit(EditCommand::cut)},
        {"copy", edit(EditCommand::copy)},
        {"paste", edit(EditCommand::paste)},
        {"select-all", edit(EditCommand::selectAll)},
        {"find", [&b] { b.showFind.set(true); }},
        {"find-next", [&b] { b.find(false); }},
        {"find-previous", [&b] { b.find(true); }},
        {"reload", [&b] { reloadSelected(b); }},
        {"reload-bypass-cache", [&b] { reloadSelectedBypassingCache(b); }},
        {"toggle-panel", [&s] { toggleAIPanel(s); }},
        {"ask-page",
         [&s] {
             showAIPanel(s);
             ChatFocus::shared().ask();
         }},
        {"voice",
         [&s] {
             showAIPanel(s);
             Voice::shared().toggle();
         }},
        {"zoom-in", [&b] { zoomSelected(b, Zoom::in); }},
        {"zoom-out", [&b] { zoomSelected(b, Zoom::out); }},
        {"zoom-reset", [&b] { zoomSelected(b, Zoom::reset); }},
        {"fullscreen",
         [app] {
             // The state is read from the window itself, not kept in a flag, so the toggle stays
             // right when the desktop changed it. Before the window is realized there is no
             // GdkWindow, and the action asks for fullscreen.
             auto* w = activeWindow(app);
             if (!w) return;
             auto* gdk = gtk_widget_get_window(GTK_WIDGET(w->gobj()));
             if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN)) w->unfullscreen();
             else w->fullscreen();
         }},
        {"back", [&b] { goBackSelected(b); }},
        {"forward", [&b] { goForwardSelected(b); }},
        {"history", [&b] { showSheet(b, Browser::Sheet::history); }},
        {"bookmark", [&b, &s] { toggleBookmarkOfSelected(b, s); }},
        {"next-tab", [&b] { b.cycle(1); }},
        {"previous-tab", [&b] { b.cycle(-1); }},
        {"pin-tab", [&b] { togglePinOfSelected(b); }},
        {"minimize",
         [app] {
             if (auto* w = activeWindow(app)) w->iconify();
         }},
    };
    // Adds tab-1 to tab-9. n is captured by value, so each closure keeps its own number, and
    // selectIndex() gets it counted from 1.
    for (int n = 1; n <= 9; ++n) h["tab-" + std::to_string(n)] = [&b, n] { b.selectIndex(n); };
    return h;
}

}  // namespace

Glib::RefPtr<Gio::Menu> Menus::build(const Glib::RefPtr<Gtk::Application>& app) {
    // The window model, and with it the idle-sleep timer, exists from here on.
    return build(app, WindowModels{Browser::shared(), Store::shared(), AgentHub::shared()});
}

Glib::RefPtr<Gio::Menu> Menus::build(const Glib::RefPtr<Gtk::Application>& app, const WindowModels& models) {
    germanModifierNames();
    auto actions = handlers(app, models);
    auto accels = MainMenu::accelerators();
    auto further = MainMenu::furtherAccelerators();
    auto bar = Gio::Menu::create();
    for (const auto& spec : MainMenu::menus()) {
        auto menu = Gio::Menu::create();
        auto section = Gio::Menu::create();
        for (const auto& item : spec.items) {
            // Items A, B, separator, C become the sections [A, B] and [C]. A separator has no
            // action, so the rest of the loop is skipped.
            if (item.title.empty()) {  // a separator ends a section
                menu->append_section(section);
                section = Gio::Menu::create();
                continue;
            }
            // at() throws std::out_of_range when the table names an action without a handler, so a
            // new item needs its entry in handlers() too. A handler that no item names is not
            // registered.
            app->add_action(item.action, actions.at(item.action));
            section->append(item.title, "app." + item.action);
            std::vector<Glib::ustring> keys;
            // The shown accelerator goes in first because the menu displays the first key of the
            // list; the further ones follow it.
            if (auto it = accels.find(item.action); it != accels.end()) keys.push_back(it->second);
            if (auto it = further.find(item.action); it != further.end()) keys.insert(keys.end(), it->second.begin(), it->second.end());
            if (!keys.empty()) app->set_accels_for_action("app." + item.action, keys);
        }
        menu->append_section(section);
        bar->append_submenu(spec.title, menu);
    }
    return bar;
}

}  // namespace kv
