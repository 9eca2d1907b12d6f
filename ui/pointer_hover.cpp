/*
 * Funnels the crossings of an area and its watched children into one handler, which works out the
 * state anew and reports it only when it differs from inside_.
 */
#include "ui/pointer_hover.h"

#include <algorithm>

namespace kv {

PointerHover::PointerHover(Gtk::Widget& area, std::function<void(bool)> changed)
    : area_(area), changed_(std::move(changed)) {
    area_.add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
    connections_.push_back(area_.signal_enter_notify_event().connect(sigc::mem_fun(*this, &PointerHover::crossed)));
    connections_.push_back(area_.signal_leave_notify_event().connect(sigc::mem_fun(*this, &PointerHover::crossed)));
}

PointerHover::~PointerHover() {
    // The handlers are bound to this object, while the area may live on.
    for (auto& c : connections_) c.disconnect();
}

void PointerHover::watch(Gtk::Widget& child) {
    // Without this the list would grow each time children are replaced.
    std::erase_if(connections_, [](const sigc::connection& c) { return !c.connected(); });  // children gone
    child.add_events(Gdk::LEAVE_NOTIFY_MASK);
    connections_.push_back(child.signal_leave_notify_event().connect(sigc::mem_fun(*this, &PointerHover::crossed)));
}

bool PointerHover::pointerWithin(Gtk::Widget& area, GdkDevice* device) {
    // A keyboard device has no pointer position to look up.
    if (!device || gdk_device_get_source(device) == GDK_SOURCE_KEYBOARD) return false;
    GdkWindow* under = gdk_device_get_window_at_position(device, nullptr, nullptr);
    if (!under) return false;
    gpointer owner = nullptr;
    // GTK stores the widget that owns a GDK window as the window's user data.
    gdk_window_get_user_data(under, &owner);
    if (!owner || !GTK_IS_WIDGET(owner)) return false;
    auto* widget = GTK_WIDGET(owner);
    return widget == area.gobj() || gtk_widget_is_ancestor(widget, area.gobj());
}

bool PointerHover::crossed(GdkEventCrossing* event) {
    bool now;
    if (event->mode == GDK_CROSSING_GRAB || event->mode == GDK_CROSSING_GTK_GRAB)
        now = event->type == GDK_ENTER_NOTIFY;  // a menu or dialog takes the pointer: no hover behind it
    else
        now = pointerWithin(area_, gdk_event_get_device(reinterpret_cast<GdkEvent*>(event)));
    if (now != inside_) {
        // Set before the callback, which may itself cause crossings or read inside().
        inside_ = now;
        changed_(now);
    }
    // Lets other handlers see the event too.
    return false;
}

}  // namespace kv
