// Path helpers for the rounded shapes the views draw with cairo.
#pragma once

#include <cairo.h>

namespace kv {

// A rounded rectangle; the radius is capped at half the shorter side.
void roundedRectPath(cairo_t* cr, double x, double y, double width, double height, double radius);
// A rectangle whose short sides are half circles.
void capsulePath(cairo_t* cr, double x, double y, double width, double height);

}  // namespace kv
