/*
 * Draws a widget into an image in memory and copies its pixels out, so that tests can read or
 * count colours without a screenshot. Counting and single-pixel reads each draw the widget afresh.
 */
#include "support/pictures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstdlib>

namespace kv::test {

Picture drawn(Gtk::Widget& widget) {
    Picture picture;
    picture.width = widget.get_allocated_width();
    picture.height = widget.get_allocated_height();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget.gobj(), cr);
    cairo_destroy(cr);
    // Cairo may still hold drawing back; the flush must come before the bytes are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    picture.pixels.reserve(std::size_t(picture.width) * picture.height);
    // Rows start stride bytes apart, which may be more than width × 4, so each row is addressed by
    // itself.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    cairo_surface_destroy(surface);
    return picture;
}

bool near(std::uint32_t pixel, const Rgba& colour, int tolerance) {
    auto close = [&](std::uint32_t component, double wanted) {
        // A wanted 0.2 becomes 51, so tolerance 12 accepts 39 to 63. The mask drops the higher
        // components left by the shift.
        return std::abs(int(component & 255) - int(std::lround(wanted * 255))) <= tolerance;
    };
    // ARGB32 holds premultiplied colour; only at alpha 255 do the components equal the colour
    // itself.
    return (pixel >> 24) == 255 && close(pixel >> 16, colour.r) && close(pixel >> 8, colour.g) && close(pixel, colour.b);
}

std::string jpeg(int w, int h) {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    gdk_pixbuf_fill(p, 0x336699ff);
    gchar* data = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(p, &data, &size, "jpeg", nullptr, nullptr);
    std::string out(data, size);
    g_free(data);
    g_object_unref(p);
    return out;
}

int pixelsNear(Gtk::Widget& widget, const Rgba& colour) {
    const auto picture = drawn(widget);
    int count = 0;
    for (auto p : picture.pixels)
        if (near(p, colour)) ++count;
    return count;
}

std::uint32_t drawnPixel(Gtk::Widget& widget, int x, int y) { return drawn(widget).at(x, y); }

}  // namespace kv::test
