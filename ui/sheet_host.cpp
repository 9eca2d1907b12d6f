#include "ui/sheet_host.h"

#include "ui/slot_views.h"

namespace kv {

SheetHost::SheetHost(Browser& browser, Gtk::Widget& anchor) : browser_(browser), anchor_(anchor) {
    connection_ = browser_.sheet.observe([this] { update(); });
    update();
}

SheetHost::~SheetHost() {
    connection_.disconnect();
    close();
}

void SheetHost::close() {
    shown_.reset();
    if (window_) window_->hide();
    window_.reset();
}

void SheetHost::update() {
    const auto wanted = browser_.sheet.get();
    if (wanted == shown_) return;
    close();
    if (!wanted) return;
    // Each presentation makes the sheet's view afresh.
    Gtk::Widget* content = SlotViews::sheet(*wanted);
    if (!content) return;
    shown_ = wanted;
    window_ = std::make_unique<Gtk::Window>();
    // A dialog of the main window: over it, not in the task list, and with
    // no minimise or maximise button (the window manager reads the functions).
    window_->set_modal(true);
    window_->set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    window_->set_skip_taskbar_hint(true);
    window_->set_skip_pager_hint(true);
    gtk_window_set_destroy_with_parent(window_->gobj(), TRUE);
    window_->signal_realize().connect([this] {
        GdkWindow* gdk = window_->get_window()->gobj();
        gdk_window_set_functions(gdk, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
        gdk_window_set_decorations(gdk, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
    });
    if (auto* top = dynamic_cast<Gtk::Window*>(anchor_.get_toplevel())) window_->set_transient_for(*top);
    window_->set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    window_->get_style_context()->add_class("kalvorine-main");
    window_->add(*content);
    window_->signal_hide().connect([this] {
        // Closed by the user or the window manager: the model follows.
        if (shown_ && browser_.sheet.get() == shown_) {
            shown_.reset();
            browser_.sheet.set(std::nullopt);
        }
    });
    content->show();
    window_->present();
}

}  // namespace kv
