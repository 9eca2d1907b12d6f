// Pictures made for tests, and what widgets draw.
#pragma once

#include <gtkmm/widget.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/theme/colour.h"

namespace kv::test {

// A JPEG of w × h pixels of one colour, as the bytes of a file.
std::string jpeg(int w, int h);

// A widget as it draws itself: width × height pixels, each 0xAARRGGBB.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};
Picture drawn(Gtk::Widget& widget);
// Whether the pixel is opaque and lies within tolerance of the colour in
// each of red, green and blue.
bool near(std::uint32_t pixel, const Rgba& colour, int tolerance = 12);

// How many opaque pixels of the widget, as it draws itself, lie within 12
// of the colour in each of red, green and blue.
int pixelsNear(Gtk::Widget& widget, const Rgba& colour);
// The colour of a pixel of the widget as it draws itself, as 0xAARRGGBB.
std::uint32_t drawnPixel(Gtk::Widget& widget, int x, int y);

}  // namespace kv::test
