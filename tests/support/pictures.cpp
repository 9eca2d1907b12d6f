#include "support/pictures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace kv::test {
namespace {

// Calls back with each pixel (x, y, 0xAARRGGBB) of the widget as it draws itself.
void eachDrawnPixel(Gtk::Widget& widget, const std::function<void(int, int, std::uint32_t)>& pixel) {
    const int w = widget.get_allocated_width(), h = widget.get_allocated_height();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget.gobj(), cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixel(x, y, reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    cairo_surface_destroy(surface);
}

}  // namespace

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
    auto near = [](std::uint32_t component, double wanted) {
        return std::abs(int(component & 255) - int(std::lround(wanted * 255))) <= 12;
    };
    int count = 0;
    eachDrawnPixel(widget, [&](int, int, std::uint32_t p) {
        if ((p >> 24) == 255 && near(p >> 16, colour.r) && near(p >> 8, colour.g) && near(p, colour.b)) ++count;
    });
    return count;
}

std::uint32_t drawnPixel(Gtk::Widget& widget, int x, int y) {
    std::uint32_t found = 0;
    eachDrawnPixel(widget, [&](int px, int py, std::uint32_t p) {
        if (px == x && py == y) found = p;
    });
    return found;
}

}  // namespace kv::test
