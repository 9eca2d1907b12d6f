/*
 * Draws the logo from shapes given as fractions of the edge, so one description serves any size. A
 * pulsing mark gets its phase from clockSeconds() through workingPhase(), and draw() turns that
 * into a strength per drupelet with opacity(). No state is kept between frames.
 */
#include "ui/theme/noxel_mark.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "base/date.h"
#include "ui/theme/theme.h"

namespace kv::NoxelMark {

double opacity(int i, std::optional<double> phase) {
    if (!phase) return 1;
    // Adding 1 keeps v positive for a phase in 0…1, as i/11 is at most 10/11. The fraction f is
    // then how far the phase has moved past the drupelet's turn.
    double v = *phase + 1 - i / 11.0;
    double f = std::fabs(v - std::trunc(v));
    // Phase 0.5, drupelet 5: f = 0.045, opacity 0.90. Drupelet 0 has f = 0.5 and stays at 0.45.
    return 0.45 + 0.55 * std::max(0.0, 1 - 4 * f);
}

// Below an edge of about 17 px the stem would get thinner than a pixel.
double stemWidth(double size) { return std::max(0.06 * size, 1.0); }

double workingPhase(double t) {
    // 0.8 cycles a second: at t = 2 the phase is 0.6.
    double v = 0.8 * t;
    return v - std::trunc(v);
}

double clockSeconds() { return double(g_get_real_time()) / 1e6 - Date::referenceOffset; }

void draw(cairo_t* cr, const Rgba& colour, double s, std::optional<double> phase) {
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // Leaves.
    cairo_new_path(cr);
    // x0, y0 must be the current point, since cairo starts the curve there.
    auto quad = [&](double x0, double y0, double cx, double cy, double x, double y) {
        // A quadratic curve as the cubic cairo draws.
        cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x),
                       y + 2.0 / 3 * (cy - y), x, y);
    };
    cairo_move_to(cr, 0.5 * s, 0.24 * s);
    quad(0.5 * s, 0.24 * s, 0.28 * s, 0.06 * s, 0.12 * s, 0.14 * s);
    quad(0.12 * s, 0.14 * s, 0.3 * s, 0.26 * s, 0.5 * s, 0.24 * s);
    cairo_move_to(cr, 0.5 * s, 0.24 * s);
    quad(0.5 * s, 0.24 * s, 0.72 * s, 0.06 * s, 0.88 * s, 0.14 * s);
    quad(0.88 * s, 0.14 * s, 0.7 * s, 0.26 * s, 0.5 * s, 0.24 * s);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    setSource(cr, Theme::leaf);
    cairo_fill(cr);
    // Stem.
    cairo_move_to(cr, 0.5 * s, 0.24 * s);
    cairo_line_to(cr, 0.54 * s, 0.04 * s);
    cairo_set_line_width(cr, stemWidth(s));
    // Still in the leaf colour, as the fill above left the source in place.
    cairo_stroke(cr);
    // Drupelets, bottom first.
    for (int i = 0; i < 11; ++i) {
        // Later drupelets paint over earlier ones, so the order of the table matters.
        const auto& d = drupelets[i];
        double a = opacity(i, phase);
        double cx = d.x * s, cy = d.y * s, r = d.r * s;
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        setSource(cr, colour.opacity(a));
        cairo_fill(cr);
        // Highlight: an ellipse 0.55 r wide and 0.45 r high.
        double hx = cx - r + 0.45 * r, hy = cy - r + 0.35 * r, hw = 0.55 * r, hh = 0.45 * r;
        // The unit circle becomes an ellipse under the scaled matrix. Restoring drops the matrix
        // but not the path, which cairo keeps outside the saved state.
        cairo_save(cr);
        cairo_translate(cr, hx + hw / 2, hy + hh / 2);
        cairo_scale(cr, hw / 2, hh / 2);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        // The highlight fades along with its drupelet.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35 * a);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

}  // namespace kv::NoxelMark
