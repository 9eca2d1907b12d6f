// Colours as the theme and the drawing functions use them: sRGB components
// 0…1 with opacity.
#pragma once

#include <cairo.h>

#include <string>

namespace kv {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;

    static constexpr Rgba bytes(int red, int green, int blue, double alpha = 1) {
        return Rgba{red / 255.0, green / 255.0, blue / 255.0, alpha};
    }
    // Hue, saturation and brightness (HSV), each 0…1.
    static Rgba hsb(double hue, double saturation, double brightness, double alpha = 1);

    constexpr Rgba opacity(double alpha) const { return Rgba{r, g, b, a * alpha}; }
    // "rgba(r,g,b,a)" with the components in 0…255 for GTK CSS.
    std::string css() const;
    // "#rrggbb" without the opacity, for Pango markup.
    std::string hex() const;
    // The colour packed as premultiplied ARGB32, as cairo image surfaces hold it.
    unsigned premultiplied() const;

    bool operator==(const Rgba&) const = default;
};

void setSource(cairo_t* cr, const Rgba& colour);

}  // namespace kv
