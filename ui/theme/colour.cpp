/*
 * Computes colours from hue, saturation and brightness, and turns them into the forms that CSS,
 * Pango markup and cairo take. The text and packed forms clamp components to 0…1 first, so none
 * can leave its byte; setSource() passes them on as they are.
 */
#include "ui/theme/colour.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>

namespace kv {

// Hue 0.5, saturation 0.5, brightness 0.75: sector 3, f = 0, p = 0.375, q = 0.75, which gives
// (0.375, 0.75, 0.75).
Rgba Rgba::hsb(double hue, double saturation, double brightness, double alpha) {
    // Hue is a circle and wraps: 1.25 and -0.75 both become 0.25.
    double h = hue - std::floor(hue);
    double s = std::clamp(saturation, 0.0, 1.0), v = std::clamp(brightness, 0.0, 1.0);
    double sector = h * 6;
    // A tiny negative hue can round to h = 1 and sector 6; the remainder brings it back to sector
    // 0.
    int i = int(std::floor(sector)) % 6;
    double f = sector - std::floor(sector);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p, alpha};
        case 1: return {q, v, p, alpha};
        case 2: return {p, v, t, alpha};
        case 3: return {p, q, v, alpha};
        case 4: return {t, p, v, alpha};
        default: return {v, p, q, alpha};
    }
}

std::string Rgba::css() const {
    auto byte = [](double c) { return int(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    // GTK's CSS wants a point whatever the user's locale: no printf for the alpha.
    char alpha[16];
    // Three significant digits: a third becomes 0.333.
    auto [end, error] = std::to_chars(alpha, alpha + sizeof alpha, std::clamp(a, 0.0, 1.0), std::chars_format::general, 3);
    return "rgba(" + std::to_string(byte(r)) + "," + std::to_string(byte(g)) + "," + std::to_string(byte(b)) + "," +
           std::string(alpha, error == std::errc() ? end : alpha) + ")";
}

std::string Rgba::hex() const {
    auto byte = [](double c) { return int(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    // Room for exactly "#", six digits and the closing zero.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(r), byte(g), byte(b));
    return buf;
}

unsigned Rgba::premultiplied() const {
    double alpha = std::clamp(a, 0.0, 1.0);
    // Multiplied before rounding: white at alpha 0.5 packs as 0x80808080, and no component exceeds
    // the alpha.
    auto c = [&](double v) { return unsigned(std::lround(std::clamp(v, 0.0, 1.0) * alpha * 255)); };
    return (unsigned(std::lround(alpha * 255)) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

void setSource(cairo_t* cr, const Rgba& colour) { cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a); }

}  // namespace kv
