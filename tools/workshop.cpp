#include "tools/workshop.h"

namespace kv::Workshop {
namespace {

struct Parts {
    GtkWidget* window;
    GtkWidget* content;
};

Parts& parts() {
    static Parts p = [] {
        GtkWidget* w = gtk_offscreen_window_new();
        // Taking the focus makes a window look for a held mnemonic key by
        // asking the X server about its own window, which an off-screen
        // window does not have there (BadWindow); without a mnemonic
        // modifier it does not ask.
        gtk_window_set_mnemonic_modifier(GTK_WINDOW(w), GdkModifierType(0));
        // Every child of an overlay is allocated the overlay's whole area, so
        // all hosted views are mapped and render side by side in the stack.
        GtkWidget* content = gtk_overlay_new();
        gtk_widget_set_size_request(content, width, height);
        gtk_container_add(GTK_CONTAINER(w), content);
        gtk_widget_show_all(w);
        return Parts{w, content};
    }();
    return p;
}

bool allocated(GtkWidget* w) { return gtk_widget_get_allocated_width(w) > 1 && gtk_widget_get_allocated_height(w) > 1; }

// Shown by a window the user sees; a page in a hidden window, or hidden
// inside one, is throttled.
bool seen(GtkWidget* view, GtkWidget* top) { return top != parts().window && gtk_widget_get_mapped(view); }

}  // namespace

GtkWidget* window() { return parts().window; }

GtkWidget* contentView() { return parts().content; }

GtkWidget* windowOf(GtkWidget* widget) {
    if (!widget) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    return top != widget && GTK_IS_WINDOW(top) ? top : nullptr;
}

bool onScreen(WebKitWebView* view) {
    GtkWidget* top = view ? windowOf(GTK_WIDGET(view)) : nullptr;
    return top && seen(GTK_WIDGET(view), top);
}

void host(WebKitWebView* view) {
    GtkWidget* w = GTK_WIDGET(view);
    GtkWidget* top = windowOf(w);
    if (top && seen(w, top)) {
        // Just taken over by the window: lay it out now rather than at the
        // window's next frame, so that input does not find it without a size.
        GtkWidget* parent = gtk_widget_get_parent(w);
        if (!allocated(w) && parent && allocated(parent)) gtk_container_check_resize(GTK_CONTAINER(parent));
        return;
    }
    if (top == parts().window) {
        if (!allocated(w)) gtk_container_check_resize(GTK_CONTAINER(top));
        return;
    }
    g_object_ref(w);
    if (GtkWidget* parent = gtk_widget_get_parent(w)) gtk_container_remove(GTK_CONTAINER(parent), w);
    gtk_widget_set_halign(w, GTK_ALIGN_FILL);
    gtk_widget_set_valign(w, GTK_ALIGN_FILL);
    gtk_overlay_add_overlay(GTK_OVERLAY(contentView()), w);
    gtk_widget_show(w);
    g_object_unref(w);
    // An off-screen window lays out only on request, and a view moved in
    // keeps its old size until then.
    gtk_container_check_resize(GTK_CONTAINER(parts().window));
}

void takeFocus() {
    GtkWindow* w = GTK_WINDOW(parts().window);
    if (gtk_window_has_toplevel_focus(w)) return;
    // No device on this event: the window would ask the X server about it.
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.in = TRUE;
    gtk_widget_send_focus_change(GTK_WIDGET(w), event);
    gdk_event_free(event);
}

}  // namespace kv::Workshop
