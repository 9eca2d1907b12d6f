/*
 * Builds the menu bar from the table of MainMenu::menus(): one top item with a submenu per menu,
 * and in it a separator or a command item per entry. A command item carries only the name of its
 * application action, and its key text comes from MainMenu::keyTextOf(), so titles, keys and
 * actions are all changed in the table.
 */
#include "ui/menu_bar.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/separatormenuitem.h>

#include "ui/menu_model.h"

namespace kv {
namespace {

Gtk::MenuItem* commandItem(const MenuItemSpec& spec) {
    auto* item = Gtk::make_managed<Gtk::MenuItem>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 24);
    auto* title = Gtk::make_managed<Gtk::Label>(spec.title);
    title->set_xalign(0);
    row->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
    const std::string key = MainMenu::keyTextOf(spec.action);
    if (!key.empty()) {
        auto* keyLabel = Gtk::make_managed<Gtk::Label>(key);
        keyLabel->set_name("menu-key");
        keyLabel->get_style_context()->add_class("menu-key");
        keyLabel->set_xalign(1);
        row->pack_end(*keyLabel, Gtk::PACK_SHRINK);
        // Kept for keyLabel(). The pointer owns nothing; the label lives in the item's own row.
        item->set_data("key", keyLabel);
    }
    item->add(*row);
    // The item greys out with its action and fires it; the keys themselves
    // are the application's accelerators.
    gtk_actionable_set_action_name(GTK_ACTIONABLE(item->gobj()), ("app." + spec.action).c_str());
    return item;
}

}  // namespace

MenuBarView::MenuBarView() {
    set_name("menu-bar");
    for (const auto& spec : MainMenu::menus()) {
        auto* top = Gtk::make_managed<Gtk::MenuItem>(spec.title);
        auto* menu = Gtk::make_managed<Gtk::Menu>();
        for (const auto& item : spec.items) {
            // An empty title is what marks a separator in the table.
            if (item.title.empty()) menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
            else menu->append(*commandItem(item));
        }
        menu->show_all();  // a submenu is no child: showing the bar does not show it
        top->set_submenu(*menu);
        append(*top);
    }
    show_all();
}

std::string MenuBarView::keyLabel(Gtk::MenuItem& item) {
    // Items without a key never had the data set, so the lookup gives null and the text is empty.
    auto* label = static_cast<Gtk::Label*>(item.get_data("key"));
    return label ? std::string(label->get_text()) : "";
}

}  // namespace kv
