#include "ui/assistant/thumbnail.h"

#include <gdk/gdk.h>

#include <algorithm>

#include "ui/theme/shapes.h"

namespace kv {

std::optional<Thumbnail::Size> Thumbnail::displaySize(double w, double h) {
    if (!(h > 0) || !(w > 0)) return std::nullopt;
    const double aspect = w / h;
    const double width = std::min(170 * aspect, 260.0);
    return Size{width, width / aspect};
}

Thumbnail* Thumbnail::create(const std::string& bytes, Rgba colour) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* image = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (image) g_object_ref(image);
    g_object_unref(loader);
    if (!image) return nullptr;
    auto size = displaySize(gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image));
    if (!size) {
        g_object_unref(image);
        return nullptr;
    }
    return Gtk::make_managed<Thumbnail>(image, *size, colour);
}

Thumbnail::Thumbnail(GdkPixbuf* image, Size size, Rgba colour) : image_(image), size_(size), colour_(colour) {
    set_size_request(int(size.width + 0.5), int(size.height + 0.5));
    set_halign(Gtk::ALIGN_START);
    set_margin_start(22);
    set_tooltip_text("Was der Helfer hier gesehen hat");
}

Thumbnail::~Thumbnail() { g_object_unref(image_); }

void Thumbnail::setColour(const Rgba& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    queue_draw();
}

bool Thumbnail::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
    cairo_t* cr = context->cobj();
    cairo_save(cr);
    roundedRectPath(cr, 0, 0, size_.width, size_.height, 8);
    cairo_clip(cr);
    cairo_scale(cr, size_.width / gdk_pixbuf_get_width(image_), size_.height / gdk_pixbuf_get_height(image_));
    gdk_cairo_set_source_pixbuf(cr, image_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    roundedRectPath(cr, 0.5, 0.5, size_.width - 1, size_.height - 1, 7.5);
    setSource(cr, colour_.opacity(0.4));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    return true;
}

}  // namespace kv
