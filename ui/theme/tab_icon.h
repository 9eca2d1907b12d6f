// The icon of a tab: its favicon, else the logo (no address), else the
// monogram of its host.
#pragma once

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <string>

namespace kv {

class BrowserTab;

namespace TabIcon {

enum class Kind { favicon, logo, monogram };
struct Choice {
    Kind kind;
    std::string monogramText;  // for a monogram
};
// What a tab with these properties shows.
Choice choose(bool hasFavicon, const std::optional<std::string>& url, const std::string& displayTitle);

// What the tab shows now.
Choice of(const BrowserTab& tab);
// Draws the tab's icon as chosen into the square (0, 0, size, size).
void draw(cairo_t* cr, const BrowserTab& tab, const Choice& choice, double size);
// A favicon stretched to the square and clipped to corner radius 3.5.
void drawFavicon(cairo_t* cr, GdkPixbuf* favicon, double size);

}  // namespace TabIcon
}  // namespace kv
