// The three step solves, the application of a motion to a surface value and
// the combiners of two results.

#include <cmath>

#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/solver_numeric.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/surface.hpp"
#include "platform/geom/torus.hpp"

// The two radius factors are applied after the transform, to the radii as the transform left them.
// For any other kind of surface they are ignored.
void zm_transform_surface(surface& s, const ZM_Trans& t) {
    s *= t.transform();
    if (s.type() == surface_kind::torus) {
        auto& tor = static_cast<torus&>(s);
        tor.set_major_radius(tor.major_radius() * t.get_major_scale());
        tor.set_minor_radius(tor.minor_radius() * t.get_minor_scale());
    }
}

namespace {

constexpr double unit_length_band = 0.001;
constexpr double smallest_scaled_length = 1e-13;

bool of_unit_length(const QOR::vector& v) {
    const double length = v.len();
    return length >= 1.0 - unit_length_band && length <= 1.0 + unit_length_band;
}

}  // namespace

snap ZM_Snap_Solver::solve_rotation(const QOR::unit_vector& u, const QOR::vector& v, double wanted,
                                    ZM_Trans* out, const QOR::vector& fallback) const {
    // The band is 0.999 to 1.001, ends included. Beyond it the cross and dot products below would
    // no longer be the sine and cosine of an angle.
    if (!of_unit_length(u) || !of_unit_length(v)) {
        return SNAP_UNREACHABLE;
    }
    QOR::vector axis = QOR::cross(u, v);
    const double sine = axis.len();
    const double cosine = QOR::dot(u, v);
    // This is the acute angle between the lines, so directions 120 degrees apart count as 60. If
    // 80 is wanted, the turn is 20: u comes within 100 degrees of v, which again counts as 80.
    const double current = zm_line_angle(sine, cosine);
    // Turning u towards v closes the angle of acute directions and opens
    // that of obtuse ones.
    const double turn = cosine > 0.0 ? current - wanted : wanted - current;
    if (std::abs(turn) < same_angle_tol) {
        return SNAP_HOLDS;
    }
    const double resnor = QOR::get_resnor();
    // A nearly parallel pair gives a very short axis, which is lengthened here while it still has
    // a usable direction.
    if (sine < resnor) {
        axis = axis * (1.0 / resnor);
    }
    // The test reads the sine taken before the lengthening. Below this limit the direction of u x
    // v is not used, and the axis is taken perpendicular to u and the fallback instead.
    if (sine < resnor / 1000) {
        axis = QOR::cross(u, fallback);
    }
    // u, v and the fallback all parallel: no axis to turn about.
    if (axis.is_zero()) {
        return SNAP_UNREACHABLE;
    }
    if (std::abs(turn) > max_angle) {
        return SNAP_UNREACHABLE;
    }
    *out = ZM_Trans(QOR::rotate_transf(turn, axis * 10.0), 1.0, 1.0);
    return SNAP_MOVED;
}

// Only the magnitudes count, so the signs of a and b are dropped. With a = 4 and b = 5 the factor
// is 1.25, provided the difference of 1 is within max_scale, which limits the difference and not
// the ratio.
snap ZM_Snap_Solver::solve_scale(double a, double b, ZM_Trans* out) const {
    a = std::abs(a);
    b = std::abs(b);
    // This keeps the division b / a below away from a zero divisor.
    if (a < smallest_scaled_length) {
        return SNAP_UNREACHABLE;
    }
    if (a >= b - same_scale_tol && a <= b + same_scale_tol) {
        return SNAP_HOLDS;
    }
    if (a < b - max_scale || a > b + max_scale) {
        return SNAP_UNREACHABLE;
    }
    *out = ZM_Trans(QOR::scale_transf(b / a), 1.0, 1.0);
    return SNAP_MOVED;
}

// The motion is meant for p, with q staying put. For p and q 10 apart and 7 wanted, the excess is
// 3 and p moves 3 towards q; for 12 wanted it is -2 and p backs away.
snap ZM_Snap_Solver::solve_translation(const QOR::position& p, const QOR::position& q,
                                       double wanted, ZM_Trans* out) const {
    if (wanted < 0.0) {
        return SNAP_UNREACHABLE;
    }
    const QOR::vector along = q - p;
    const double excess = along.len() - wanted;
    if (std::abs(excess) < same_point_tol) {
        return SNAP_HOLDS;
    }
    if (std::abs(excess) >= max_move) {
        return SNAP_UNREACHABLE;
    }
    // Coincident points that must part give no direction to move along.
    if (along.is_zero()) {
        // Leaving here also keeps a zero vector from being normalised below.
        return SNAP_UNREACHABLE;
    }
    *out = ZM_Trans(QOR::translate_transf(QOR::normalise(along) * excess), 1.0, 1.0);
    return SNAP_MOVED;
}

// -------- combiners --------

namespace {

// Returning by value lets the combiners write to out even when it is the same object as one of
// their inputs.
ZM_Trans value_or_identity(const ZM_Trans* t) {
    return t == nullptr ? ZM_Trans() : *t;
}

snap moved(const ZM_Trans& t, ZM_Trans* out) {
    *out = t;
    return SNAP_MOVED;
}

bool failed(snap r) {
    return r == SNAP_NO_RULE || r == SNAP_UNREACHABLE;
}

}  // namespace

// When both moved, the first motion wins and the second is dropped. One result that holds is
// enough to hide a failure of the other, and out is written only for a motion.
snap zm_pick_solve_result(snap a, const ZM_Trans* ta, snap b, const ZM_Trans* tb, ZM_Trans* out) {
    if (a == SNAP_MOVED) {
        return moved(value_or_identity(ta), out);
    }
    if (b == SNAP_MOVED) {
        return moved(value_or_identity(tb), out);
    }
    return a == SNAP_HOLDS || b == SNAP_HOLDS ? SNAP_HOLDS : SNAP_UNREACHABLE;
}

// Here a condition that already holds outranks a motion, so nothing is moved and out stays as it
// was.
snap zm_pick_solve_result_ok_first(snap a, const ZM_Trans* ta, snap b, const ZM_Trans* tb,
                                   ZM_Trans* out) {
    if (a == SNAP_HOLDS || b == SNAP_HOLDS) {
        return SNAP_HOLDS;
    }
    return zm_pick_solve_result(a, ta, b, tb, out);
}

snap zm_compose_solve_results(snap a, const ZM_Trans* ta, snap b, const ZM_Trans* tb,
                              ZM_Trans* out) {
    if (failed(a) || failed(b)) {
        return SNAP_UNREACHABLE;
    }
    return zm_compose_solve_results_lenient(a, ta, b, tb, out);
}

// One failed result does not spoil the other: a motion paired with a failure is still returned.
// Only two motions are multiplied, ta on the left.
snap zm_compose_solve_results_lenient(snap a, const ZM_Trans* ta, snap b, const ZM_Trans* tb,
                                      ZM_Trans* out) {
    if (a == SNAP_MOVED && b == SNAP_MOVED) {
        return moved(value_or_identity(ta) * value_or_identity(tb), out);
    }
    return zm_pick_solve_result(a, ta, b, tb, out);
}
