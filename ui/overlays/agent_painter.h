// Drawing of the agent overlay: the glowing border whose gradient turns once
// every 4 s, the pointer with the helper's name, and the click ripple. The
// border's glow and the geometry of its gradient are made once per size and
// colour; a frame then only recolours the ring's pixels from a table.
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

    // The border at the given angle; draws only into the strips along the edges.
    void drawBorder(cairo_t* cr, double angleDegrees);
    // The strips the border covers, to redraw.
    std::vector<Box> borderStrips() const;

    // The arrow at a point with the name label beside it.
    static void drawPointer(cairo_t* cr, double x, double y, const Rgba& colour, const std::string& name);
    // The area the pointer at a point takes, label and shadow included.
    static Box pointerBox(cairo_t* measure, double x, double y, const std::string& name);
    // A ripple at a point, progress 0 (start) to 1 (gone).
    static void drawRipple(cairo_t* cr, double x, double y, const Rgba& colour, double progress);
    static Box rippleBox(double x, double y);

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
    };
    void release();
    void build();

    int width_ = 0, height_ = 0;
    Rgba colour_{};
    bool built_ = false;
    std::vector<Strip> strips_;
    std::vector<std::uint32_t> lut_;  // premultiplied opaque colours around the turn
};

}  // namespace kv
