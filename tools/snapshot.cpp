/*
 * Turns the snapshot script's JSON answer into a PageSnapshot and draws the numbered picture that
 * goes with it. Entries of an unexpected shape are dropped one by one, so a single odd value does
 * not cost the whole page. Element lines and rects are separate lists that meet only through the
 * element number. Boxes stay in CSS pixels until mark multiplies them by one scale, which it also
 * stores in the tab. The boxes from passwordBoxes have to be handed to mark, which paints over
 * them before it draws the frames.
 */
#include "tools/snapshot.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "base/text.h"
#include "core/tab.h"
#include "core/typed_passwords.h"

namespace kv::Tools {
namespace {

// Farther than any page box can be from the viewport; keeps a page's absurd
// numbers out of the drawing arithmetic.
constexpr double farOut = 1e6;
constexpr int jpegQuality = 70;
// In pixels of the finished picture: labels keep this size however far the page is scaled down.
constexpr double labelPixels = 11;

// A missing key and a value that is not a string both read as empty.
std::string textAt(const Json& answer, const char* key) {
    auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One line of the program's text. A next line (U+0085) draws nothing in
// the page: it is left out rather than written as a blank like the other
// line breaks, so that text with one inside reads as the page draws it, and
// a typed password with one inside is still found.
std::string lineOf(std::string_view text) {
    std::string drawn;
    drawn.reserve(text.size());
    for (std::size_t from = 0;;) {
        const auto next = text.find("\xC2\x85", from);
        drawn.append(text.substr(from, next == std::string_view::npos ? next : next - from));
        if (next == std::string_view::npos) break;
        // U+0085 takes two bytes in UTF-8, so the search goes on behind both; stepping by one
        // would leave a stray 0x85 in the text.
        from = next + 2;
    }
    return onOneLine(drawn);
}

std::optional<double> numberAt(const Json& answer, const char* key) {
    auto it = answer.find(key);
    if (it == answer.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

// A whole number within range, as an element number must be.
std::optional<std::int64_t> wholeNumber(const Json& v) {
    if (!v.is_number()) return std::nullopt;
    // Asked before the signed case, because is_number_integer is true for unsigned values too and
    // a value above INT64_MAX would then wrap to a negative number.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        return u <= std::uint64_t(INT64_MAX) ? std::optional(std::int64_t(u)) : std::nullopt;
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    double d = v.get<double>();
    // The bounds are -2^63 and 2^63. The lower one fits an int64 and passes; the upper one does
    // not and is refused, since the cast would be undefined. So 3.0 becomes 3, while 3.5 gives
    // nothing.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    return std::int64_t(d);
}

// Four finite numbers, kept within reach of the viewport.
std::optional<Box> box(const Json& entry) {
    if (!entry.is_array() || entry.size() < 4) return std::nullopt;
    Box out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const Json& v = entry[i];
        if (!v.is_number() || !std::isfinite(v.get<double>())) return std::nullopt;
        out[i] = std::clamp(v.get<double>(), -farOut, farOut);
    }
    return out;
}

// Reads [text, boxes, before, shownEnd, shownStart]. The first two are required; each of the
// others is taken only if it is there with the right type, so a negative shownEnd counts as
// absent.
std::optional<TextInView> textInView(const Json& entry) {
    if (!entry.is_array() || entry.size() < 2 || !entry[0].is_string() || !entry[1].is_array()) return std::nullopt;
    TextInView out{entry[0].get<std::string>(), {}};
    for (const auto& b : entry[1])
        if (auto parsed = box(b)) out.boxes.push_back(*parsed);
    if (entry.size() > 2 && entry[2].is_string()) out.before = entry[2].get<std::string>();
    if (entry.size() > 3 && entry[3].is_number_unsigned()) out.shownEnd = entry[3].get<std::size_t>();
    if (entry.size() > 4 && entry[4].is_number_unsigned()) out.shownStart = entry[4].get<std::size_t>();
    return out;
}

// Reads [number, left, top, width, height]. An entry with a number but no usable box is kept: its
// element still counts as in view for inViewLines, and drawBoxes passes over it.
std::optional<RectEntry> rectEntry(const Json& entry) {
    if (!entry.is_array() || entry.empty()) return std::nullopt;
    auto number = wholeNumber(entry[0]);
    if (!number) return std::nullopt;
    RectEntry out{*number, std::nullopt};
    if (entry.size() < 5) return out;
    // The iterator pair builds a new array of items 1 to 4, the shape box expects.
    out.box = box(Json(entry.begin() + 1, entry.begin() + 5));
    return out;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is at most half the shorter side, or the corner arcs would overlap: a box 4 wide
    // and 20 high asked for 3 gets 2. A side of zero or less ends in the plain rectangle below.
    r = std::min({r, w / 2, h / 2});
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Without a new sub-path, the first arc would be joined by a line to a current point left from
    // earlier drawing.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Stretches the shot over the whole width by height, so a 2560 pixel shot drawn 1280 wide is
// scaled by 0.5. The shot must not be empty, as its size is the divisor; mark returns early in
// that case.
void drawShot(cairo_t* cr, cairo_surface_t* shot, int width, int height) {
    const int shotWidth = cairo_image_surface_get_width(shot);
    const int shotHeight = cairo_image_surface_get_height(shot);
    // Work in the snapshot's own pixels, whatever the screen's scale.
    cairo_surface_set_device_scale(shot, 1, 1);
    // The scaling and the operator apply to the shot alone; cover and drawBoxes compute in
    // unscaled picture pixels afterwards.
    cairo_save(cr);
    cairo_scale(cr, double(width) / shotWidth, double(height) / shotHeight);
    cairo_set_source_surface(cr, shot, 0, 0);
    if (shotWidth != width || shotHeight != height)
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Paints over the page's text that holds a typed password, a little
// beyond its boxes, so that not even the edges of its glyphs remain.
void cover(cairo_t* cr, const std::vector<Box>& covered, double s) {
    // Added after scaling, so it is 2 picture pixels at any scale: a box with left 100 and width
    // 50 at scale 0.5 is painted from 48, 29 wide.
    constexpr double margin = 2;
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    for (const auto& [l, t, w, h] : covered)
        cairo_rectangle(cr, l * s - margin, t * s - margin, w * s + 2 * margin, h * s + 2 * margin);
    cairo_fill(cr);
}

void drawBoxes(cairo_t* cr, const std::vector<RectEntry>& rects, double s) {
    constexpr double red = 0.3, green = 0.75, blue = 0.25;
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
    // An absolute size is in device units rather than points, so the screen's font resolution does
    // not change the labels.
    pango_font_description_set_absolute_size(font, labelPixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    cairo_set_line_width(cr, 1.5);
    for (const auto& entry : rects) {
        if (!entry.box) continue;
        const auto& [l, t, w, h] = *entry.box;
        const double left = l * s, top = t * s;
        roundedRect(cr, left, top, w * s, h * s, 3);
        cairo_set_source_rgba(cr, red, green, blue, 0.9);
        cairo_stroke(cr);

        const std::string tag = std::to_string(entry.number);
        pango_layout_set_text(layout, tag.c_str(), int(tag.size()));
        int tw = 0, th = 0;
        pango_layout_get_pixel_size(layout, &tw, &th);
        // The tag sits on the frame's upper left corner and is pushed back inside the picture at
        // the edges: with top 5 and a tag 14 high, 5 - 14 + 2 is -7 and becomes 0.
        const double tagLeft = std::max(0.0, left - 1);
        const double tagTop = std::max(0.0, top - th + 2);
        roundedRect(cr, tagLeft, tagTop, tw + 6, th, 3);
        cairo_set_source_rgb(cr, red, green, blue);
        cairo_fill(cr);
        cairo_move_to(cr, tagLeft + 3, tagTop);
        cairo_set_source_rgb(cr, 1, 1, 1);
        pango_cairo_show_layout(cr, layout);
    }
    g_object_unref(layout);
}

std::optional<std::string> jpeg(cairo_surface_t* image) {
    // Cairo may hold back drawing; the pixels may be read directly only after a flush.
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!pixbuf) return std::nullopt;
    // Rows of either image may end in padding, so each row is found through its own stride rather
    // than by width times pixel size.
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        guchar* to = pixels + std::size_t(y) * rowstride;
        for (int x = 0; x < width; ++x, to += 3) {
            const std::uint32_t p = from[x];  // 0x00RRGGBB in native order
            // The cast keeps the low 8 bits: 0x00336699 gives 0x33, 0x66 and 0x99.
            to[0] = guchar(p >> 16);
            to[1] = guchar(p >> 8);
            to[2] = guchar(p);
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    const std::string quality = std::to_string(jpegQuality);
    const gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality",
                                                     quality.c_str(), nullptr);
    g_object_unref(pixbuf);
    if (!saved) return std::nullopt;
    std::string out(buffer, size);
    g_free(buffer);
    return out;
}

}  // namespace

PageSnapshot PageSnapshot::from(const Json& answer) {
    PageSnapshot page;
    if (!answer.is_object()) return page;
    // Each of these is one line of the program's text, whatever the page
    // wrote into its title, an attribute or an option.
    page.title = lineOf(textAt(answer, "title"));
    page.url = lineOf(textAt(answer, "url"));
    page.scroll = lineOf(textAt(answer, "scroll"));
    // Not passed through lineOf: the page's text keeps its line breaks.
    page.text = textAt(answer, "text");
    page.vw = numberAt(answer, "vw");
    page.vh = numberAt(answer, "vh");
    if (auto it = answer.find("rects"); it != answer.end() && it->is_array())
        for (const auto& entry : *it)
            if (auto rect = rectEntry(entry)) page.rects.push_back(*rect);
    if (auto it = answer.find("elements"); it != answer.end() && it->is_array())
        for (const auto& line : *it)
            if (line.is_string()) page.elements.push_back(lineOf(line.get_ref<const std::string&>()));
    if (auto it = answer.find("texts"); it != answer.end() && it->is_array())
        for (const auto& entry : *it)
            if (auto text = textInView(entry)) page.texts.push_back(std::move(*text));
    return page;
}

// Takes the text out by move, because it can be long and the other overload would copy it. That
// overload then sees only what the move left behind, so page.text is set after it has run.
PageSnapshot PageSnapshot::from(Json&& answer) {
    std::string text;
    if (answer.is_object())
        if (auto it = answer.find("text"); it != answer.end() && it->is_string()) text = std::move(it->get_ref<std::string&>());
    PageSnapshot page = from(std::as_const(answer));
    page.text = std::move(text);
    return page;
}

// The number between the first character and the first "]": "[12] Link" gives 12, while "[]" and
// "[12a]" give nothing.
std::optional<std::int64_t> lineNumber(const std::string& line) {
    const auto close = line.find(']');
    if (close == std::string::npos) return std::nullopt;
    std::size_t start = 0;
    nextCodePoint(line, start);  // the first character, "[" in every line the script writes
    if (close <= start) return std::nullopt;
    const char* first = line.data() + start;
    const char* last = line.data() + close;
    // from_chars takes a minus sign but no plus, so one plus is skipped here; "+-5" stays refused.
    if (*first == '+' && first + 1 < last && first[1] != '-') ++first;
    std::int64_t n = 0;
    auto [end, error] = std::from_chars(first, last, n);
    if (error != std::errc() || end != last) return std::nullopt;
    return n;
}

// Keeps the order of elements. A line without a readable number is left out, and several rects
// with the same number still give the line once.
std::vector<std::string> PageSnapshot::inViewLines() const {
    std::set<std::int64_t> inView;
    for (const auto& r : rects) inView.insert(r.number);
    std::vector<std::string> lines;
    for (const auto& line : elements)
        if (auto n = lineNumber(line); n && inView.count(*n)) lines.push_back(line);
    return lines;
}

// Joins all texts into one run, so that a password spread over several of them is found. The
// search runs once with the texts directly joined and once with each text's "before" in between; a
// hit in either pass marks the text.
std::vector<Box> PageSnapshot::passwordBoxes() const {
    std::vector<bool> holds(texts.size(), false);
    for (const bool withGaps : {false, true}) {
        std::string run;
        std::vector<std::size_t> starts;
        std::vector<WrittenForms::Cut> cuts;
        for (const auto& t : texts) {
            if (withGaps) run += t.before;
            starts.push_back(run.size());
            run += t.text;
            // shownEnd and shownStart count UTF-16 units within their text, while run is indexed
            // in bytes; adding the text's start turns the converted offset into a position in run.
            if (t.shownEnd) cuts.push_back({run.size(), starts.back() + utf16UnitsEnd(t.text, *t.shownEnd)});
            if (t.shownStart) cuts.push_back({starts.back(), starts.back() + utf16UnitsEnd(t.text, *t.shownStart), true});
        }
        // Both in order: each text is held by the spans that reach into it.
        const auto spans = TypedPasswords::find(run, cuts);
        // Moves only forward over the spans. With "sec" at 0 to 3, "ret" at 3 to 6 and a span from
        // 0 to 6, both texts are held: the span is not passed after the first hit, since it may
        // reach into the next text.
        std::size_t first = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::size_t begin = starts[i], end = begin + texts[i].text.size();
            while (first < spans.size() && spans[first].end <= begin) ++first;
            if (first < spans.size() && spans[first].begin < end) holds[i] = true;
        }
    }
    std::vector<Box> out;
    // A held text gives up all its boxes, even if the password fills only part of it.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (holds[i]) out.insert(out.end(), texts[i].boxes.begin(), texts[i].boxes.end());
    return out;
}

std::optional<LookImage> mark(cairo_surface_t* shot, const std::vector<RectEntry>& rects, double cssWidth,
                              double cssHeight, BrowserTab& tab, const std::vector<Box>& covered) {
    if (!shot || cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(shot) != CAIRO_SURFACE_TYPE_IMAGE || !std::isfinite(cssWidth) ||
        !std::isfinite(cssHeight))
        return std::nullopt;
    // Only ever shrinks: a page twice as wide as maxImageWidth gets 0.5, a narrower one stays at
    // 1. A width below 1 avoids the division and ends at the size check, as it rounds down to 0 or
    // less.
    const double s = cssWidth >= 1 ? std::min(1.0, maxImageWidth / cssWidth) : 1.0;
    // The page reports its viewport; the picture never outgrows the real
    // snapshot, whatever the page claims.
    const double width = std::min(std::floor(cssWidth * s), double(cairo_image_surface_get_width(shot)));
    const double height = std::min(std::floor(cssHeight * s), double(cairo_image_surface_get_height(shot)));
    if (width <= 0 || height <= 0) return std::nullopt;
    const int W = int(width), H = int(height);

    Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H), cairo_surface_destroy);
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    Context cr(cairo_create(image.get()), cairo_destroy);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    // Set only once there is a surface to draw on, but before encoding, so it has changed even
    // when jpeg fails.
    tab.shotScale = s;

    // The order matters: the shot replaces every pixel, the cover must lie over it, and the frames
    // and numbers come last so that they stay readable on covered text.
    drawShot(cr.get(), shot, W, H);
    cover(cr.get(), covered, s);
    drawBoxes(cr.get(), rects, s);
    cr.reset();
    auto bytes = jpeg(image.get());
    if (!bytes) return std::nullopt;
    return LookImage{std::move(*bytes), W, H};
}

}  // namespace kv::Tools
