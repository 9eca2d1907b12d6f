/*
 * Integrates a damped spring per axis in slices of at most 1/240 s, then snaps onto the target
 * once offset and speed are both small.
 */
#include "ui/overlays/spring.h"

#include <algorithm>
#include <cmath>

namespace kv {

bool Spring2D::step(double dt) {
    const double omega = 2 * M_PI / response;
    // A longer gap counts as 0.1 s, so a stall slows the glide instead of making it jump.
    dt = std::clamp(dt, 0.0, 0.1);
    while (dt > 0) {
        const double h = std::min(dt, 1.0 / 240);
        // Velocity goes first and the position then uses the new value, which keeps the
        // integration stable.
        vx += (-omega * omega * (x - targetX) - 2 * damping * omega * vx) * h;
        vy += (-omega * omega * (y - targetY) - 2 * damping * omega * vy) * h;
        x += vx * h;
        y += vy * h;
        dt -= h;
    }
    if (atRest()) {
        x = targetX, y = targetY, vx = vy = 0;
        return false;
    }
    return true;
}

bool Spring2D::atRest() const {
    return std::fabs(x - targetX) < 0.05 && std::fabs(y - targetY) < 0.05 && std::fabs(vx) < 0.5 && std::fabs(vy) < 0.5;
}

}  // namespace kv
