// The mouse's back and forward buttons (8 and 9) fire the application's
// "back" and "forward" actions, the keys of "Zurück" and "Vorwärts", wherever
// the pointer is in the window. The window sees the press before the widget
// under the pointer: the page's own view would take it otherwise.
#pragma once

#include <gtkmm/gesturemultipress.h>
#include <gtkmm/window.h>

namespace kv {

class MouseNavigation {
public:
    static constexpr guint backButton = 8, forwardButton = 9;

    explicit MouseNavigation(Gtk::Window& window);

private:
    Gtk::Window& window_;
    Glib::RefPtr<Gtk::GestureMultiPress> gesture_;
};

}  // namespace kv
