/*
 * Reads a web view's allocated size from GTK, and answers nothing for a null or unrealized view or
 * one without a real size.
 */
#include "tools/view_size.h"

namespace kv::Tools {

std::optional<ViewSize> viewSize(WebKitWebView* view) {
    GtkWidget* widget = view ? GTK_WIDGET(view) : nullptr;
    if (!widget || !gtk_widget_get_realized(widget)) return std::nullopt;
    // A widget that was never allocated reports 1 × 1.
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    // One side of 1 is enough to refuse: 800 × 1 gives nothing.
    if (width <= 1 || height <= 1) return std::nullopt;
    return ViewSize{double(width), double(height)};
}

}  // namespace kv::Tools
