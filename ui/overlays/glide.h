// An even glide of the agent pointer from one point to another in a fixed
// time, eased in and out (the cubic Bézier curve 0.42, 0, 0.58, 1), as the
// pointer moves along a drag.
#pragma once

namespace kv {

struct Glide2D {
    double fromX = 0, fromY = 0, toX = 0, toY = 0;
    double seconds = 0;

    // The share of the way covered after the share t of the time (0…1).
    static double eased(double t);
    // The point after elapsed seconds; the end point from the glide's end on.
    double xAt(double elapsed) const;
    double yAt(double elapsed) const;
    bool doneAt(double elapsed) const { return elapsed >= seconds; }
};

}  // namespace kv
