/*
 * Scans a screenshot for known colours: down one column for the selected row, then across a band
 * of that row for the cross.
 */
#include "support/tab_rows_picture.h"

#include "support/private_display.h"

namespace kv::test {

std::optional<int> selectedTabRow(GdkPixbuf* picture) {
    const Pixel barkHover{51, 32, 63};
    int top = -1, bottom = -1;
    for (int y = 0; y < gdk_pixbuf_get_height(picture); ++y)
        if (pixelAt(picture, tabRowFill, y).near(barkHover.r, barkHover.g, barkHover.b, 2)) {
            if (top < 0) top = y;
            bottom = y;
        }
    if (top < 0) return std::nullopt;
    // A band from y 100 to 131 gives 115.
    return (top + bottom) / 2;
}

std::optional<int> tabRowCross(GdkPixbuf* picture, int y) {
    constexpr int sidebarWidth = 238;
    int left = -1, right = -1;
    for (int x = tabRowFill; x < sidebarWidth; ++x)
        for (int dy = -5; dy <= 5; ++dy)
            if (pixelAt(picture, x, y + dy).r > 110) {
                if (left < 0) left = x;
                right = x;
            }
    if (left < 0) return std::nullopt;
    return (left + right) / 2;
}

}  // namespace kv::test
