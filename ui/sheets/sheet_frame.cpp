#include "ui/sheets/sheet_frame.h"

#include <gtkmm/window.h>

#include "ui/sheets/sheet_style.h"
#include "ui/sheets/sheet_widgets.h"
#include "ui/sheets/window_keys.h"

namespace kv {

SheetFrame::SheetFrame(const std::string& title, int width, int height)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), title_(title), titleLabel_(title) {
    SheetStyle::install();
    get_style_context()->add_class("sheet");
    set_size_request(width, height);
    set_hexpand(false);
    set_vexpand(false);

    titleLabel_.get_style_context()->add_class("sheet-title");
    titleLabel_.set_xalign(0);
    titleRow_.pack_start(titleLabel_, Gtk::PACK_SHRINK);
    titleRow_.pack_start(*SheetWidgets::spacer(), Gtk::PACK_EXPAND_WIDGET);
    done_.set_can_default(true);
    done_.signal_clicked().connect([this] { dismiss(); });
    titleRow_.pack_start(done_, Gtk::PACK_SHRINK);
    SheetWidgets::pad(titleRow_, 18, 12, 12);
    pack_start(titleRow_, Gtk::PACK_SHRINK);
    pack_start(*SheetWidgets::hairline(), Gtk::PACK_SHRINK);
    show_all_children();

    escape_ = std::make_unique<WindowKey>(*this, GDK_KEY_Escape, GdkModifierType(0), [this] { dismiss(); });
    hierarchy_ = signal_hierarchy_changed().connect([this](Gtk::Widget*) { adoptWindow(); });
}

SheetFrame::~SheetFrame() { hierarchy_.disconnect(); }

void SheetFrame::setContent(Gtk::Widget& content) {
    content.set_vexpand(true);
    pack_start(content, Gtk::PACK_EXPAND_WIDGET);
    content.show();
}

void SheetFrame::adoptWindow() {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!window) return;
    window->set_title(title_);
    window->set_resizable(false);
    window->set_default(done_);
}

void SheetFrame::dismiss() {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->hide();
}

}  // namespace kv
