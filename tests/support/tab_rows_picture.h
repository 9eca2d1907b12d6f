// Where the sidebar's tab rows lie in a picture of the window (at the
// screen's top-left corner), found as the eye finds them.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>

namespace kv::test {

// A point inside a tab row, between its title and its close button.
constexpr int tabRowFill = 180;
// Tab rows are 32 px high and 2 px apart.
constexpr int tabRowStep = 34;

// The middle line of the selected row: its band of the selected fill.
std::optional<int> selectedTabRow(GdkPixbuf* picture);
// The middle of the close button's cross in the row at y: its bright pixels.
std::optional<int> tabRowCross(GdkPixbuf* picture, int y);

}  // namespace kv::test
