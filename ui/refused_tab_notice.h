// The notice over the page that a tab was not opened or woken because the
// process is short of file handles; it stays until the user closes it.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>

namespace kv {

class RefusedTabNotice : public Gtk::Box {
public:
    explicit RefusedTabNotice(std::function<void()> close);

    Gtk::Label& text() { return text_; }
    Gtk::Button& closeButton() { return close_; }

private:
    Gtk::Label text_;
    Gtk::Button close_{"Schließen"};
};

}  // namespace kv
