// The translation cases of a torus against a second torus: the two made
// coaxial with touching tubes, a spine circle put through the other torus's
// centre, or the two spine circles made to meet.

#include <cmath>

#include "heal/veviruza/solver/case_geometry.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/base/tolerances.hpp"

snap ZM_Snap_Solver::translate_torus_torus(const torus& t, const torus& n, ZM_Trans* out) const {
    ZM_Trans coaxial_trans, centre_trans, spines_trans;
    const snap coaxial = translate_torus_torus_coaxial(t, n, &coaxial_trans);
    const snap centre = translate_torus_torus_spine_through_centre(t, n, &centre_trans);
    const snap spines = translate_torus_torus_spines(t, n, &spines_trans);
    return zm_pick_first_found(
        {{coaxial, coaxial_trans}, {centre, centre_trans}, {spines, spines_trans}}, out);
}

// The moving torus onto the fixed one's axis, then along it until the two
// tubes touch where the centres are apart.
snap ZM_Snap_Solver::translate_torus_torus_coaxial(const torus& t, const torus& n,
                                                   ZM_Trans* out) const {
    const double d = std::abs(t.major_radius() - n.major_radius());
    const double tube = zm_tube_radius(t);
    const double fixed_tube = zm_tube_radius(n);
    return zm_onto_torus_axis(*this, t.centre(), n,
                              (fixed_tube + tube) * (fixed_tube + tube) - d * d,
                              (fixed_tube - tube) * (fixed_tube - tube) - d * d, out);
}

// One torus's spine circle through the other's centre, either way round.
snap ZM_Snap_Solver::translate_torus_torus_spine_through_centre(const torus& t, const torus& n,
                                                                ZM_Trans* out) const {
    ellipse spine, fixed_spine;
    QOR::position on_spine, on_fixed_spine;
    if (!zm_spine_circle(t, spine) || !zm_foot_on_curve(spine, n.centre(), on_spine) ||
        !zm_spine_circle(n, fixed_spine) ||
        !zm_foot_on_curve(fixed_spine, t.centre(), on_fixed_spine)) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans through_fixed, through_moving;
    const snap c = solve_translation(on_spine, n.centre(), 0.0, &through_fixed);
    const snap d = solve_translation(t.centre(), on_fixed_spine, 0.0, &through_moving);
    return zm_pick_solve_result(c, &through_fixed, d, &through_moving, out);
}

namespace {

// Parallel axes: the moving torus into the fixed one's mid-plane, then
// within it until the spine circles touch.
snap spines_in_one_plane(const ZM_Snap_Solver& solver, const torus& t, const torus& n,
                         ZM_Trans* out) {
    QOR::position foot;
    if (!zm_foot_on_surface(zm_mid_plane(n), t.centre(), foot)) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans onto_plane, outside, inside, within;
    const snap d = solver.solve_translation(t.centre(), foot, 0.0, &onto_plane);
    const double major = t.major_radius();
    const double fixed_major = n.major_radius();
    const snap g1 =
        solver.solve_translation(foot, n.centre(), std::abs(fixed_major + major), &outside);
    const snap g2 =
        solver.solve_translation(foot, n.centre(), std::abs(fixed_major - major), &inside);
    const snap g = zm_pick_solve_result(g1, &outside, g2, &inside, &within);
    if (g != SNAP_UNREACHABLE) {
        return zm_compose_solve_results(d, &onto_plane, g, &within, out);
    }
    if (d == SNAP_MOVED) {
        *out = onto_plane;
    }
    return d;
}

}  // namespace

// The spine circles made to meet: in one plane for parallel axes, else at
// the points where the fixed spine crosses the line common to both
// mid-planes.
snap ZM_Snap_Solver::translate_torus_torus_spines(const torus& t, const torus& n,
                                                  ZM_Trans* out) const {
    if (zm_directions_parallel(t.normal(), n.normal())) {
        return spines_in_one_plane(*this, t, n, out);
    }
    straight common;
    QOR::position foot, fixed_foot;
    if (zm_intersect_planes(zm_mid_plane(t), zm_mid_plane(n), &common) != 1 ||
        !zm_foot_on_curve(common, t.centre(), foot) ||
        !zm_foot_on_curve(common, n.centre(), fixed_foot)) {
        return SNAP_UNREACHABLE;
    }
    const double major = std::abs(t.major_radius());
    // Spines that can be made to touch the common line are not this case.
    ZM_Trans scratch1, scratch2, scratch;
    const snap touch1 = solve_translation(t.centre(), foot, major, &scratch1);
    const snap touch2 =
        solve_translation(fixed_foot, n.centre(), std::abs(n.major_radius()), &scratch2);
    if (zm_compose_solve_results_lenient(touch1, &scratch1, touch2, &scratch2, &scratch) !=
        SNAP_UNREACHABLE) {
        return SNAP_UNREACHABLE;
    }
    ellipse fixed_spine;
    QOR::position x1, x2;
    if (!zm_spine_circle(n, fixed_spine) ||
        zm_intersect_line_circle(common, fixed_spine, &x1, &x2) != 1) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans to_x1, to_x2;
    const snap h = solve_translation(t.centre(), x1, major, &to_x1);
    const snap k = solve_translation(t.centre(), x2, major, &to_x2);
    if (h == SNAP_UNREACHABLE || k == SNAP_UNREACHABLE || (h == SNAP_HOLDS && k == SNAP_HOLDS)) {
        return zm_pick_solve_result(h, &to_x1, k, &to_x2, out);
    }
    // The moving spine through both crossing points: its centre lies on the
    // perpendicular bisector of the chord, which needs the chord to fit.
    const QOR::position mid = QOR::midpoint(x1, x2);
    const double half = QOR::distance(x1, x2) / 2.0;
    if (half > major + same_point_tol) {
        return SNAP_UNREACHABLE;
    }
    QOR::unit_vector chord, side;
    if (!zm_unit_direction(x2 - x1, QOR::get_resabs(), chord) ||
        !zm_unit_direction(QOR::cross(chord, t.normal()), QOR::get_resnor(), side)) {
        return SNAP_UNREACHABLE;
    }
    if (QOR::dot(t.centre() - mid, side) < 0.0) {
        side = -side;
    }
    const double rise = std::sqrt(std::max(0.0, major * major - half * half));
    return solve_translation(t.centre(), mid + side * rise, 0.0, out);
}
