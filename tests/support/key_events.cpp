#include "support/key_events.h"

#include <gtk/gtk.h>

#include <initializer_list>

namespace kv::test {

void pressKey(GdkWindow* window, guint keyval, GdkModifierType modifiers) {
    GdkDisplay* display = gdk_window_get_display(window);
    guint16 code = 0;
    guint state = modifiers;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n)) {
        for (gint i = 0; i < n; ++i)
            if (keys[i].group == 0 && keys[i].level <= 1) {
                code = guint16(keys[i].keycode);
                if (keys[i].level == 1) state |= GDK_SHIFT_MASK;
                break;
            }
        g_free(keys);
    }
    GdkSeat* seat = gdk_display_get_default_seat(display);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        e->key.window = GDK_WINDOW(g_object_ref(window));
        e->key.keyval = keyval;
        e->key.state = state;
        e->key.hardware_keycode = code;
        e->key.time = GDK_CURRENT_TIME;
        gdk_event_set_device(e, gdk_seat_get_keyboard(seat));
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

}  // namespace kv::test
