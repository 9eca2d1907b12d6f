/*
 * Derives a tile's colour and letter from the text alone, so equal texts get equal tiles without
 * anything being stored. draw() takes the hue from hash() by way of colour(), paints the tile, and
 * sets the result of letter() on it.
 */
#include "ui/theme/monogram.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include "base/text.h"
#include "ui/theme/shapes.h"

namespace kv::Monogram {

int hash(std::string_view text) {
    const std::string lower = lowercased(text);
    // "a" gives (7 × 31 + 97) mod 997 = 314, and so does "A". The remainder keeps h in 0…996, so
    // it cannot overflow and the hue stays below 1.
    long h = 7;
    std::size_t pos = 0;
    while (pos < lower.size()) h = (h * 31 + long(nextCodePoint(lower, pos))) % 997;
    return int(h);
}

Rgba colour(std::string_view text) { return Rgba::hsb(hash(text) / 997.0, 0.5, 0.75); }

std::string letter(std::string_view text) {
    if (text.empty()) return "·";
    std::string first = graphemePrefix(text, 1);
    // Upper-casing can lengthen the text: "ß" becomes "SS". The returned string is the caller's to
    // free, hence the copy before g_free().
    gchar* upper = g_utf8_strup(first.c_str(), gssize(first.size()));
    std::string out = upper;
    g_free(upper);
    return out;
}

void draw(cairo_t* cr, std::string_view text, double size) {
    cairo_save(cr);
    const Rgba c = colour(text);
    roundedRectPath(cr, 0, 0, size, size, 0.28 * size);
    // Runs from the full colour at the top left to 60 % opacity at the bottom right.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, size, size);
    cairo_pattern_add_color_stop_rgba(gradient, 0, c.r, c.g, c.b, 1);
    cairo_pattern_add_color_stop_rgba(gradient, 1, c.r, c.g, c.b, 0.6);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);

    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
    // An absolute size is in pixels, not points: a tile of 44 gets a 22 px letter.
    pango_font_description_set_absolute_size(font, 0.5 * size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    const std::string l = letter(text);
    pango_layout_set_text(layout, l.c_str(), int(l.size()));
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // Centres the logical box, not the ink, so letters of different heights share a baseline at
    // the same tile size.
    cairo_move_to(cr, (size - logical.width) / 2.0 - logical.x, (size - logical.height) / 2.0 - logical.y);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_restore(cr);
}

}  // namespace kv::Monogram
