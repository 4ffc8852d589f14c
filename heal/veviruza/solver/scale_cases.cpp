// The scale cases of a cylinder, sphere or torus against one neighbour and of
// a cylinder wedged between two neighbours or three planes: each computes
// the length the moving surface must have and hands the current and the
// wanted length to the scale solve, whose uniform scaling about the origin
// the dispatchers re-anchor on the moving surface. Planes are never scaled.

#include <cmath>

#include "heal/veviruza/solver/case_geometry.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"

// A cylinder around the torus or in its hole, or one that continues the tube.
snap ZM_Snap_Solver::scale_cone_torus(const cone& k, const torus& t, ZM_Trans* out) const {
    const double radius = zm_cone_radius(k);
    const double major = std::abs(t.major_radius());
    const double minor = zm_tube_radius(t);
    snap around = SNAP_HOLDS;
    ZM_Trans around_trans;
    if (k.cylinder()) {
        ZM_Trans outside, inside;
        const snap r1 = solve_scale(radius, major + minor, &outside);
        const snap r2 = solve_scale(radius, std::abs(major - minor), &inside);
        around = zm_pick_solve_result_ok_first(r1, &outside, r2, &inside, &around_trans);
    }
    snap tube = SNAP_UNREACHABLE;
    ZM_Trans tube_trans;
    if (zm_angle_matches(k.direction(), t.normal(), 0.0, same_angle_tol) == 0) {
        tube = k.cylinder() ? solve_scale(radius, minor, &tube_trans) : SNAP_HOLDS;
    }
    return zm_pick_solve_result(around, &around_trans, tube, &tube_trans, out);
}

snap ZM_Snap_Solver::scale_sphere_cone(const sphere& s, const cone& k, ZM_Trans* out) const {
    if (!k.cylinder()) {
        return SNAP_HOLDS;
    }
    return solve_scale(zm_sphere_radius(s), zm_cone_radius(k), out);
}

// A sphere in the torus's hole, around it, or filling its tube. Nothing in
// reach means nothing to change here, so a refusal is reported as 1.
snap ZM_Snap_Solver::scale_sphere_torus(const sphere& s, const torus& t, ZM_Trans* out) const {
    const double radius = zm_sphere_radius(s);
    const double major = t.major_radius();
    const double minor = zm_tube_radius(t);
    ZM_Trans hole, around, tube;
    const snap r1 = solve_scale(radius, std::abs(major - minor), &hole);
    const snap r2 = solve_scale(radius, std::abs(major + minor), &around);
    const snap r3 = solve_scale(radius, minor, &tube);
    const snap result = zm_pick_first_found({{r1, hole}, {r2, around}, {r3, tube}}, out);
    return result == SNAP_UNREACHABLE ? SNAP_HOLDS : result;
}

snap ZM_Snap_Solver::scale_torus_torus(const torus& t, const torus& n, ZM_Trans* out) const {
    const double major = t.major_radius();
    const double minor = zm_tube_radius(t);
    const double fixed_major = n.major_radius();
    const double fixed_minor = zm_tube_radius(n);
    ZM_Trans concentric_trans;
    const snap concentric = scale_torus_torus_concentric(t, n, &concentric_trans);
    ZM_Trans t1, t2, t3, t4, nested_trans;
    const snap r1 = solve_scale(std::abs(major + minor), fixed_minor, &t1);
    const snap r2 = solve_scale(std::abs(major - minor), fixed_minor, &t2);
    const snap r3 = solve_scale(minor, std::abs(fixed_major + fixed_minor), &t3);
    const snap r4 = solve_scale(minor, std::abs(fixed_major - fixed_minor), &t4);
    const snap nested =
        zm_pick_first_found({{r1, t1}, {r2, t2}, {r3, t3}, {r4, t4}}, &nested_trans);
    ZM_Trans equal_trans;
    const snap equal_tubes = solve_scale(minor, fixed_minor, &equal_trans);
    return zm_pick_first_found(
        {{concentric, concentric_trans}, {nested, nested_trans}, {equal_tubes, equal_trans}}, out);
}

// Tori sharing their centre and axis line meet along an equator.
snap ZM_Snap_Solver::scale_torus_torus_concentric(const torus& t, const torus& n,
                                                  ZM_Trans* out) const {
    QOR::position foot;
    if (!zm_foot_on_curve(zm_axis_line(n), t.centre(), foot)) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans dropped;
    if (solve_translation(t.centre(), foot, 0.0, &dropped) == SNAP_UNREACHABLE ||
        solve_translation(foot, n.centre(), 0.0, &dropped) == SNAP_UNREACHABLE) {
        return SNAP_HOLDS;
    }
    const double inner = std::abs(t.major_radius() - zm_tube_radius(t));
    const double outer = std::abs(t.major_radius() + zm_tube_radius(t));
    const double fixed_inner = std::abs(n.major_radius() - zm_tube_radius(n));
    const double fixed_outer = std::abs(n.major_radius() + zm_tube_radius(n));
    ZM_Trans t1, t2, t3, t4;
    const snap r1 = solve_scale(inner, fixed_inner, &t1);
    const snap r2 = solve_scale(inner, fixed_outer, &t2);
    const snap r3 = solve_scale(outer, fixed_outer, &t3);
    const snap r4 = solve_scale(outer, fixed_inner, &t4);
    return zm_pick_first_found({{r1, t1}, {r2, t2}, {r3, t3}, {r4, t4}}, out);
}

// A cylinder between two cylinders: its diameter fills the gap between them
// measured across its axis.
snap ZM_Snap_Solver::scale_cone_cone_cone(const cone& c, const cone& a, const cone& b,
                                          ZM_Trans* out) const {
    if (!c.cylinder() || !a.cylinder() || !b.cylinder()) {
        return SNAP_UNREACHABLE;
    }
    const double radius = zm_cone_radius(c);
    const double radius_a = zm_cone_radius(a);
    const double radius_b = zm_cone_radius(b);
    const double across = QOR::cross(a.root_point() - b.root_point(), c.direction()).len();
    if (!zm_in_band(across, radius_a + radius_b + 2.0 * radius, max_move)) {
        return SNAP_HOLDS;
    }
    return solve_scale(radius, (across - radius_a - radius_b) / 2.0, out);
}

// A cylinder between a plane and a cylinder: its diameter fills the gap.
snap ZM_Snap_Solver::scale_cone_plane_cone(const cone& c, const plane& p, const cone& b,
                                           ZM_Trans* out) const {
    if (!c.cylinder() || !b.cylinder()) {
        return SNAP_UNREACHABLE;
    }
    const double radius = zm_cone_radius(c);
    const double gap = QOR::dot(p.root_point() - b.root_point(), p.normal()) - zm_cone_radius(b);
    if (gap > 2.0 * radius - max_move) {
        return solve_scale(radius, gap / 2.0, out);
    }
    return SNAP_HOLDS;
}

// A cylinder between two parallel planes: its diameter is their distance.
snap ZM_Snap_Solver::scale_cone_plane_plane(const cone& c, const plane& p, const plane& q,
                                            ZM_Trans* out) const {
    if (!c.cylinder()) {
        return SNAP_NO_RULE;
    }
    if (!zm_directions_parallel(p.normal(), q.normal())) {
        return SNAP_HOLDS;
    }
    const double spacing = std::abs(QOR::dot(p.root_point() - q.root_point(), p.normal()));
    return solve_scale(zm_cone_radius(c), spacing / 2.0, out);
}

// The base circle becomes the incircle of the three planes' traces in the
// cone's cross-section. The scaling is made about the base centre here: this
// case is not re-anchored by its dispatcher, and a scaling about the origin
// would shift a cone far from the origin by more than any move allows.
snap ZM_Snap_Solver::scale_cone_three_planes(const cone& k, const plane& p, const plane& q,
                                             const plane& r, ZM_Trans* out) const {
    QOR::position centre;
    straight first_trace;
    if (!zm_cross_section_incircle(k, p, q, r, centre, first_trace)) {
        return SNAP_UNREACHABLE;
    }
    QOR::position foot;
    if (!zm_foot_on_curve(first_trace, centre, foot)) {
        return SNAP_UNREACHABLE;
    }
    const snap result = solve_scale(zm_cone_radius(k), QOR::distance(centre, foot), out);
    if (result == SNAP_MOVED) {
        anchor_rotation(k, out);
    }
    return result;
}
