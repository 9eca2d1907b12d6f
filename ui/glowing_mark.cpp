/*
 * Draws the logo over a soft radial glow that reaches past the widget's own area. The widget asks
 * only for the mark's size, so the glow takes no room in the layout. The allocation step widens
 * the clip by the glow's radius, and drawing then paints the fade first and the mark, centred, on
 * top.
 */
#include "ui/glowing_mark.h"

#include "ui/theme/mark_views.h"
#include "ui/theme/noxel_mark.h"

namespace kv {

GlowingMarkView::GlowingMarkView(Rgba colour, int size, Rgba glow, int radius)
    : colour_(colour), glow_(glow), size_(size), radius_(radius) {
    set_has_window(false);  // draws beyond its allocation
    set_size_request(size, size);
    set_halign(Gtk::ALIGN_CENTER);
    decorationOnly(*this);
}

void GlowingMarkView::on_size_allocate(Gtk::Allocation& allocation) {
    Gtk::DrawingArea::on_size_allocate(allocation);
    // Set after the base class's allocation, or the glow would be cut off at the widget's edge. An
    // allocation 64 wide with radius 20 gives a clip 104 wide.
    Gtk::Allocation clip(allocation.get_x() - radius_, allocation.get_y() - radius_,
                         allocation.get_width() + 2 * radius_, allocation.get_height() + 2 * radius_);
    set_clip(clip);
}

bool GlowingMarkView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    cairo_t* c = cr->cobj();
    const double w = get_allocated_width(), h = get_allocated_height();
    const double cx = w / 2, cy = h / 2;
    // A blurred shadow of the mark, drawn as a radial fade from its middle.
    cairo_pattern_t* fade = cairo_pattern_create_radial(cx, cy, 0, cx, cy, size_ / 2.0 + radius_);
    cairo_pattern_add_color_stop_rgba(fade, 0, glow_.r, glow_.g, glow_.b, glow_.a);
    cairo_pattern_add_color_stop_rgba(fade, 0.45, glow_.r, glow_.g, glow_.b, glow_.a * 0.6);
    cairo_pattern_add_color_stop_rgba(fade, 1, glow_.r, glow_.g, glow_.b, 0);
    cairo_set_source(c, fade);
    cairo_paint(c);
    cairo_pattern_destroy(fade);
    cairo_translate(c, cx - size_ / 2.0, cy - size_ / 2.0);
    NoxelMark::draw(c, colour_, size_, std::nullopt);
    return true;
}

}  // namespace kv
