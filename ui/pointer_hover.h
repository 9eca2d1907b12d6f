// Whether the pointer is over a widget or anything inside it, for hover looks
// that GTK's own :hover cannot give (a child shown only while hovered).
//
// A widget's crossing events alone cannot tell: a child with an input window
// of its own (a button, a drawing area) lies beside the widget's window, so
// entering the child is a leave of the widget, and showing or hiding a child
// under the pointer makes crossings of its own. A hover that hides the child
// on such a leave shows it again on the next enter, forever. Here every
// crossing asks which window is under the pointer now.
#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <vector>

#include <sigc++/connection.h>

namespace kv {

class PointerHover {
public:
    // changed runs with the new state on every real change.
    PointerHover(Gtk::Widget& area, std::function<void(bool)> changed);
    ~PointerHover();
    PointerHover(const PointerHover&) = delete;
    PointerHover& operator=(const PointerHover&) = delete;

    // A child of the area with a window of its own: the pointer may leave the
    // area straight from it, which only the child hears.
    void watch(Gtk::Widget& child);
    bool inside() const { return inside_; }

    // Whether the window under the device's pointer belongs to the area or a
    // widget inside it.
    static bool pointerWithin(Gtk::Widget& area, GdkDevice* device);

private:
    bool crossed(GdkEventCrossing* event);

    Gtk::Widget& area_;
    std::function<void(bool)> changed_;
    bool inside_ = false;
    std::vector<sigc::connection> connections_;
};

}  // namespace kv
