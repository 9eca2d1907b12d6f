// The toolbar's key: present while the password store holds logins for the
// tab's site; its popover lists them and fills the one picked into the page.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>

#include <memory>
#include <vector>

#include <sigc++/connection.h>

#include "core/passwords.h"

namespace kv {

class BrowserTab;

class LoginMenu : public Gtk::Box {
public:
    LoginMenu(Passwords& passwords, std::shared_ptr<BrowserTab> tab);
    ~LoginMenu() override;

    Gtk::Button& keyButton() { return key_; }
    bool isOpen() const { return open_; }
    // The popover's content while it is open.
    Gtk::Widget* list() { return open_ ? popover_->get_child() : nullptr; }
    // The rows' buttons while it is open, in order.
    const std::vector<Gtk::Button*>& rows() const { return rows_; }

private:
    void render();
    void toggle();
    void close();
    void pick(const PasswordEntry& entry);
    void dropPopover();

    Passwords& passwords_;
    std::shared_ptr<BrowserTab> tab_;
    std::vector<PasswordEntry> entries_;
    Gtk::Button key_;
    // GTK's own; null once it is destroyed (a weak pointer).
    Gtk::Popover* popover_ = nullptr;
    GObject* popoverObject_ = nullptr;
    bool open_ = false;
    std::vector<Gtk::Button*> rows_;
    std::vector<sigc::connection> connections_;
};

}  // namespace kv
