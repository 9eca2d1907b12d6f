/*
 * Stacks a label on a frameless entry and ties the label's visibility to the length of the entry's
 * text.
 */
#include "ui/placeholder_field.h"

namespace kv {

PlaceholderField::PlaceholderField(const std::string& placeholder) : placeholder_(placeholder) {
    get_style_context()->add_class("placeholder-field");
    entry_.set_has_frame(false);
    entry_.set_hexpand(true);
    add(entry_);
    placeholder_.get_style_context()->add_class("placeholder");
    placeholder_.set_xalign(0);
    placeholder_.set_halign(Gtk::ALIGN_FILL);
    placeholder_.set_valign(Gtk::ALIGN_CENTER);
    placeholder_.set_ellipsize(Pango::ELLIPSIZE_END);
    // Otherwise a parent's show_all would put the label over typed text.
    placeholder_.set_no_show_all(true);
    add_overlay(placeholder_);
    // Lets clicks on the label reach the entry below it.
    set_overlay_pass_through(placeholder_, true);
    auto update = [this] { placeholder_.set_visible(entry_.get_text_length() == 0); };
    entry_.signal_changed().connect(update);
    entry_.show();
    update();
}

}  // namespace kv
