#include "ui/assistant/side_scroller.h"

#include <algorithm>
#include <cmath>

namespace kv {

SideScroller::SideScroller(Gtk::Widget& content, Rgba background)
    : background_(background),
      leading_(Gtk::make_managed<Fade>(*this, false)),
      trailing_(Gtk::make_managed<Fade>(*this, true)) {
    scroller_.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
    // No scroll indicator: after a turn of the wheel its window would lie
    // over the row and take the next turns.
    scroller_.set_overlay_scrolling(false);
    scroller_.add(content);
    add(scroller_);
    for (Fade* fade : {leading_, trailing_}) {
        add_overlay(*fade);
        set_overlay_pass_through(*fade, true);  // clicks and the wheel reach the row
    }
    auto redraw = [this] {
        leading_->queue_draw();
        trailing_->queue_draw();
    };
    offset()->signal_value_changed().connect(redraw);
    offset()->signal_changed().connect(redraw);
    // Before the scroller's own handling, which ignores the wheel's up and
    // down on a row that scrolls only sideways.
    scroller_.signal_scroll_event().connect([this](GdkEventScroll* e) { return wheel(e); }, false);
}

bool SideScroller::moreBeyond(bool trailing) {
    const auto o = offset();
    if (trailing) return o->get_value() + o->get_page_size() < o->get_upper() - 0.5;
    return o->get_value() > o->get_lower() + 0.5;
}

bool SideScroller::wheel(GdkEventScroll* event) {
    double along = 0;
    switch (event->direction) {
    case GDK_SCROLL_UP:
    case GDK_SCROLL_LEFT: along = -1; break;
    case GDK_SCROLL_DOWN:
    case GDK_SCROLL_RIGHT: along = 1; break;
    case GDK_SCROLL_SMOOTH: along = event->delta_x + event->delta_y; break;
    }
    const auto o = offset();
    if (along == 0 || o->get_upper() <= o->get_page_size()) return false;
    // The step GTK scrolls by for a wheel click over a view this wide.
    const double step = std::pow(o->get_page_size(), 2.0 / 3.0);
    o->set_value(std::clamp(o->get_value() + along * step, o->get_lower(), o->get_upper() - o->get_page_size()));
    return true;
}

SideScroller::Fade::Fade(SideScroller& owner, bool trailing) : owner_(owner), trailing_(trailing) {
    set_has_window(false);
    set_halign(trailing ? Gtk::ALIGN_END : Gtk::ALIGN_START);
    set_valign(Gtk::ALIGN_FILL);
}

void SideScroller::Fade::get_preferred_width_vfunc(int& minimum, int& natural) const { minimum = natural = fadeWidth; }

void SideScroller::Fade::get_preferred_height_vfunc(int& minimum, int& natural) const { minimum = natural = 0; }

bool SideScroller::Fade::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
    if (!owner_.moreBeyond(trailing_)) return true;
    cairo_t* cr = context->cobj();
    const double w = get_allocated_width();
    // Clear on the row's side, the background in full over the last pixels at the edge.
    const double clear = trailing_ ? 0 : w, solid = trailing_ ? w - 4 : 4;
    cairo_pattern_t* fade = cairo_pattern_create_linear(clear, 0, solid, 0);
    const Rgba& b = owner_.background_;
    cairo_pattern_add_color_stop_rgba(fade, 0, b.r, b.g, b.b, 0);
    cairo_pattern_add_color_stop_rgba(fade, 1, b.r, b.g, b.b, b.a);
    cairo_pattern_set_extend(fade, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, w, get_allocated_height());
    cairo_set_source(cr, fade);
    cairo_fill(cr);
    cairo_pattern_destroy(fade);
    return true;
}

}  // namespace kv
