#include "ui/overlays/glide.h"

#include <algorithm>

namespace kv {
namespace {

// One coordinate of the curve with end points 0 and 1 and the control
// values a and b, at the curve's parameter s.
double bezier(double a, double b, double s) {
    const double r = 1 - s;
    return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
}

}  // namespace

double Glide2D::eased(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // The curve's x grows with its parameter: halving finds the parameter of t.
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (bezier(0.42, 0.58, mid) < t ? low : high) = mid;
    }
    return bezier(0, 1, (low + high) / 2);
}

double Glide2D::xAt(double elapsed) const {
    return doneAt(elapsed) ? toX : fromX + (toX - fromX) * eased(elapsed / seconds);
}

double Glide2D::yAt(double elapsed) const {
    return doneAt(elapsed) ? toY : fromY + (toY - fromY) * eased(elapsed / seconds);
}

}  // namespace kv
