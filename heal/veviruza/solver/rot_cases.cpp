// The rotation cases: the first surface turns so that its direction (plane
// normal, cone or torus axis) stands at the angle tangency with its fixed
// neighbours needs. Each case measures the directions as they are and hands
// the wanted angle to the rotation solve; rotations act about the origin and
// the dispatchers re-anchor them on the moving surface.

#include <cmath>

#include "heal/veviruza/solver/case_geometry.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/base/tolerances.hpp"

namespace {

constexpr double right_angle = M_PI / 2.0;

}  // namespace

snap ZM_Snap_Solver::rot_plane_plane(const plane& p, const plane& q, ZM_Trans* out) const {
    return solve_rotation(p.normal(), q.normal(), 0.0, out, QOR::x_axis);
}

// A plane tangent to a cone contains a generator line, so its normal makes
// pi/2 minus the half-angle with the axis (pi/2 for a cylinder).
snap ZM_Snap_Solver::rot_plane_cone(const plane& p, const cone& k, ZM_Trans* out) const {
    return solve_rotation(p.normal(), k.direction(), right_angle - zm_cone_half_angle(k), out,
                          QOR::x_axis);
}

snap ZM_Snap_Solver::rot_plane_torus(const plane& p, const torus& t, ZM_Trans* out) const {
    return solve_rotation(p.normal(), t.normal(), 0.0, out, QOR::x_axis);
}

// Two cones touch along a generator when their axes are coplanar and meet
// at the sum or difference of their half-angles. Skew axes are first turned
// into one plane; that alignment travels in the output but the result is
// the angle step's alone.
snap ZM_Snap_Solver::rot_cone_cone(const cone& k, const cone& n, ZM_Trans* out) const {
    QOR::unit_vector axis_k = k.direction();
    const QOR::unit_vector& axis_n = n.direction();
    const QOR::position& centre_k = k.root_point();
    const QOR::position& centre_n = n.root_point();
    ZM_Trans alignment;
    QOR::unit_vector apart;
    if (!zm_directions_parallel(axis_k, axis_n) &&
        !zm_points_coincide(centre_k, centre_n, QOR::get_resabs()) &&
        zm_unit_direction(centre_k - centre_n, 0.0, apart) &&
        !zm_directions_parallel(apart, axis_k) && !zm_directions_parallel(apart, axis_n)) {
        const QOR::unit_vector plane_normal = QOR::normalise(QOR::cross(axis_n, apart));
        if (solve_rotation(axis_k, plane_normal, right_angle, &alignment, QOR::x_axis) ==
            SNAP_MOVED) {
            axis_k = axis_k * alignment.transform();
        }
    }
    const double half_k = zm_cone_half_angle(k);
    const double half_n = zm_cone_half_angle(n);
    // With parallel axes the turn must stay in the plane of both axes; for
    // coaxial cones every plane through the axis serves.
    QOR::unit_vector fallback = QOR::x_axis;
    if (QOR::cross(axis_k, axis_n).len() < QOR::get_resnor()) {
        QOR::unit_vector towards;
        if (zm_unit_direction(centre_n - centre_k, 0.0, towards) &&
            !zm_directions_parallel(towards, axis_k)) {
            fallback = towards;
        } else if (zm_directions_parallel(fallback, axis_k)) {
            zm_perpendicular_unit_vector(&fallback, axis_k);
        }
    }
    ZM_Trans sum, difference, angle_step;
    const snap r1 = solve_rotation(axis_k, axis_n, half_k + half_n, &sum, fallback);
    const snap r2 =
        solve_rotation(axis_k, axis_n, std::abs(half_k - half_n), &difference, fallback);
    const snap result = zm_pick_solve_result(r1, &sum, r2, &difference, &angle_step);
    *out = alignment * angle_step;
    return result;
}

namespace {

// Axes parallel when that is within reach, else perpendicular.
snap parallel_else_perpendicular(const ZM_Snap_Solver& solver, const QOR::unit_vector& moving,
                                 const QOR::unit_vector& fixed, ZM_Trans* out) {
    ZM_Trans parallel, perpendicular;
    const snap r1 = solver.solve_rotation(moving, fixed, 0.0, &parallel, QOR::x_axis);
    const snap r2 = solver.solve_rotation(moving, fixed, right_angle, &perpendicular, QOR::x_axis);
    return zm_pick_solve_result(r1, &parallel, r2, &perpendicular, out);
}

}  // namespace

snap ZM_Snap_Solver::rot_cone_torus(const cone& k, const torus& t, ZM_Trans* out) const {
    return parallel_else_perpendicular(*this, k.direction(), t.normal(), out);
}

snap ZM_Snap_Solver::rot_torus_torus(const torus& t, const torus& n, ZM_Trans* out) const {
    return parallel_else_perpendicular(*this, t.normal(), n.normal(), out);
}

// A plane tangent to two cylinders. With parallel axes the plane first
// becomes parallel to them, then turns about them to one of the common
// tangents of the two cross-section circles; with skew axes only the plane
// parallel to both axes can touch both, and only at the right spacing.
snap ZM_Snap_Solver::rot_plane_two_cylinders(const plane& p, const cone& a, const cone& b,
                                             ZM_Trans* out) const {
    if (!a.cylinder() || !b.cylinder()) {
        return SNAP_UNREACHABLE;
    }
    const QOR::unit_vector& normal = p.normal();
    const QOR::unit_vector& axis_a = a.direction();
    const QOR::unit_vector& axis_b = b.direction();
    const QOR::position& centre_a = a.root_point();
    const QOR::position& centre_b = b.root_point();
    const double radius_a = zm_cone_radius(a);
    const double radius_b = zm_cone_radius(b);
    if (!zm_directions_parallel(axis_a, axis_b)) {
        QOR::unit_vector common;
        if (!zm_unit_direction(QOR::cross(axis_a, axis_b), 0.0, common)) {
            return SNAP_UNREACHABLE;
        }
        const double dist = std::abs(QOR::dot(centre_a - centre_b, common));
        if (zm_in_band(dist, radius_a + radius_b, QOR::get_resabs()) ||
            zm_in_band(dist, std::abs(radius_a - radius_b), QOR::get_resabs())) {
            return solve_rotation(normal, common, 0.0, out, QOR::x_axis);
        }
        return SNAP_UNREACHABLE;
    }
    ZM_Trans along;
    const snap f = solve_rotation(normal, axis_a, right_angle, &along, QOR::x_axis);
    const QOR::position foot_b = centre_b - axis_a * QOR::dot(centre_b - centre_a, axis_a);
    const double dist = QOR::distance(centre_a, foot_b);
    if (dist < QOR::get_resabs()) {
        if (f == SNAP_MOVED) {
            *out = along;
        }
        return f;
    }
    const QOR::unit_vector between = QOR::normalise(centre_a - foot_b);
    // The tangency turn is measured on the normal already made parallel to
    // the axes, so that the two turns compose without overshooting.
    const QOR::unit_vector turned = f == SNAP_MOVED ? normal * along.transform() : normal;
    ZM_Trans crossing, one_side, tangent;
    snap c1 = SNAP_NO_RULE;
    snap c2 = SNAP_NO_RULE;
    const double crossing_ratio = (radius_a + radius_b) / dist;
    if (crossing_ratio > -1.0 && crossing_ratio < 1.0) {
        c1 = solve_rotation(turned, between, right_angle - std::asin(crossing_ratio), &crossing,
                            QOR::x_axis);
    }
    const double side_ratio = std::abs(radius_a - radius_b) / dist;
    if (side_ratio < 1.0) {
        c2 = solve_rotation(turned, between, right_angle - std::asin(side_ratio), &one_side,
                            QOR::x_axis);
    }
    const snap c = zm_pick_solve_result(c1, &crossing, c2, &one_side, &tangent);
    return zm_compose_solve_results(f, &along, c, &tangent, out);
}

// The plane must already stand at the tangent angle to the fixed cone; the
// moving cone then turns against the plane.
snap ZM_Snap_Solver::rot_cone_plane_cone(const cone& k, const plane& p, const cone& n,
                                         ZM_Trans* out) const {
    ZM_Trans scratch;
    const snap fixed = rot_plane_cone(p, n, &scratch);
    if (fixed == SNAP_MOVED || fixed == SNAP_UNREACHABLE) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans plane_turn;
    const snap result = rot_plane_cone(p, k, &plane_turn);
    if (result == SNAP_MOVED) {
        *out = plane_turn.inverse();
    }
    return result;
}

snap ZM_Snap_Solver::rot_cylinder_two_planes(const cone& c, const plane& p, const plane& q,
                                             ZM_Trans* out) const {
    if (!c.cylinder()) {
        return SNAP_NO_RULE;
    }
    const double tilt = std::asin(std::abs(c.sine_angle()));
    if (zm_directions_parallel(p.normal(), q.normal())) {
        return solve_rotation(c.direction(), p.normal(), right_angle - tilt, out, QOR::x_axis);
    }
    // Along the planes' line of intersection.
    const QOR::unit_vector along = QOR::normalise(QOR::cross(p.normal(), q.normal()));
    return solve_rotation(c.direction(), along, tilt, out, QOR::x_axis);
}

snap ZM_Snap_Solver::rot_cylinder_two_cylinders(const cone& c, const cone& a, const cone& b,
                                                ZM_Trans* out) const {
    if (!c.cylinder() || !a.cylinder() || !b.cylinder()) {
        return SNAP_UNREACHABLE;
    }
    if (!zm_directions_parallel(a.direction(), b.direction())) {
        return SNAP_UNREACHABLE;
    }
    return solve_rotation(c.direction(), a.direction(), std::asin(std::abs(c.sine_angle())), out,
                          QOR::x_axis);
}

// Three planes tangent to one cylinder share the direction of its axis.
snap ZM_Snap_Solver::rot_cylinder_three_planes(const cone& c, const plane& p, const plane& q,
                                               const plane& r, ZM_Trans* out) const {
    if (!c.cylinder()) {
        return SNAP_UNREACHABLE;
    }
    const QOR::unit_vector* pairs[3][2] = {
        {&p.normal(), &q.normal()}, {&p.normal(), &r.normal()}, {&q.normal(), &r.normal()}};
    const QOR::unit_vector* first = nullptr;
    const QOR::unit_vector* second = nullptr;
    for (const auto& pair : pairs) {
        if (!zm_directions_parallel(*pair[0], *pair[1])) {
            first = pair[0];
            second = pair[1];
            break;
        }
    }
    if (first == nullptr) {
        return SNAP_UNREACHABLE;
    }
    const QOR::unit_vector common = QOR::normalise(QOR::cross(*first, *second));
    if (!zm_directions_perpendicular(common, p.normal()) ||
        !zm_directions_perpendicular(common, q.normal()) ||
        !zm_directions_perpendicular(common, r.normal())) {
        return SNAP_UNREACHABLE;
    }
    return solve_rotation(c.direction(), common, 0.0, out, QOR::x_axis);
}
