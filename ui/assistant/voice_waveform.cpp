/*
 * Draws a row of round-capped bars whose brightness depends only on a stored clock time. Each tick
 * stores the new time and queues a redraw, and on_draw() reads that time, so all bars of a frame
 * share one moment.
 */
#include "ui/assistant/voice_waveform.h"

#include <algorithm>
#include <cmath>

#include "ui/theme/mark_views.h"
#include "ui/theme/noxel_mark.h"

namespace kv {
namespace {

// Heights of the bars, as fractions of the symbol's edge, left to right.
constexpr double heights[VoiceWaveform::bars] = {0.42, 0.78, 1.0, 0.66, 0.36};

}  // namespace

VoiceWaveform::VoiceWaveform(int size)
    : size_(size), seconds_(NoxelMark::clockSeconds()), ticks_(*this, [this] {
          seconds_ = NoxelMark::clockSeconds();
          queue_draw();
      }) {
    set_size_request(size, size);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
    decorationOnly(*this);  // the button's tooltip names it
}

// Bar i's turn begins at i/5 of the cycle and its glow fades over the next fifth. Bar 1 at 0.3 s:
// 0.1 cycles since its turn, so 0.35 + 0.65 × 0.5 = 0.675.
double VoiceWaveform::opacity(int i, double seconds) {
    const double phase = seconds / cycleSeconds - std::floor(seconds / cycleSeconds);
    double since = phase - double(i) / bars;  // cycles since this bar's turn began
    // Wraps a turn still to come back to the previous cycle: bar 4 at phase 0.1 gives -0.7, which
    // becomes 0.3.
    since -= std::floor(since);
    return restingOpacity + (1 - restingOpacity) * std::max(0.0, 1 - since * bars);
}

bool VoiceWaveform::on_draw(const Cairo::RefPtr<Cairo::Context>& context) {
    cairo_t* cr = context->cobj();
    const double s = size_;
    const double x0 = (get_allocated_width() - s) / 2, y0 = (get_allocated_height() - s) / 2;
    // The symbols' colour: the foreground the style gives the button.
    auto style = get_style_context();
    const Gdk::RGBA colour = style->get_color(style->get_state());
    // The bars span 0.92 of the edge, outer side to outer side. At size 100 the width is 13 and
    // the step 19.75, so the centres run from 10.5 to 89.5.
    const double width = 0.13 * s, step = (0.92 * s - width) / (bars - 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width);
    for (int i = 0; i < bars; ++i) {
        const double x = x0 + 0.04 * s + width / 2 + i * step;
        // The round caps add half a width at each end, so the line itself is one width shorter
        // than the bar.
        const double half = std::max(heights[i] * s - width, 0.0) / 2;
        cairo_set_source_rgba(cr, colour.get_red(), colour.get_green(), colour.get_blue(),
                              colour.get_alpha() * opacity(i, seconds_));
        cairo_move_to(cr, x, y0 + s / 2 - half);
        cairo_line_to(cr, x, y0 + s / 2 + half);
        cairo_stroke(cr);
    }
    return true;
}

}  // namespace kv
