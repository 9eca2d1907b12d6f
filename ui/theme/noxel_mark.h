// The logo: eleven drupelets under two leaves and a stem, which can pulse.
#pragma once

#include <cairo.h>

#include <optional>

#include "ui/theme/colour.h"

namespace kv::NoxelMark {

struct Drupelet {
    double x, y, r;  // fractions of the edge
};
inline constexpr Drupelet drupelets[11] = {
    {0.5, 0.88, 0.13}, {0.33, 0.78, 0.13}, {0.67, 0.78, 0.13}, {0.22, 0.62, 0.14},
    {0.5, 0.66, 0.14}, {0.78, 0.62, 0.14}, {0.3, 0.46, 0.14},  {0.7, 0.46, 0.14},
    {0.5, 0.48, 0.13}, {0.4, 0.32, 0.13},  {0.6, 0.32, 0.13},
};

// Opacity of drupelet i: 1 without a phase; with one, full strength as the
// phase passes i/11, fading to 0.45 over a quarter of the phase range.
double opacity(int i, std::optional<double> phase);
// Width of the stem for an edge of size.
double stemWidth(double size);
// The working mark's phase at a time in seconds since 2001-01-01 UTC: one
// cycle takes 1.25 s, the same on every mark.
double workingPhase(double secondsSinceReference);
// The wall clock in seconds since 2001-01-01 UTC, for clock-driven animation.
double clockSeconds();

// Draws the mark into the square (0, 0, size, size).
void draw(cairo_t* cr, const Rgba& colour, double size, std::optional<double> phase);

}  // namespace kv::NoxelMark
