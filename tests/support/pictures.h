// Pictures made for tests, and what widgets draw.
#pragma once

#include <gtkmm/widget.h>

#include <cstdint>
#include <string>

#include "ui/theme/colour.h"

namespace kv::test {

// A JPEG of w × h pixels of one colour, as the bytes of a file.
std::string jpeg(int w, int h);

// How many opaque pixels of the widget, as it draws itself, lie within 12
// of the colour in each of red, green and blue.
int pixelsNear(Gtk::Widget& widget, const Rgba& colour);
// The colour of a pixel of the widget as it draws itself, as 0xAARRGGBB.
std::uint32_t drawnPixel(Gtk::Widget& widget, int x, int y);

}  // namespace kv::test
