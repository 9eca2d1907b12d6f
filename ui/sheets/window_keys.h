// A key that works in whatever window a widget is in, while the widget is
// on screen; the window sees it before its focused control does.
#pragma once

#include <gtkmm/widget.h>

#include <functional>

#include <sigc++/connection.h>

namespace kv {

class WindowKey {
public:
    // modifiers: GDK_CONTROL_MASK and the like; other modifiers must not be held.
    WindowKey(Gtk::Widget& owner, guint keyval, GdkModifierType modifiers, std::function<void()> action);
    ~WindowKey();
    WindowKey(const WindowKey&) = delete;
    WindowKey& operator=(const WindowKey&) = delete;

private:
    void attach();

    Gtk::Widget& owner_;
    guint keyval_;
    GdkModifierType modifiers_;
    std::function<void()> action_;
    sigc::connection hierarchy_, key_;
};

}  // namespace kv
