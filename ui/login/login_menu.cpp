/*
 * Shows a key button while the password store has entries for the tab's address, and builds a new
 * popover each time the button opens it. A change of address or of the store runs render(), which
 * refreshes the entries and closes a list that no longer fits. A row's click goes through pick(),
 * which hides the popover and starts the fill. GTK may destroy the popover first, so
 * popoverObject_ is checked before popover_ is used.
 */
#include "ui/login/login_menu.h"

#include <gtkmm/label.h>

#include "base/url.h"
#include "core/tab.h"
#include "ui/login/login_fill.h"
#include "ui/theme/style.h"
#include "ui/theme/symbols.h"

namespace kv {

LoginMenu::LoginMenu(Passwords& passwords, std::shared_ptr<BrowserTab> tab)
    : passwords_(passwords), tab_(std::move(tab)) {
    set_name("login-menu");
    auto* icon = Symbols::image("key.fill", 16);
    icon->get_style_context()->add_class("noxel-light");
    key_.add(*icon);
    Style::hoverButton(key_, 6);  // as the toolbar's other buttons
    key_.set_tooltip_text("Gespeicherte Anmeldung eintragen");
    key_.set_valign(Gtk::ALIGN_CENTER);
    key_.signal_clicked().connect([this] { toggle(); });
    pack_start(key_, Gtk::PACK_SHRINK);
    key_.show_all();
    // A show_all() on a parent would otherwise reveal the key on pages without logins; render()
    // alone decides.
    set_no_show_all(true);

    connections_.push_back(tab_->url.observe([this] { render(); }));
    connections_.push_back(passwords_.entries.observe([this] { render(); }));
    // The popover goes before the key it points at: GTK would otherwise
    // destroy it with the key, and the popover's own destructor would then
    // touch a freed widget.
    g_signal_connect(gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, LoginMenu* self) { self->dropPopover(); }), this);
    render();
}

LoginMenu::~LoginMenu() {
    for (auto& c : connections_) c.disconnect();
    dropPopover();
}

void LoginMenu::dropPopover() {
    open_ = false;
    rows_.clear();
    if (!popoverObject_) {  // none, or GTK destroyed it with the key
        popover_ = nullptr;
        return;
    }
    GtkWidget* popover = GTK_WIDGET(popover_->gobj());
    // The weak pointer is removed while its address is still registered and the object alive;
    // GObject would otherwise write to this member during the destruction.
    g_object_remove_weak_pointer(G_OBJECT(popover), reinterpret_cast<gpointer*>(&popoverObject_));
    popover_ = nullptr;
    popoverObject_ = nullptr;
    gtk_widget_destroy(popover);
}

void LoginMenu::render() {
    auto entries = passwords_.entriesFor(tab_->url.get());
    // Moving to another page with the same entries leaves an open popover alone.
    if (entries != entries_) close();  // its rows would be stale
    entries_ = std::move(entries);
    set_visible(!entries_.empty());
}

void LoginMenu::toggle() {
    if (open_) {
        close();
        return;
    }
    if (entries_.empty()) return;
    // The last one, closed, goes now: nothing of it runs any more.
    dropPopover();
    const auto url = tab_->url.get();
    const std::string host = url ? urlHost(*url) : "";

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    column->set_margin_start(12);
    column->set_margin_end(12);
    column->set_margin_top(12);
    column->set_margin_bottom(12);
    // The 24 are the two side margins of 12, so column and margins together are at least 260 wide.
    column->set_size_request(260 - 24, -1);
    auto* heading = Gtk::make_managed<Gtk::Label>("Anmelden auf " + host);
    heading->get_style_context()->add_class("login-heading");
    heading->set_xalign(0);
    heading->set_margin_bottom(4);
    column->pack_start(*heading, Gtk::PACK_SHRINK);

    rows_.clear();
    for (const auto& entry : entries_) {
        auto* row = Gtk::make_managed<Gtk::Button>();
        Style::hoverButton(*row, 0);
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        content->set_margin_start(8);
        content->set_margin_end(8);
        content->set_size_request(-1, 28);
        content->pack_start(*Symbols::image("person.crop.circle", 14), Gtk::PACK_SHRINK);
        auto* name = Gtk::make_managed<Gtk::Label>(entry.username.empty() ? "(ohne Benutzername)" : entry.username);
        name->set_xalign(0);
        name->set_ellipsize(Pango::ELLIPSIZE_END);
        content->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
        row->add(*content);
        // Captures a copy of the entry, since render() may replace entries_ while the row still
        // exists.
        row->signal_clicked().connect([this, entry] { pick(entry); });
        column->pack_start(*row, Gtk::PACK_SHRINK);
        rows_.push_back(row);
    }

    popover_ = Gtk::make_managed<Gtk::Popover>(key_);
    popoverObject_ = G_OBJECT(popover_->gobj());
    // GObject sets popoverObject_ to null when the popover goes; popover_ itself would be left
    // dangling.
    g_object_add_weak_pointer(popoverObject_, reinterpret_cast<gpointer*>(&popoverObject_));
    popover_->get_style_context()->add_class("login-popover");
    popover_->set_position(Gtk::POS_BOTTOM);
    popover_->add(*column);
    column->show_all();
    // Also covers a popover closed by Escape or a click elsewhere, where toggle() and close() do
    // not run.
    popover_->signal_closed().connect([this] {
        open_ = false;
        rows_.clear();
    });
    open_ = true;
    popover_->popup();
}

void LoginMenu::close() {
    // Only hidden: a row's click may be what closes it.
    if (!popoverObject_) popover_ = nullptr;  // GTK destroyed it with the key
    if (open_ && popover_) popover_->popdown();
    open_ = false;
    rows_.clear();
}

void LoginMenu::pick(const PasswordEntry& entry) {
    // Hiding keeps the row and its handler alive, so the entry reference, which points into that
    // handler, is still valid below.
    close();
    // The coroutine holds its own entry and a share in the tab, but only a reference to the
    // password store, which must outlive it.
    spawn(LoginFill::fill(passwords_, tab_, entry));
}

}  // namespace kv
