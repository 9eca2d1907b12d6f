// The snapshot answer as look and read_page read it, and the look image: the
// visible area scaled to at most 1280 pixels wide, every element in view
// framed in green and tagged with its number, as a JPEG.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace kv {
class BrowserTab;
}

namespace kv::Tools {

// One element in view: its number and, when the entry holds four usable
// numbers after it, its box (left, top, width, height) in CSS pixels.
struct RectEntry {
    std::int64_t number = 0;
    std::optional<std::array<double, 4>> box;
};

// A box in CSS pixels of the viewport: left, top, width, height.
using Box = std::array<double, 4>;

// A text of the page in view, the boxes it takes, and what stands between
// it and the text before it in the layout: nothing where the two run on, a
// blank, or a line break where the layout breaks.
struct TextInView {
    std::string text;
    std::vector<Box> boxes;
    std::string before = "\n";
    // Where the page's text goes on beyond this part of it, the UTF-16 units
    // after which what may show of it ends; where it came after more, those
    // after which what may show begins.
    std::optional<std::size_t> shownEnd, shownStart;
};

// The snapshot script's answer. The page shapes it, so every part is taken
// only when it has the expected type, and malformed entries are left out.
// Title, address, scroll and each element line hold no line break: each
// stays on its own line of the result.
struct PageSnapshot {
    std::string title, url, scroll, text;
    std::optional<double> vw, vh;
    std::vector<RectEntry> rects;
    std::vector<std::string> elements;
    std::vector<TextInView> texts;

    static PageSnapshot from(const Json& answer);
    // The same, taking the page's text over without a copy.
    static PageSnapshot from(Json&& answer);
    // The element lines whose number has a rect entry, in the answer's order.
    std::vector<std::string> inViewLines() const;
    // The boxes of the texts in view that hold a typed password. The texts
    // are searched run together, so a password split over several nodes (a
    // word in bold) is found too, and with what stands between them, so a
    // short password in a cell or a field of its own counts as whole. A part
    // of a text that goes on holds one also where a beginning of it that may
    // show is still open at the part's end, and a part of a text that came
    // after more where the rest of one from before reads on into what may
    // show.
    std::vector<Box> passwordBoxes() const;
};

// The number a snapshot line names: the digits between its first character
// and its first "]".
std::optional<std::int64_t> lineNumber(const std::string& line);

struct LookImage {
    std::string jpeg;
    int width = 0, height = 0;
};

// The look image made from the view's snapshot for a viewport of the given
// CSS size, with the covered boxes painted over before anything is drawn on
// it; writes the tab's shotScale. Nothing when no image can be made.
std::optional<LookImage> mark(cairo_surface_t* shot, const std::vector<RectEntry>& rects, double cssWidth,
                              double cssHeight, BrowserTab& tab, const std::vector<Box>& covered = {});

constexpr int maxImageWidth = 1280;

}  // namespace kv::Tools
