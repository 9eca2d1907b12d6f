// A damped spring that moves a point towards its target, as the agent
// pointer glides: response 0.45 s, damping fraction 0.85.
#pragma once

namespace kv {

struct Spring2D {
    static constexpr double response = 0.45, damping = 0.85;

    double x = 0, y = 0, vx = 0, vy = 0;
    double targetX = 0, targetY = 0;

    // Advances by dt seconds (in small steps); true while it still moves.
    bool step(double dt);
    bool atRest() const;
};

}  // namespace kv
