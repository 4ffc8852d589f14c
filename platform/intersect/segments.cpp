/*
 * Finds the closest points of two segments as fractions s and t from 0 to 1 and returns their
 * distance.
 */
#include <algorithm>

#include "platform/intersect/internal/segments_impl.hpp"

namespace intersect_internal {

double segment_closest(const QOR::position& a0, const QOR::position& a1, const QOR::position& b0,
                       const QOR::position& b1, double& s, double& t) {
    const QOR::vector u = a1 - a0;
    const QOR::vector v = b1 - b0;
    const QOR::vector w = a0 - b0;
    const double a = QOR::dot(u, u);
    const double b = QOR::dot(u, v);
    const double c = QOR::dot(v, v);
    const double d = QOR::dot(u, w);
    const double e = QOR::dot(v, w);
    // Parallel or zero-length segments make den 0, and s then starts at 0.
    const double den = a * c - b * b;
    // Clamp the unconstrained answer, then each fraction against the other.
    s = den > 1e-300 ? std::clamp((b * e - c * d) / den, 0.0, 1.0) : 0.0;
    // For a from (0,0,0) to (2,0,0) and b from (1,1,0) to (1,3,0), s is 0.5, t is -0.5 clamped to
    // 0, and the distance is 1.
    t = c > 1e-300 ? std::clamp((b * s + e) / c, 0.0, 1.0) : 0.0;
    s = a > 1e-300 ? std::clamp((b * t - d) / a, 0.0, 1.0) : 0.0;
    return ((a0 + u * s) - (b0 + v * t)).len();
}

}  // namespace intersect_internal
