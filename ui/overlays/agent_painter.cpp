/*
 * Paints the border, the pill's shadow, the pointer and the ripple with cairo, and keeps what is
 * costly between frames. prepare() must run before drawBorder() and ringBoxes(): for a size and
 * colour it builds four edge strips that hold the blurred glow and a list of the ring's pixels
 * with their angle and coverage. Turning the border then means looking up colours in a table at a
 * shifted index, with no path drawn or blurred again. The box functions tell callers what to
 * redraw, so they must cover what the draw functions paint.
 */
#include "ui/overlays/agent_painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "ui/theme/shapes.h"
#include "ui/theme/theme.h"

namespace kv {
namespace {

Rgba mix(const Rgba& a, const Rgba& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// Three passes of a box blur over an 8-bit mask approximate a Gaussian.
void blur(std::vector<std::uint8_t>& mask, int w, int h, int radius) {
    // Rows go from mask to tmp and columns back from tmp to mask, so each round ends in mask. w
    // and h must be at least 1, as the clamps need a last pixel.
    std::vector<std::uint8_t> tmp(mask.size());
    auto pass = [&](const std::uint8_t* in, std::uint8_t* out, int length, int count, int step, int lineStep) {
        for (int line = 0; line < count; ++line) {
            const std::uint8_t* src = in + line * lineStep;
            std::uint8_t* dst = out + line * lineStep;
            int sum = 0;
            const int window = 2 * radius + 1;
            for (int i = -radius; i <= radius; ++i) sum += src[std::clamp(i, 0, length - 1) * step];
            for (int i = 0; i < length; ++i) {
                dst[i * step] = std::uint8_t(sum / window);
                sum += src[std::min(i + radius + 1, length - 1) * step] - src[std::max(i - radius, 0) * step];
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(mask.data(), tmp.data(), w, h, 1, w);
        pass(tmp.data(), mask.data(), h, w, w, 1);
    }
}

// The blur of a shadow or glow "radius" px wide as three box passes.
int boxRadius(double radius) { return int(radius / 3 + 0.5) + 1; }

// The rectangles of the clip, in whole pixels; the clip's extents when it
// has no such list.
std::vector<Box> clipBoxes(cairo_t* cr) {
    std::vector<Box> out;
    auto add = [&](double x1, double y1, double x2, double y2) {
        // Rounded outwards, so a partly covered pixel still counts: 10.4 to 19.2 becomes 10 to 20.
        const int l = int(std::floor(x1)), t = int(std::floor(y1)), r = int(std::ceil(x2)), b = int(std::ceil(y2));
        if (r > l && b > t) out.push_back({l, t, r - l, b - t});
    };
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    if (list->status == CAIRO_STATUS_SUCCESS) {
        for (int i = 0; i < list->num_rectangles; ++i) {
            const auto& r = list->rectangles[i];
            add(r.x, r.y, r.x + r.width, r.y + r.height);
        }
    } else {
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        add(x1, y1, x2, y2);
    }
    cairo_rectangle_list_destroy(list);
    return out;
}

std::optional<Box> intersection(const Box& a, const Box& b) {
    const int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const int r = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    // Boxes that just touch do not meet: 0 to 10 and 10 to 20 give l = r = 10.
    if (r <= l || bottom <= t) return std::nullopt;
    return Box{l, t, r - l, bottom - t};
}

}  // namespace

AgentPainter::AgentPainter() = default;
AgentPainter::~AgentPainter() {
    // release() frees the strips alone; the pill's shadow depends on the pill's size and stays
    // when the page area or the colour changes.
    release();
    if (pillShadow_) cairo_surface_destroy(pillShadow_);
}

void AgentPainter::release() {
    for (auto& s : strips_) {
        if (s.glow) cairo_surface_destroy(s.glow);
        if (s.frame) cairo_surface_destroy(s.frame);
    }
    strips_.clear();
    built_ = false;
}

double AgentPainter::angleAt(double seconds) { return std::fmod(seconds * 90.0, 360.0); }

Rgba AgentPainter::gradientAt(double f) const {
    // The first and last stop are equal, so the circle closes without a seam. f = 0.5 gives pos
    // 1.5, halfway from leaf to noxel; the min keeps i + 1 inside the array should f round up to
    // 1.
    const Rgba stops[] = {colour_, Theme::leaf, Theme::noxel, colour_};
    f = f - std::floor(f);
    double pos = f * 3;
    int i = std::min(int(pos), 2);
    return mix(stops[i], stops[i + 1], pos - i);
}

void AgentPainter::prepare(int width, int height, const Rgba& colour) {
    if (built_ && width == width_ && height == height_ && colour == colour_) return;
    release();
    width_ = width;
    height_ = height;
    colour_ = colour;
    // Below twice the band the opposite strips would overlap. built_ stays false then, and
    // drawBorder() and ringBoxes() have nothing to give.
    if (width_ < 2 * band || height_ < 2 * band) return;
    build();
}

void AgentPainter::build() {
    const int w = width_, h = height_;
    // The stroke: a rounded rectangle inset 2, stroked inside its edge.
    auto ringPath = [&](cairo_t* cr) {
        // cairo strokes centred on the path, so the path lies half a line width further in and the
        // stroke's outer edge falls on the inset.
        const double half = lineWidth / 2;
        roundedRectPath(cr, inset + half, inset + half, w - 2 * (inset + half), h - 2 * (inset + half), radius - half);
    };
    // cairo pads A8 rows to a multiple of four bytes (101 px take 104), while blur() wants them
    // packed, which is why the rows are copied one by one below.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    std::vector<std::uint8_t> ring(std::size_t(stride) * h), glow;
    {
        cairo_surface_t* s = cairo_image_surface_create_for_data(ring.data(), CAIRO_FORMAT_A8, w, h, stride);
        cairo_t* cr = cairo_create(s);
        ringPath(cr);
        cairo_set_line_width(cr, lineWidth);
        cairo_stroke(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    // The glow: the ring blurred. Only the edges can hold any of it.
    glow.assign(std::size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) std::memcpy(&glow[std::size_t(y) * w], &ring[std::size_t(y) * stride], w);
    blur(glow, w, h, boxRadius(glowRadius));

    lut_.resize(lutSize);
    for (int i = 0; i < lutSize; ++i) lut_[i] = gradientAt(double(i) / lutSize).premultiplied();

    // The side strips lie between the top and bottom ones, so no pixel belongs to two strips and
    // the glow is not painted twice at the corners.
    const Box boxes[] = {{0, 0, w, band}, {0, h - band, w, band}, {0, band, band, h - 2 * band}, {w - band, band, band, h - 2 * band}};
    const double cx = w / 2.0, cy = h / 2.0;
    const std::uint32_t c = colour_.premultiplied();
    for (const auto& box : boxes) {
        Strip strip;
        strip.box = box;
        strip.glow = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width, box.height);
        strip.frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width, box.height);
        cairo_surface_flush(strip.glow);
        auto* data = cairo_image_surface_get_data(strip.glow);
        const int s = cairo_image_surface_get_stride(strip.glow);
        for (int y = 0; y < box.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * s);
            for (int x = 0; x < box.width; ++x) {
                const int gx = box.x + x, gy = box.y + y;
                const double a = glow[std::size_t(gy) * w + gx] / 255.0 * glowOpacity;
                auto channel = [&](int shift) { return std::uint32_t(((c >> shift) & 255) * a + 0.5) << shift; };
                row[x] = channel(24) | channel(16) | channel(8) | channel(0);
                const std::uint8_t cov = ring[std::size_t(gy) * stride + gx];
                if (!cov) continue;
                // Angle clockwise from the right, as on screen (y down).
                double deg = std::atan2(gy + 0.5 - cy, gx + 0.5 - cx) * 180 / M_PI;
                if (deg < 0) deg += 360;
                // The offset counts 32-bit pixels, so the stride is divided by 4. A pixel straight
                // below the centre has 90 degrees and so a quarter of lutSize; the modulo maps a
                // value rounded up to the full circle back to 0.
                strip.ring.push_back({std::uint32_t(y * (s / 4) + x), std::uint16_t(int(deg / 360 * lutSize) % lutSize), cov});
            }
        }
        cairo_surface_mark_dirty(strip.glow);
        strips_.push_back(std::move(strip));
    }
    built_ = true;
}

void AgentPainter::drawBorder(cairo_t* cr, double angleDegrees) {
    if (!built_) return;
    const int shift = int(std::lround(angleDegrees / 360 * lutSize)) % lutSize;
    const auto clip = clipBoxes(cr);
    for (auto& strip : strips_) {
        std::vector<Box> parts;
        for (const auto& c : clip)
            if (auto part = intersection(strip.box, c)) parts.push_back(*part);
        if (parts.empty()) continue;
        for (const auto& part : parts) {
            cairo_set_source_surface(cr, strip.frame, strip.box.x, strip.box.y);
            cairo_rectangle(cr, part.x, part.y, part.width, part.height);
        }
        // The frame already holds this angle, as when the pointer alone was redrawn between two
        // turns, so it is just painted.
        if (strip.shownShift == shift) {
            cairo_fill(cr);
            continue;
        }
        strip.shownShift = shift;
        cairo_surface_flush(strip.frame);
        auto* frame = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(strip.frame));
        const auto* glow = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(strip.glow));
        const std::size_t bytes = std::size_t(cairo_image_surface_get_stride(strip.frame)) * strip.box.height;
        // The last ring is baked into the frame, so it starts afresh from the glow. Both surfaces
        // have the same size and format, and so the same stride.
        std::memcpy(frame, glow, bytes);
        for (const auto& p : strip.ring) {
            // Subtracting the shift turns the colours clockwise: at 90 degrees the pixel below the
            // centre takes the colour that stood at the right. Adding lutSize keeps the index from
            // going negative.
            const std::uint32_t colour = lut_[(p.angle - shift + lutSize) % lutSize];
            if (p.coverage == 255) {
                frame[p.offset] = colour;
                continue;
            }
            // The ring over the glow at its coverage.
            const std::uint32_t under = frame[p.offset];
            // Adding 127 rounds to the nearest value. Channel 200 over 100 at coverage 51 gives
            // (10200 + 20400 + 127) / 255 = 120.
            const unsigned a = p.coverage, rest = 255 - a;
            std::uint32_t out = 0;
            for (int sh = 0; sh < 32; sh += 8)
                out |= (((colour >> sh & 255) * a + (under >> sh & 255) * rest + 127) / 255) << sh;
            frame[p.offset] = out;
        }
        cairo_surface_mark_dirty(strip.frame);
        cairo_fill(cr);
    }
}

std::vector<Box> AgentPainter::borderStrips() const {
    std::vector<Box> out;
    for (const auto& s : strips_) out.push_back(s.box);
    return out;
}

std::vector<Box> AgentPainter::ringBoxes() const {
    if (!built_) return {};
    // Four thin edges and four corner squares, since the rounded corners curve away from the
    // edges. The squares overlap the edges, which does no harm for areas that are merely queued.
    const int w = width_, h = height_, d = ringDepth, c = ringCorner;
    return {{0, 0, w, d},         {0, h - d, w, d},         {0, d, d, h - 2 * d},         {w - d, d, d, h - 2 * d},
            {0, 0, c, c},         {w - c, 0, c, c},         {0, h - c, c, c},             {w - c, h - c, c, c}};
}

bool AgentPainter::meetsClip(cairo_t* cr, const Box& box) {
    for (const auto& c : clipBoxes(cr))
        if (intersection(c, box)) return true;
    return false;
}

Box AgentPainter::pillShadowBox(const Box& pill) {
    // Three passes move a pixel by at most three box radii, plus one to spare. For a shadow radius
    // of 12, boxRadius() would give int(4.5) + 1 = 5 and the reach would be 16.
    const int reach = 3 * boxRadius(pillShadowRadius) + 1;
    return {pill.x - reach, pill.y - reach + int(pillShadowOffset), pill.width + 2 * reach, pill.height + 2 * reach};
}

void AgentPainter::drawPillShadow(cairo_t* cr, const Box& pill) {
    if (pill.width <= 0 || pill.height <= 0) return;
    const Box area = pillShadowBox(pill);
    if (!meetsClip(cr, area)) return;
    // Keyed by size alone: a pill that merely moves reuses the mask.
    if (!pillShadow_ || pill.width != pillWidth_ || pill.height != pillHeight_) {
        // The capsule's mask, blurred once for this size.
        if (pillShadow_) cairo_surface_destroy(pillShadow_);
        pillWidth_ = pill.width;
        pillHeight_ = pill.height;
        const int w = area.width, h = area.height, reach = pill.x - area.x;
        std::vector<std::uint8_t> mask(std::size_t(w) * h, 0);
        cairo_surface_t* shape = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* sc = cairo_create(shape);
        capsulePath(sc, reach, reach, pill.width, pill.height);
        cairo_fill(sc);
        cairo_destroy(sc);
        cairo_surface_flush(shape);
        const int stride = cairo_image_surface_get_stride(shape);
        for (int y = 0; y < h; ++y) std::memcpy(&mask[std::size_t(y) * w], cairo_image_surface_get_data(shape) + y * stride, w);
        cairo_surface_destroy(shape);
        blur(mask, w, h, boxRadius(pillShadowRadius));
        pillShadow_ = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_surface_flush(pillShadow_);
        const int out = cairo_image_surface_get_stride(pillShadow_);
        for (int y = 0; y < h; ++y) std::memcpy(cairo_image_surface_get_data(pillShadow_) + y * out, &mask[std::size_t(y) * w], w);
        cairo_surface_mark_dirty(pillShadow_);
    }
    cairo_save(cr);
    // Only outside the capsule, as the pill's own fill lies over the rest.
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    capsulePath(cr, pill.x, pill.y, pill.width, pill.height);
    // Under this rule the capsule, enclosed by both paths, counts as outside, and the rest of the
    // rectangle stays.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, pillShadowOpacity);
    cairo_mask_surface(cr, pillShadow_, area.x, area.y);
    cairo_restore(cr);
}

namespace {

// Used for measuring and for drawing, so the two agree. The size is absolute and so independent of
// the font resolution. The caller has to unref the layout.
PangoLayout* nameLayout(cairo_t* cr, const std::string& name) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans Semi-Bold");
    pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, name.c_str(), int(name.size()));
    return layout;
}

void arrowPath(cairo_t* cr, double x, double y) {
    const double points[][2] = {{1, 1}, {1, 19}, {6, 14.5}, {10, 22}, {13, 20.5}, {9.2, 13.2}, {15.5, 13}};
    cairo_new_path(cr);
    cairo_move_to(cr, x + points[0][0], y + points[0][1]);
    for (int i = 1; i < 7; ++i) cairo_line_to(cr, x + points[i][0], y + points[i][1]);
    cairo_close_path(cr);
}

}  // namespace

void AgentPainter::drawPointer(cairo_t* cr, double x, double y, const Rgba& colour, const std::string& name) {
    cairo_save(cr);
    // The arrow's soft shadow, then the arrow filled and outlined.
    for (int i = 3; i >= 1; --i) {
        // Strokes of width 6, 4 and 2 at 0.15 overlap: next to the path all three add up to 1 -
        // 0.85 * 0.85 * 0.85 = 0.39, at the outer rim one is left.
        arrowPath(cr, x, y + 1);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.45 / 3);
        cairo_set_line_width(cr, 2 * i);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    arrowPath(cr, x, y);
    setSource(cr, colour);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);

    // The name on a capsule, beside the arrow and 14 lower.
    PangoLayout* layout = nameLayout(cr, name);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    const double lx = x + 17 + 2, ly = y + 14;
    capsulePath(cr, lx, ly, tw + 14, th + 5);
    setSource(cr, colour);
    cairo_fill(cr);
    cairo_move_to(cr, lx + 7, ly + 2.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
}

Box AgentPainter::pointerBox(cairo_t* measure, double x, double y, const std::string& name) {
    PangoLayout* layout = nameLayout(measure, name);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    g_object_unref(layout);
    const int left = int(std::floor(x)) - 4, top = int(std::floor(y)) - 4;
    // The label starts 19 to the right and 14 down and is 14 wider and 5 taller than its text; 24
    // makes room for the arrow when the text is low. With tw 40 and th 14 the box is 83 by 43 and
    // reaches 6 past the capsule on the right.
    return {left, top, int(19 + tw + 14 + 10), int(std::max(14 + th + 5, 24) + 10)};
}

void AgentPainter::drawRipple(cairo_t* cr, double x, double y, const Rgba& colour, double progress) {
    if (progress >= 1) return;
    const double eased = 1 - (1 - progress) * (1 - progress);  // ease-out
    // At progress 0.5 eased is 0.75, so scale is 1.1 and opacity 0.225.
    const double scale = 0.2 + (1.4 - 0.2) * eased;
    const double opacity = 0.9 * (1 - eased);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 22 - 1.5, 0, 2 * M_PI);
    setSource(cr, colour.opacity(opacity));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_restore(cr);
}

Box AgentPainter::rippleBox(double x, double y) {
    // The circle's outer edge is at 22, which the largest scale of 1.4 takes to 30.8, so 32 covers
    // it; the 2 extra make up for the floored point. A larger ripple needs a larger r.
    const int r = 32;
    return {int(std::floor(x)) - r, int(std::floor(y)) - r, 2 * r + 2, 2 * r + 2};
}

}  // namespace kv
