/*
 * Starts an X server and opens a second GDK connection to it from the test process, through which
 * the root window, and so the whole screen, is read.
 */
#include "support/private_display.h"

#include <glib.h>

#include <cstdlib>
#include <stdexcept>

namespace kv::test {

PrivateDisplay::PrivateDisplay(int width, int height) : server_(width, height) {
    display_ = gdk_display_open(server_.name().c_str());
    if (!display_) throw std::runtime_error("cannot open " + server_.name());
}

// The connection closes here, before server_ is destroyed as a member, so the server outlives its
// client.
PrivateDisplay::~PrivateDisplay() {
    if (display_) gdk_display_close(display_);
}

std::shared_ptr<GdkPixbuf> PrivateDisplay::shot() {
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display_));
    GdkPixbuf* picture =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    // shared_ptr calls a custom deleter even for a null pointer, so a failed picture must be
    // checked for.
    return std::shared_ptr<GdkPixbuf>(picture, [](GdkPixbuf* p) {
        if (p) g_object_unref(p);
    });
}

bool Pixel::near(int red, int green, int blue, int tolerance) const {
    return std::abs(r - red) <= tolerance && std::abs(g - green) <= tolerance && std::abs(b - blue) <= tolerance;
}

Pixel pixelAt(GdkPixbuf* picture, int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                      x * gdk_pixbuf_get_n_channels(picture);
    return Pixel{p[0], p[1], p[2]};
}

}  // namespace kv::test
