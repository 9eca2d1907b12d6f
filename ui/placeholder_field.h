// A borderless one-line text field whose placeholder stays while it is empty,
// also while it has the keyboard focus.
#pragma once

#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <string>

namespace kv {

class PlaceholderField : public Gtk::Overlay {
public:
    explicit PlaceholderField(const std::string& placeholder);

    Gtk::Entry& entry() { return entry_; }
    Gtk::Label& placeholder() { return placeholder_; }

private:
    Gtk::Entry entry_;
    Gtk::Label placeholder_;
};

}  // namespace kv
