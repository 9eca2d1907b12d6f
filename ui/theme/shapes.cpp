/*
 * Adds closed outlines to the current cairo path and leaves filling or stroking to the caller.
 */
#include "ui/theme/shapes.h"

#include <algorithm>
#include <cmath>

namespace kv {

void roundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius) {
    // A negative radius or side ends at 0, which gives square corners.
    double r = std::max(0.0, std::min({radius, w / 2, h / 2}));
    // Keeps cairo from drawing a line from the current point to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void capsulePath(cairo_t* cr, double x, double y, double w, double h) {
    roundedRectPath(cr, x, y, w, h, std::min(w, h) / 2);
}

}  // namespace kv
