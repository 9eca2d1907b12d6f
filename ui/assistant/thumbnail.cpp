/*
 * Decodes image bytes and draws the picture with rounded corners and a thin border, shrinking it
 * in proportion when its place is narrow. create() decodes and fixes the display size once; after
 * that the height asked for a width and the drawing both come from fitted(), so they agree. The
 * widget holds one reference to the pixbuf until it is destroyed.
 */
#include "ui/assistant/thumbnail.h"

#include <gdk/gdk.h>

#include <algorithm>

#include "ui/theme/shapes.h"

namespace kv {
namespace {

// A thumbnail never asks for less: a narrow panel still shows a picture.
constexpr int leastWidth = 32;

int pixels(double length) { return int(length + 0.5); }

}  // namespace

std::optional<Thumbnail::Size> Thumbnail::displaySize(double w, double h) {
    // Written as negations so that NaN is refused too.
    if (!(h > 0) || !(w > 0)) return std::nullopt;
    const double aspect = w / h;
    // 1600 × 900 would be 302 wide at a height of 170, so it becomes 260 × 146.25; a square image
    // becomes 170 × 170.
    const double width = std::min(170 * aspect, 260.0);
    return Size{width, width / aspect};
}

Thumbnail* Thumbnail::create(const std::string& bytes, Rgba colour) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // The close stands first in the condition because a loader must be closed before its last
    // reference goes, even after a failed write.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* image = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The pixbuf belongs to the loader, so it needs a reference of its own before the loader is
    // released. The constructor takes that reference over.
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

Thumbnail::Size Thumbnail::fitted(double width) const {
    const double w = std::min(width, size_.width);
    return {w, w * size_.height / size_.width};
}

Gtk::SizeRequestMode Thumbnail::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void Thumbnail::get_preferred_width_vfunc(int& minimum, int& natural) const {
    natural = pixels(size_.width);
    // GTK wants a minimum no larger than the natural width: a 10 × 100 image is 17 wide, so its
    // minimum is 17, not 32.
    minimum = std::min(leastWidth, natural);
}

void Thumbnail::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
    get_preferred_width_vfunc(minimum, natural);
}

void Thumbnail::get_preferred_height_vfunc(int& minimum, int& natural) const {
    minimum = natural = pixels(size_.height);
}

void Thumbnail::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
    minimum = natural = pixels(fitted(width).height);
}

bool Thumbnail::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
    cairo_t* cr = context->cobj();
    const Size shown = fitted(get_allocated_width());
    cairo_save(cr);
    roundedRectPath(cr, 0, 0, shown.width, shown.height, 8);
    cairo_clip(cr);
    // From here one unit is one image pixel, so the pixbuf painted at the origin fills exactly the
    // shown size.
    cairo_scale(cr, shown.width / gdk_pixbuf_get_width(image_), shown.height / gdk_pixbuf_get_height(image_));
    gdk_cairo_set_source_pixbuf(cr, image_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    // Drops the clip and the scale; the border would otherwise be stretched with the picture.
    cairo_restore(cr);
    // Half a pixel inwards, the 1 px line covers whole pixels just inside the picture's edge, and
    // the radius shrinks by the same half.
    roundedRectPath(cr, 0.5, 0.5, shown.width - 1, shown.height - 1, 7.5);
    setSource(cr, colour_.opacity(0.4));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    return true;
}

}  // namespace kv
