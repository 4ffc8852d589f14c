// The translation cases of a torus between two neighbours (a pipe elbow, a
// fillet ring): most solve against the first neighbour, move a copy of the
// torus by that, solve against the second and compose the two moves.

#include <cmath>

#include "heal/veviruza/solver/case_geometry.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/base/tolerances.hpp"

namespace {

// A case solved with the torus as the neighbour moves the other surface;
// the torus moves by the inverse.
snap inverted(snap result, ZM_Trans* trans) {
    if (result == SNAP_MOVED) {
        *trans = trans->inverse();
    }
    return result;
}

torus moved_copy(const torus& t, const ZM_Trans& move) {
    torus copy(t);
    zm_transform_surface(copy, move);
    return copy;
}

// The translation along `axis` whose component along v's direction is v's
// length; false when the axis runs across v.
bool along_axis_matching(const QOR::unit_vector& axis, const QOR::vector& v, ZM_Trans* out) {
    const double share = QOR::dot(axis, QOR::normalise(v));
    if (std::abs(share) < QOR::get_resnor()) {
        return false;
    }
    *out = ZM_Trans(QOR::translate_transf(axis * (v.len() / share)), 1.0, 1.0);
    return true;
}

}  // namespace

// An elbow between two cylinders or cones: against each on its own, then
// the two moves combined where the axes meet, or solved in turn where they
// are perpendicular.
snap ZM_Snap_Solver::translate_torus_cone_cone(const torus& t, const cone& a, const cone& b,
                                               ZM_Trans* out) const {
    ZM_Trans first_trans, second_trans;
    const snap first = translate_cone_torus(a, t, &first_trans);
    const snap second = translate_cone_torus(b, t, &second_trans);
    if (first == SNAP_HOLDS && second == SNAP_HOLDS) {
        return SNAP_HOLDS;
    }
    inverted(first, &first_trans);
    inverted(second, &second_trans);
    const QOR::unit_vector& a1 = a.direction();
    const QOR::unit_vector& a2 = b.direction();
    if (zm_directions_parallel(a1, a2)) {
        if (first == SNAP_MOVED) {
            *out = first_trans;
        }
        return first;
    }
    const QOR::unit_vector n = QOR::normalise(QOR::cross(a1, a2));
    if (std::abs(QOR::dot(a.root_point() - b.root_point(), n)) <= QOR::get_resabs()) {
        if (std::abs(zm_cone_radius(a) - zm_cone_radius(b)) > QOR::get_resabs()) {
            return SNAP_UNREACHABLE;
        }
        // Sliding along one cone's axis keeps the contact with that cone.
        ZM_Trans combined, step;
        if (first == SNAP_MOVED) {
            if (!along_axis_matching(a2, first_trans.transform().translation(), &step)) {
                return SNAP_UNREACHABLE;
            }
            combined = step;
        }
        if (second == SNAP_MOVED) {
            if (!along_axis_matching(a1, second_trans.transform().translation(), &step)) {
                return SNAP_UNREACHABLE;
            }
            combined = combined * step;
        }
        *out = combined;
        return SNAP_MOVED;
    }
    if (!zm_directions_perpendicular(a1, a2)) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans against_second;
    const snap g = inverted(translate_cone_torus(b, moved_copy(t, first_trans), &against_second),
                            &against_second);
    return zm_compose_solve_results(first, &first_trans, g, &against_second, out);
}

// Seated on the cone, then resting on the plane at its tube radius.
snap ZM_Snap_Solver::translate_torus_cone_plane(const torus& t, const cone& k, const plane& p,
                                                ZM_Trans* out) const {
    ZM_Trans seat;
    const snap c = inverted(translate_cone_torus(k, t, &seat), &seat);
    const torus seated = moved_copy(t, seat);
    ZM_Trans rest;
    snap d = SNAP_UNREACHABLE;
    QOR::position foot;
    if (zm_foot_on_surface(p, seated.centre(), foot)) {
        d = inverted(solve_translation(foot, seated.centre(), zm_tube_radius(seated), &rest),
                     &rest);
    }
    return zm_compose_solve_results(c, &seat, d, &rest, out);
}

snap ZM_Snap_Solver::translate_torus_cone_sphere(const torus& t, const cone& k, const sphere& s,
                                                 ZM_Trans* out) const {
    const double radius = zm_cone_radius(k);
    // A sphere that plugs a pipe of its own size must sit on the pipe's axis.
    if (zm_radii_equal(zm_tube_radius(t), radius) && zm_radii_equal(radius, zm_sphere_radius(s))) {
        QOR::position foot;
        if (!zm_foot_on_curve(zm_axis_line(k), s.centre(), foot) ||
            QOR::distance(s.centre(), foot) > QOR::get_resabs()) {
            return SNAP_UNREACHABLE;
        }
    }
    ZM_Trans seat;
    const snap f = inverted(translate_cone_torus(k, t, &seat), &seat);
    ZM_Trans touch;
    const snap g = inverted(translate_sphere_torus(s, moved_copy(t, seat), &touch), &touch);
    return zm_compose_solve_results(f, &seat, g, &touch, out);
}

snap ZM_Snap_Solver::translate_torus_cone_torus(const torus& t, const cone& k, const torus& n,
                                                ZM_Trans* out) const {
    if (!zm_directions_parallel(t.normal(), k.direction())) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans seat;
    const snap a = inverted(translate_cone_torus(k, t, &seat), &seat);
    ZM_Trans touch;
    const snap b = translate_torus_torus(moved_copy(t, seat), n, &touch);
    return zm_compose_solve_results(a, &seat, b, &touch, out);
}

// The torus centre at its tube radius from the plane, on the sphere's side
// or away from it.
snap ZM_Snap_Solver::translate_torus_sphere_plane(const torus& t, const sphere& s, const plane& p,
                                                  ZM_Trans* out) const {
    QOR::position foot;
    if (!zm_foot_on_surface(p, s.centre(), foot)) {
        return SNAP_UNREACHABLE;
    }
    const QOR::vector w = s.centre() - foot;
    QOR::unit_vector up;
    if (!zm_unit_direction(w, QOR::get_resabs(), up)) {
        return SNAP_UNREACHABLE;
    }
    const double tube = zm_tube_radius(t);
    const QOR::position target =
        QOR::distance(t.centre(), s.centre()) <= w.len() ? foot + up * tube : foot - up * tube;
    return solve_translation(t.centre(), target, 0.0, out);
}

// Both sphere centres on the spine circle: the torus centre on the chord's
// perpendicular bisector at the major radius from both.
snap ZM_Snap_Solver::translate_torus_sphere_sphere(const torus& t, const sphere& a, const sphere& b,
                                                   ZM_Trans* out) const {
    const double tube = zm_tube_radius(t);
    if (!zm_radii_equal(tube, zm_sphere_radius(a)) ||
        !zm_radii_equal(zm_sphere_radius(a), zm_sphere_radius(b))) {
        return SNAP_UNREACHABLE;
    }
    QOR::unit_vector u;
    if (!zm_unit_direction(b.centre() - a.centre(), QOR::get_resabs(), u)) {
        return SNAP_UNREACHABLE;
    }
    const double half = QOR::distance(a.centre(), b.centre()) / 2.0;
    const double major = std::abs(t.major_radius());
    // Centres farther apart than the spine's diameter cannot both lie on it.
    if (half > major + same_point_tol) {
        return SNAP_UNREACHABLE;
    }
    QOR::unit_vector side;
    if (!zm_unit_direction(QOR::cross(u, t.normal()), QOR::get_resnor(), side)) {
        return SNAP_UNREACHABLE;
    }
    const QOR::position mid = a.centre() + u * half;
    if (QOR::dot(t.centre() - mid, side) < 0.0) {
        side = -side;
    }
    const double rise = std::sqrt(std::max(0.0, major * major - half * half));
    return solve_translation(t.centre(), mid + side * rise, 0.0, out);
}

// A torus touching a sphere that already sits on a second torus: centred on
// the line from that torus's centre through the sphere, at the height where
// the tube touches the sphere.
snap ZM_Snap_Solver::translate_torus_sphere_torus(const torus& t, const sphere& s, const torus& n,
                                                  ZM_Trans* out) const {
    const double tube = zm_tube_radius(t);
    const double radius = zm_sphere_radius(s);
    ZM_Trans scratch;
    if (translate_sphere_torus(s, n, &scratch) != SNAP_HOLDS) {
        if (zm_radii_equal(tube, radius)) {
            return zm_radii_equal(tube, zm_tube_radius(n)) ? SNAP_UNREACHABLE
                                                           : translate_torus_torus(t, n, out);
        }
        ZM_Trans sphere_move;
        const snap r = inverted(translate_sphere_torus(s, t, &sphere_move), &sphere_move);
        if (r == SNAP_MOVED) {
            *out = sphere_move;
        }
        return r;
    }
    const QOR::position& centre = s.centre();
    const QOR::unit_vector line_dir = zm_points_coincide(centre, n.centre(), max_move)
                                          ? n.normal()
                                          : QOR::normalise(centre - n.centre());
    QOR::position foot;
    if (!zm_foot_on_curve(straight(n.centre(), line_dir), t.centre(), foot)) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans onto_line;
    const snap e = solve_translation(t.centre(), foot, 0.0, &onto_line);
    const double major = t.major_radius();
    const double h2 = (tube + radius) * (tube + radius) - major * major;
    const double q2 = (radius - tube) * (radius - tube) - major * major;
    const double m = QOR::distance(foot, centre);
    QOR::unit_vector k;
    if (!zm_unit_direction(centre - foot, same_point_tol, k)) {
        k = line_dir;
    }
    ZM_Trans outer, inner, height;
    const snap y1 = h2 >= 0.0 ? solve_translation(foot, foot + k * (m - std::sqrt(h2)), 0.0, &outer)
                              : SNAP_UNREACHABLE;
    const snap y2 = q2 >= 0.0 ? solve_translation(foot, foot + k * (m - std::sqrt(q2)), 0.0, &inner)
                              : SNAP_UNREACHABLE;
    const snap along = zm_pick_solve_result_ok_first(y1, &outer, y2, &inner, &height);
    return zm_compose_solve_results(e, &onto_line, along, &height, out);
}

// Three tori with tubes of one size meet where their spine circles touch:
// the spines, taken as cylinders on the first neighbour's axis, go through
// the three-cylinder construction.
snap ZM_Snap_Solver::translate_torus_torus_torus(const torus& t, const torus& a, const torus& b,
                                                 ZM_Trans* out) const {
    const double tube = zm_tube_radius(t);
    const bool fits_a = zm_radii_equal(tube, zm_tube_radius(a));
    if (!fits_a || !zm_radii_equal(tube, zm_tube_radius(b))) {
        return translate_torus_torus(t, fits_a ? b : a, out);
    }
    for (const torus* each : {&t, &a, &b}) {
        if (std::abs(each->major_radius()) <= QOR::get_resabs()) {
            return SNAP_UNREACHABLE;
        }
    }
    const QOR::unit_vector& axis = a.normal();
    cone spine = cone::cylinder(t.centre(), axis, std::abs(t.major_radius()));
    const cone spine_a = cone::cylinder(a.centre(), axis, std::abs(a.major_radius()));
    const cone spine_b = cone::cylinder(b.centre(), axis, std::abs(b.major_radius()));
    ZM_Trans touch_a;
    const snap l = translate_torus_torus(t, a, &touch_a);
    zm_transform_surface(spine, touch_a);
    ZM_Trans between;
    const snap m = translate_cone_cone_cone(spine, spine_a, spine_b, &between);
    return zm_compose_solve_results_lenient(l, &touch_a, m, &between, out);
}
