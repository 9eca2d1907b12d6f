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
    return top && top != parts().window && gtk_widget_get_visible(top);
}

void host(WebKitWebView* view) {
    GtkWidget* w = GTK_WIDGET(view);
    if (windowOf(w)) return;
    GtkWidget* content = contentView();
    g_object_ref(w);
    if (GtkWidget* parent = gtk_widget_get_parent(w)) gtk_container_remove(GTK_CONTAINER(parent), w);
    gtk_widget_set_halign(w, GTK_ALIGN_FILL);
    gtk_widget_set_valign(w, GTK_ALIGN_FILL);
    gtk_overlay_add_overlay(GTK_OVERLAY(content), w);
    gtk_widget_show(w);
    g_object_unref(w);
}

}  // namespace kv::Workshop
