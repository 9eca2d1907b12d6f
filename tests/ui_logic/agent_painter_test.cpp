// The agent overlay's drawing into image surfaces: the border only along
// the edges, turning with the clock, the pointer and the ripple.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/overlays/agent_painter.h"
#include "ui/theme/theme.h"

using namespace kv;

namespace {

struct Canvas {
    Canvas(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    std::uint32_t at(int x, int y) {
        cairo_surface_flush(surface);
        auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<std::uint32_t*>(row)[x];
    }
    Rgba colour(int x, int y) {
        std::uint32_t p = at(x, y);
        double a = (p >> 24) / 255.0;
        if (a == 0) return {0, 0, 0, 0};
        return {((p >> 16) & 255) / 255.0 / a, ((p >> 8) & 255) / 255.0 / a, (p & 255) / 255.0 / a, a};
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

double distance(const Rgba& a, const Rgba& b) { return std::hypot(a.r - b.r, a.g - b.g, a.b - b.b); }

}  // namespace

TEST(AgentPainter, BorderAlongTheEdgesInTheGradientTurningWithTheClock) {
    const Rgba c = Theme::helperColour(0.1);
    AgentPainter painter;
    painter.prepare(400, 300, c);
    EXPECT_EQ(AgentPainter::angleAt(0), 0);
    EXPECT_EQ(AgentPainter::angleAt(1), 90);
    EXPECT_EQ(AgentPainter::angleAt(4.5), 45);
    EXPECT_LT(distance(painter.gradientAt(0), c), 1e-9);
    EXPECT_LT(distance(painter.gradientAt(1.0 / 3), Theme::leaf), 1e-9);
    EXPECT_LT(distance(painter.gradientAt(2.0 / 3), Theme::noxel), 1e-9);

    Canvas frame(400, 300);
    painter.drawBorder(frame.cr, 0);
    // The ring lies 2 to 5 px inside the edge; at angle 0 the right edge's
    // middle shows the start of the gradient, the helper's colour.
    EXPECT_EQ(frame.at(200, 150), 0u);       // the page's middle is untouched
    EXPECT_EQ(frame.colour(396, 150).a, 1);  // inside the line
    EXPECT_LT(distance(frame.colour(396, 150), c), 0.05);
    EXPECT_GT(frame.colour(390, 150).a, 0);  // the glow inside the line
    EXPECT_LT(distance(frame.colour(390, 150), c), 0.05);
    // A quarter turn later the bottom edge's middle has the start colour.
    Canvas turned(400, 300);
    painter.drawBorder(turned.cr, 90);
    EXPECT_LT(distance(turned.colour(200, 296), c), 0.05);
    EXPECT_GT(distance(frame.colour(200, 296), c), 0.1);

    int covered = 0;
    for (const auto& b : painter.borderStrips()) covered += b.width * b.height;
    EXPECT_LT(covered, 400 * 300 / 2);  // only strips along the edges are redrawn
}

TEST(AgentPainter, PointerAndRipple) {
    const Rgba c = Theme::helperColour(0.6);
    Canvas canvas(200, 120);
    AgentPainter::drawPointer(canvas.cr, 50, 40, c, "Velantor");
    EXPECT_LT(distance(canvas.colour(53, 48), c), 0.05);  // inside the arrow
    EXPECT_GT(canvas.colour(51, 41).a, 0.5);               // its tip at the point
    EXPECT_LT(distance(canvas.colour(74, 66), c), 0.05);   // the name's capsule, right of the arrow
    auto box = AgentPainter::pointerBox(canvas.cr, 50, 40, "Velantor");
    EXPECT_LE(box.x, 50);
    EXPECT_GT(box.x + box.width, 100);

    Canvas ripple(100, 100);
    AgentPainter::drawRipple(ripple.cr, 50, 50, c, 0);  // 0.2 × 44: a ring of 8.8 across
    EXPECT_GT(ripple.colour(50, 46).a, 0);
    EXPECT_EQ(ripple.at(50, 20), 0u);
    Canvas gone(100, 100);
    AgentPainter::drawRipple(gone.cr, 50, 50, c, 1);
    EXPECT_EQ(gone.at(50, 46), 0u);
}

namespace {

bool inside(const std::vector<Box>& boxes, int x, int y) {
    for (const auto& b : boxes)
        if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return true;
    return false;
}

bool samePixels(Canvas& a, Canvas& b, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

}  // namespace

TEST(AgentPainter, TurningChangesOnlyTheRingsThinBand) {
    const int w = 400, h = 300;
    AgentPainter painter;
    painter.prepare(w, h, Theme::helperColour(0.3));
    Canvas a(w, h), b(w, h);
    painter.drawBorder(a.cr, 0);
    painter.drawBorder(b.cr, 47);
    const auto ring = painter.ringBoxes();
    int changed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                ++changed;
                EXPECT_TRUE(inside(ring, x, y)) << x << "," << y;
            }
    EXPECT_GT(changed, 2 * (w + h));  // the whole ring turned
    int ringArea = 0, stripArea = 0;
    for (const auto& r : ring) ringArea += r.width * r.height;
    for (const auto& s : painter.borderStrips()) stripArea += s.width * s.height;
    EXPECT_LT(ringArea * 2, stripArea);
}

TEST(AgentPainter, DrawsOnlyInsideTheClipAndCatchesUpElsewhereLater) {
    const int w = 400, h = 300;
    const Rgba c = Theme::helperColour(0.8);
    AgentPainter painter;
    painter.prepare(w, h, c);
    Canvas first(w, h);
    painter.drawBorder(first.cr, 0);
    // Only the top-left corner is redrawn a quarter turn later.
    Canvas clipped(w, h);
    cairo_rectangle(clipped.cr, 0, 0, 40, 40);
    cairo_clip(clipped.cr);
    painter.drawBorder(clipped.cr, 90);
    EXPECT_NE(clipped.at(3, 20), 0u);
    EXPECT_EQ(clipped.at(396, 150), 0u);
    EXPECT_EQ(clipped.at(200, 296), 0u);
    // A full draw at that angle then equals a fresh painter's.
    Canvas whole(w, h), fresh(w, h);
    painter.drawBorder(whole.cr, 90);
    AgentPainter other;
    other.prepare(w, h, c);
    other.drawBorder(fresh.cr, 90);
    EXPECT_TRUE(samePixels(whole, fresh, w, h));
}

TEST(AgentPainter, PillShadowFallsOutsideThePillAndBelowIt) {
    AgentPainter painter;
    const Box pill{100, 100, 200, 36};
    Canvas canvas(400, 260);
    painter.drawPillShadow(canvas.cr, pill);
    EXPECT_EQ(canvas.at(200, 118), 0u);                              // under the pill: its own fill lies there
    EXPECT_GT(canvas.colour(200, 140).a, canvas.colour(200, 96).a);  // darker below than above
    EXPECT_GT(canvas.colour(200, 140).a, 0.1);
    const Box area = AgentPainter::pillShadowBox(pill);
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 400; ++x)
            if (canvas.at(x, y)) ASSERT_TRUE(inside({area}, x, y)) << x << "," << y;
}
