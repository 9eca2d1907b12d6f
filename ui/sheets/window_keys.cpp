/*
 * Binds a key press to an action through the window that currently holds the owner widget. attach
 * connects to that window and runs again when the owner's place in the widget tree changes, so the
 * key follows it. The owner is held by reference and must outlive this object.
 */
#include "ui/sheets/window_keys.h"

#include <gtkmm/window.h>

namespace kv {

WindowKey::WindowKey(Gtk::Widget& owner, guint keyval, GdkModifierType modifiers, std::function<void()> action)
    : owner_(owner), keyval_(keyval), modifiers_(modifiers), action_(std::move(action)) {
    hierarchy_ = owner_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { attach(); });
    attach();
}

WindowKey::~WindowKey() {
    hierarchy_.disconnect();
    key_.disconnect();
}

void WindowKey::attach() {
    // Drops the previous window first, or moving the owner would leave two handlers.
    key_.disconnect();
    // Outside a window get_toplevel returns another widget, and the cast gives null; the next
    // hierarchy change tries again.
    auto* window = dynamic_cast<Gtk::Window*>(owner_.get_toplevel());
    if (!window) return;
    key_ = window->signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            // The mask removes lock keys such as Caps Lock, which would otherwise spoil the exact
            // comparison.
            const auto held = GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
            // The pressed letter is lowered, so keyval_ has to be given in lower case.
            const guint key = gdk_keyval_to_lower(event->keyval);
            const bool enter = keyval_ == GDK_KEY_Return && key == GDK_KEY_KP_Enter;
            if ((key != keyval_ && !enter) || held != modifiers_ || !owner_.get_mapped()) return false;
            action_();
            return true;
        },
        /*after=*/false);
}

}  // namespace kv
