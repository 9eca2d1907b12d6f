// The coloured letter tile of a site or a name.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

#include "ui/theme/colour.h"

namespace kv::Monogram {

// 7, then h = (h × 31 + scalar) mod 997 over the lower-cased text.
int hash(std::string_view text);
// The tile's colour: hue hash/997, saturation 0.5, brightness 0.75.
Rgba colour(std::string_view text);
// The first character upper-cased, or "·" for an empty text.
std::string letter(std::string_view text);

// Draws the tile into the square (0, 0, size, size).
void draw(cairo_t* cr, std::string_view text, double size);

}  // namespace kv::Monogram
