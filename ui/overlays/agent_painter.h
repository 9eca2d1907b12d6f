// Drawing of the agent overlay: the glowing border whose gradient turns once
// every 4 s, the pointer with the helper's name, the click ripple and the
// pill's shadow. The border's glow and the geometry of its gradient are made
// once per size and colour; a frame then only recolours the ring's pixels
// from a table, and only the thin band of the ring changes as it turns.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/theme/colour.h"

namespace kv {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

class AgentPainter {
public:
    static constexpr double inset = 2, lineWidth = 3, radius = 10, glowRadius = 10, glowOpacity = 0.7;
    static constexpr int band = 22;  // depth of the border's strips: inset, line and glow
    // Depth of the band the ring's pixels lie in, anti-aliasing included, and
    // the edge of the corner squares its rounded corners lie in.
    static constexpr int ringDepth = int(inset + lineWidth) + 1, ringCorner = int(inset + radius) + 1;
    // The pill's shadow: black at this opacity, blurred by this radius, this far down.
    static constexpr double pillShadowOpacity = 0.5, pillShadowRadius = 12, pillShadowOffset = 4;
    static constexpr int lutSize = 720;

    AgentPainter();
    ~AgentPainter();
    AgentPainter(const AgentPainter&) = delete;
    AgentPainter& operator=(const AgentPainter&) = delete;

    // Prepares the border for an area and a helper colour (cheap when unchanged).
    void prepare(int width, int height, const Rgba& colour);
    // The angle in degrees the gradient starts at, at a clock time in seconds
    // since 2001-01-01 UTC: a full turn every 4 s.
    static double angleAt(double seconds);
    // The gradient's colour at a fraction of the turn (0…1) from its start.
    Rgba gradientAt(double fraction) const;

    // The border at the given angle; draws only where the strips along the
    // edges meet the context's clip.
    void drawBorder(cairo_t* cr, double angleDegrees);
    // The strips the border covers, to redraw when all of it changes.
    std::vector<Box> borderStrips() const;
    // The band along the edges whose pixels change as the gradient turns.
    std::vector<Box> ringBoxes() const;

    // The soft shadow a capsule of the pill's place casts, outside the capsule.
    void drawPillShadow(cairo_t* cr, const Box& pill);
    static Box pillShadowBox(const Box& pill);

    // The arrow at a point with the name label beside it.
    static void drawPointer(cairo_t* cr, double x, double y, const Rgba& colour, const std::string& name);
    // The area the pointer at a point takes, label and shadow included.
    static Box pointerBox(cairo_t* measure, double x, double y, const std::string& name);
    // A ripple at a point, progress 0 (start) to 1 (gone).
    static void drawRipple(cairo_t* cr, double x, double y, const Rgba& colour, double progress);
    static Box rippleBox(double x, double y);

    // Whether any of the box lies inside the context's clip: what lies
    // outside need not be drawn at all.
    static bool meetsClip(cairo_t* cr, const Box& box);

private:
    struct Strip {
        Box box;
        cairo_surface_t* glow = nullptr;   // the static glow, premultiplied ARGB
        cairo_surface_t* frame = nullptr;  // the glow with this frame's ring
        struct Pixel {
            std::uint32_t offset;  // into the frame's pixels
            std::uint16_t angle;   // index into the colour table
            std::uint8_t coverage;
        };
        std::vector<Pixel> ring;
        int shownShift = -1;  // the turn the frame was last coloured for
    };
    void release();
    void build();

    int width_ = 0, height_ = 0;
    Rgba colour_{};
    bool built_ = false;
    std::vector<Strip> strips_;
    std::vector<std::uint32_t> lut_;  // premultiplied opaque colours around the turn
    cairo_surface_t* pillShadow_ = nullptr;  // made once per pill size
    int pillWidth_ = 0, pillHeight_ = 0;
};

}  // namespace kv
