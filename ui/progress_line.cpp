/*
 * Draws a load bar and eases it along the widget's frame clock: setProgress sets the goal, tick
 * moves shown_ towards it, and on_draw paints shown_. While a callback is installed tick_ holds
 * its id, otherwise 0.
 */
#include "ui/progress_line.h"

#include <algorithm>
#include <cmath>

#include "ui/theme/theme.h"

namespace kv {

ProgressLine::ProgressLine() {
    set_name("progress-line");
    // Room for the bar and twice the glow: 2.5 + 8 = 10.5, rounded up to 11.
    set_size_request(-1, int(std::ceil(height + 2 * glow)));
    set_valign(Gtk::ALIGN_START);
    set_hexpand(true);
}

ProgressLine::~ProgressLine() {
    // The callback holds a bare pointer to this object.
    if (tick_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tick_);
}

double ProgressLine::barWidth(double progress, double available) {
    // At a width of 1000, progress 0.02 gives 80, 0.5 gives 500 and 1.7 gives 1000.
    return std::max(std::clamp(progress, 0.0, 1.0), 0.08) * available;
}

void ProgressLine::draw(cairo_t* cr, double width, double progress) {
    const double w = barWidth(progress, width);
    cairo_save(cr);
    // The glow: the bar's shape widened in steps of fading juice.
    for (int step = 4; step >= 1; --step) {
        // Grows by 4, 3, 2, then 1; the layers overlap, so the glow is densest at the bar.
        double grow = glow * step / 4.0;
        cairo_rectangle(cr, 0, 0, w + grow, height + grow);
        setSource(cr, Theme::juice.opacity(0.8 * 0.18));
        cairo_fill(cr);
    }
    // The gradient spans the bar, not the page: each colour shows at every progress.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, w, 0);
    const Rgba stops[] = {Theme::noxel, Theme::juice, Theme::noxelLight};
    for (int i = 0; i < 3; ++i)
        cairo_pattern_add_color_stop_rgba(gradient, i / 2.0, stops[i].r, stops[i].g, stops[i].b, 1);
    cairo_rectangle(cr, 0, 0, w, height);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    cairo_restore(cr);
}

bool ProgressLine::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    draw(cr->cobj(), get_allocated_width(), shown_);
    return true;
}

void ProgressLine::reset(double progress) {
    from_ = to_ = shown_ = progress;
    if (tick_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tick_);
    tick_ = 0;
    queue_draw();
}

void ProgressLine::setProgress(double progress) {
    // Compared with the goal, so repeating it does not restart the easing.
    if (progress == to_) return;
    // Starting from what is shown avoids a jump when the goal changes midway.
    from_ = shown_;
    to_ = progress;
    // Zero makes tick take the next frame's time as the start.
    start_ = 0;
    if (!get_mapped()) {
        reset(progress);
        return;
    }
    if (!tick_) tick_ = gtk_widget_add_tick_callback(GTK_WIDGET(gobj()), tick, this, nullptr);
}

gboolean ProgressLine::tick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<ProgressLine*>(data);
    gint64 now = gdk_frame_clock_get_frame_time(clock);
    if (!self->start_) self->start_ = now;
    // Frame times are in microseconds: after 125000 of 250000, t is 0.5 and eased 0.75.
    double t = std::min(1.0, (now - self->start_) / (easeSeconds * 1e6));
    double eased = 1 - (1 - t) * (1 - t);  // ease-out
    self->shown_ = self->from_ + (self->to_ - self->from_) * eased;
    self->queue_draw();
    if (t < 1) return G_SOURCE_CONTINUE;
    // The callback ends by its return value, so its id must not be removed again.
    self->tick_ = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace kv
