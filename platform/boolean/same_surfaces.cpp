/*
 * Decides whether two surfaces coincide with their normals on the same side, once each reversal
 * flag is applied. Planes are compared directly by normal and offset. Other pairs are sampled on a
 * grid in both directions, so the answer rests on those points and not on a comparison of
 * equations.
 */
#include "platform/boolean/same_surfaces.hpp"

#include <cmath>

#include "platform/base/interval.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/surface.hpp"

namespace {

constexpr int samples_per_direction = 7;

QOR::vector as_vector(const QOR::unit_vector& u, bool reversed) {
    return reversed ? -static_cast<const QOR::vector&>(u) : static_cast<const QOR::vector&>(u);
}

// An interval to sample: the range itself when bounded, else [-1, 1]
// clipped to the side that is bounded.
QOR::interval sampled(const QOR::interval& range) {
    // A range bounded only above at -5 gives [-7, -5], and one bounded only below at 3 gives [3,
    // 5], so the sample stays inside the range and is at least 2 long.
    const double low = range.bounded_below() ? range.low() : std::min(-1.0, range.high() - 2.0);
    const double high = range.bounded_above() ? range.high() : std::max(1.0, low + 2.0);
    return {low, high};
}

bool same_planes(const plane& a, bool ra, const plane& b, bool rb, double tol) {
    const QOR::vector na = as_vector(a.normal(), ra);
    const QOR::vector nb = as_vector(b.normal(), rb);
    const QOR::vector d = na - nb;
    // For unit normals this length is close to the angle between them in radians when small, and 2
    // when they are opposite, so opposed planes fail.
    if (std::sqrt(QOR::dot(d, d)) > tol) {
        return false;
    }
    // Measured along each normal in turn, because the two may still differ slightly and root
    // points far apart magnify that.
    const double b_off_a = QOR::dot(b.root_point() - a.root_point(), na);
    const double a_off_b = QOR::dot(a.root_point() - b.root_point(), nb);
    return std::fabs(b_off_a) <= tol && std::fabs(a_off_b) <= tol;
}

// Every sample of `from` lies on `onto` with agreeing normals.
bool samples_lie_on(const surface& from, bool rf, const surface& onto, bool ro, double tol) {
    const QOR::par_box range = from.param_range();
    // Without this an empty range would have no meaningful points to test.
    if (range.empty()) {
        return false;
    }
    const QOR::interval u = sampled(range.u_range());
    const QOR::interval v = sampled(range.v_range());
    for (int i = 0; i < samples_per_direction; ++i) {
        for (int j = 0; j < samples_per_direction; ++j) {
            // Dividing by 6 puts samples on both ends: over [0, 3] they fall at 0, 0.5, up to 3.
            const double su = u.low() + (u.high() - u.low()) * i / (samples_per_direction - 1);
            const double sv = v.low() + (v.high() - v.low()) * j / (samples_per_direction - 1);
            const QOR::par_pos uv(su, sv);
            const QOR::position p = from.eval_position(uv);
            if (from.point_singular(p, tol)) {
                continue;  // no normal at an apex or pole
            }
            QOR::position foot;
            QOR::unit_vector normal;
            onto.point_perp(p, &foot, &normal, nullptr, nullptr);
            if (QOR::distance(p, foot) > tol) {
                return false;
            }
            const QOR::vector nf = as_vector(from.eval_normal(uv), rf);
            const QOR::vector no = as_vector(normal, ro);
            // Only the side matters here, so any angle under 90 degrees passes.
            if (QOR::dot(nf, no) <= 0.0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool same_surfaces(const surface& s1, bool reversed1, const surface& s2, bool reversed2,
                   double tol) {
    if (SUR_is_plane(&s1) != SUR_is_plane(&s2)) {
        // A plane and a curved surface may touch but never coincide.
        return false;
    }
    if (SUR_is_plane(&s1)) {
        return same_planes(static_cast<const plane&>(s1), reversed1, static_cast<const plane&>(s2),
                           reversed2, tol);
    }
    return samples_lie_on(s1, reversed1, s2, reversed2, tol) &&
           samples_lie_on(s2, reversed2, s1, reversed1, tol);
}
