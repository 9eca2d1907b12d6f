#include "tools/input_events.h"

#include <algorithm>
#include <cmath>

namespace kv::Input::detail {
namespace {

GdkSeat* seatOf(GtkWidget* widget) { return gdk_display_get_default_seat(gtk_widget_get_display(widget)); }

// A new event of the type aimed at the view's own window, or null when the
// view cannot take one.
GdkEvent* newEvent(WebKitWebView* view, GdkEventType type) {
    if (!ready(view)) return nullptr;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    if (!window) return nullptr;
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(window));
    return event;
}

// Pointer events need the seat's pointer as device and source, else GDK
// complains about every one.
void setPointer(GdkEvent* event, WebKitWebView* view) {
    GdkDevice* pointer = gdk_seat_get_pointer(seatOf(GTK_WIDGET(view)));
    gdk_event_set_device(event, pointer);
    gdk_event_set_source_device(event, pointer);
}

void rootCoordinates(GdkEvent* event, PagePoint p, gdouble* xRoot, gdouble* yRoot) {
    int ox = 0, oy = 0;
    gdk_window_get_root_coords(event->any.window, 0, 0, &ox, &oy);
    *xRoot = ox + p.x;
    *yRoot = oy + p.y;
}

void deliver(WebKitWebView* view, GdkEvent* event) {
    gtk_widget_event(GTK_WIDGET(view), event);
    gdk_event_free(event);
}

}  // namespace

// Monotonic milliseconds: the time base the engine itself falls back to,
// and the one it compares for counting clicks.
guint32 eventTime() { return guint32(g_get_monotonic_time() / 1000); }

bool ready(WebKitWebView* view) {
    GtkWidget* w = GTK_WIDGET(view);
    // An allocation of 1 × 1 is what a widget has before its first one.
    return gtk_widget_get_realized(w) && gtk_widget_get_allocated_width(w) > 1 &&
           gtk_widget_get_allocated_height(w) > 1;
}

std::optional<PagePoint> usable(PagePoint p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return PagePoint{std::clamp(p.x, -pointLimit, pointLimit), std::clamp(p.y, -pointLimit, pointLimit)};
}

void sendMotion(WebKitWebView* view, PagePoint point, guint state) {
    auto p = usable(point);
    GdkEvent* event = p ? newEvent(view, GDK_MOTION_NOTIFY) : nullptr;
    if (!event) return;
    auto& m = event->motion;
    m.time = eventTime();
    m.x = p->x;
    m.y = p->y;
    m.state = state;
    rootCoordinates(event, *p, &m.x_root, &m.y_root);
    setPointer(event, view);
    deliver(view, event);
}

void sendButton(WebKitWebView* view, GdkEventType type, PagePoint point, guint state, std::optional<guint32> time) {
    auto p = usable(point);
    GdkEvent* event = p ? newEvent(view, type) : nullptr;
    if (!event) return;
    auto& b = event->button;
    b.time = time.value_or(eventTime());
    b.x = p->x;
    b.y = p->y;
    b.button = GDK_BUTTON_PRIMARY;
    b.state = state;
    rootCoordinates(event, *p, &b.x_root, &b.y_root);
    setPointer(event, view);
    deliver(view, event);
}

void sendScroll(WebKitWebView* view, PagePoint point, double deltaY) {
    auto p = usable(point);
    GdkEvent* event = p && std::isfinite(deltaY) ? newEvent(view, GDK_SCROLL) : nullptr;
    if (!event) return;
    auto& s = event->scroll;
    s.time = eventTime();
    s.x = p->x;
    s.y = p->y;
    s.direction = GDK_SCROLL_SMOOTH;
    s.delta_x = 0;
    s.delta_y = deltaY;
    rootCoordinates(event, *p, &s.x_root, &s.y_root);
    setPointer(event, view);
    deliver(view, event);
}

void sendKey(WebKitWebView* view, GdkEventType type, guint keyval, guint state) {
    GdkEvent* event = newEvent(view, type);
    if (!event) return;
    auto& k = event->key;
    k.time = eventTime();
    k.keyval = keyval;
    k.state = state;
    // The key that makes the character on the keyboard in use gives the
    // event its code; one on the second level needs Shift, as when typed.
    // Characters the keyboard lacks go without a key and arrive as text.
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(GTK_WIDGET(view))),
                                          keyval, &keys, &count) &&
        count > 0) {
        const GdkKeymapKey* best = std::min_element(keys, keys + count, [](const auto& a, const auto& b) {
            return std::pair(a.group, a.level) < std::pair(b.group, b.level);
        });
        k.hardware_keycode = guint16(best->keycode);
        k.group = guint8(best->group);
        if (best->level == 1) k.state |= GDK_SHIFT_MASK;
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(seatOf(GTK_WIDGET(view))));
    deliver(view, event);
}

}  // namespace kv::Input::detail
