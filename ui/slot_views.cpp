#include "ui/slot_views.h"

#include <gtkmm/box.h>

#include "agents/helper.h"
#include "ui/sheets/sheets.h"

namespace kv::SlotViews {

Gtk::Widget* sidebar() {
    auto* place = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    place->get_style_context()->add_class("sarvel");
    return place;
}

Gtk::Widget* palette() { return nullptr; }
Gtk::Widget* sheet(Browser::Sheet which) { return Sheets::make(which, SheetModels::shared()); }

Gtk::Widget* startPage() {
    auto* place = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    place->set_name("start-page");
    place->get_style_context()->add_class("night");
    return place;
}

Gtk::Widget* findBar() { return nullptr; }
Gtk::Widget* saveBanner(const SavePrompt&) { return nullptr; }
Gtk::Widget* loginMenu(const std::shared_ptr<BrowserTab>&) { return nullptr; }
Gtk::Widget* downloads() { return Sheets::downloads(SheetModels::shared()); }

Gtk::Widget* emptyChat(const Helper&, std::function<void(const std::string&)>) {
    auto* place = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    place->set_name("empty-chat");
    place->set_vexpand(true);
    return place;
}

Gtk::Widget* voiceStrip(const Helper&) { return nullptr; }

}  // namespace kv::SlotViews
