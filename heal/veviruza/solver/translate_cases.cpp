// The translation cases of a plane, cone or sphere against one neighbour:
// each slides a point of the moving surface (the first point of every
// translation solve) until it lies at the wanted distance from a target
// point of the neighbour, and combines the alternatives.

#include <cmath>

#include "heal/veviruza/solver/case_geometry.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/base/tolerances.hpp"

snap ZM_Snap_Solver::translate_plane_plane(const plane& p, const plane& q, ZM_Trans* out) const {
    QOR::position foot;
    if (!zm_foot_on_surface(q, p.root_point(), foot)) {
        return SNAP_UNREACHABLE;
    }
    return solve_translation(p.root_point(), foot, 0.0, out);
}

// A plane tangent to a cylinder lies at the radius from its axis; one
// tangent to a cone passes through the foot on the cone.
snap ZM_Snap_Solver::translate_plane_cone(const plane& p, const cone& k, ZM_Trans* out) const {
    const QOR::position& centre = k.root_point();
    if (k.cylinder()) {
        const QOR::position foot =
            centre + p.normal() * QOR::dot(p.root_point() - centre, p.normal());
        return solve_translation(foot, centre, zm_cone_radius(k), out);
    }
    QOR::position on_plane, on_cone;
    if (!zm_foot_on_surface(p, centre, on_plane) || !zm_foot_on_surface(k, on_plane, on_cone)) {
        return SNAP_UNREACHABLE;
    }
    return solve_translation(on_plane, on_cone, 0.0, out);
}

snap ZM_Snap_Solver::translate_plane_torus(const plane& p, const torus& t, ZM_Trans* out) const {
    QOR::position foot;
    if (!zm_foot_on_surface(p, t.centre(), foot)) {
        return SNAP_UNREACHABLE;
    }
    return solve_translation(foot, t.centre(), zm_tube_radius(t), out);
}

namespace {

// The direction of a cone's generator at a point of its base circle.
QOR::unit_vector generator_at(const cone& k, const QOR::position& base_point) {
    if (k.cylinder()) {
        return k.direction();
    }
    QOR::position apex;
    zm_cone_apex(&apex, k);
    return QOR::normalise(apex - base_point);
}

// In the base plane of a cone, the direction towards a point of the other
// cone; false when that point lies on the axis line.
bool towards_in_base(const cone& k, const QOR::position& other, QOR::unit_vector& dir) {
    const QOR::unit_vector& axis = k.direction();
    const QOR::vector to_other = QOR::normalise(k.root_point() - other);
    return zm_unit_direction(QOR::cross(axis, QOR::cross(axis, to_other)), QOR::get_resnor(), dir);
}

}  // namespace

// Two cylinders touch at the sum or difference of their radii across their
// axes. Other cones touch along a generator: a pair of nearly parallel
// generators through the base circles, close enough, is brought together.
snap ZM_Snap_Solver::translate_cone_cone(const cone& k, const cone& n, ZM_Trans* out) const {
    const QOR::position& c1 = k.root_point();
    const QOR::position& c2 = n.root_point();
    const QOR::unit_vector& a1 = k.direction();
    const QOR::unit_vector& a2 = n.direction();
    const double r1 = zm_cone_radius(k);
    const double r2 = zm_cone_radius(n);
    if (k.cylinder() && n.cylinder()) {
        QOR::position target;
        if (QOR::cross(a1, a2).len() < QOR::get_resnor()) {
            target = c2 - a1 * QOR::dot(c2 - c1, a1);
        } else {
            const QOR::unit_vector common = QOR::normalise(QOR::cross(a1, a2));
            target = c1 + common * QOR::dot(c2 - c1, common);
        }
        ZM_Trans outside, inside;
        const snap s1 = solve_translation(c1, target, std::abs(r1 + r2), &outside);
        const snap s2 = solve_translation(c1, target, std::abs(r1 - r2), &inside);
        return zm_pick_solve_result(s1, &outside, s2, &inside, out);
    }
    // Base centres one above the other along the axis give no side to look
    // to: the point of reference moves one unit along its axis.
    const bool stacked = QOR::cross(QOR::normalise(c1 - c2), a1).len() < QOR::get_resabs();
    const QOR::position e = stacked ? c1 + a1 : c1;
    const QOR::position h = stacked ? c2 + a2 : c2;
    QOR::unit_vector u1, u2;
    if (!towards_in_base(k, h, u1) || !towards_in_base(n, e, u2)) {
        return SNAP_UNREACHABLE;
    }
    const QOR::position moving_points[2] = {c1 + u1 * r1, c1 - u1 * r1};
    const QOR::position fixed_points[2] = {c2 + u2 * r2, c2 - u2 * r2};
    double best = 110.0;
    QOR::position best_point, best_foot;
    for (const QOR::position& qi : moving_points) {
        const QOR::unit_vector gi = generator_at(k, qi);
        for (const QOR::position& qj : fixed_points) {
            const QOR::unit_vector gj = generator_at(n, qj);
            if (QOR::cross(gi, gj).len() >= 10.0 * max_angle) {
                continue;
            }
            QOR::position foot;
            if (!zm_foot_on_curve(straight(qj, gj), qi, foot)) {
                return SNAP_UNREACHABLE;
            }
            const double d = QOR::distance(qi, foot);
            if (d < best) {
                best = d;
                best_point = qi;
                best_foot = foot;
            }
        }
    }
    if (best > max_move) {
        return SNAP_UNREACHABLE;
    }
    return solve_translation(best_point, best_foot, 0.0, out);
}

snap ZM_Snap_Solver::translate_cone_torus(const cone& k, const torus& t, ZM_Trans* out) const {
    ZM_Trans coaxial_trans, spine_trans;
    const snap coaxial = translate_cone_torus_coaxial(k, t, &coaxial_trans);
    const snap spine = translate_cylinder_through_torus_spine(k, t, &spine_trans);
    return zm_pick_solve_result(coaxial, &coaxial_trans, spine, &spine_trans, out);
}

// A cone on the torus's axis, with its apex at the height where its
// generators touch the tube.
snap ZM_Snap_Solver::translate_cone_torus_coaxial(const cone& k, const torus& t,
                                                  ZM_Trans* out) const {
    const double sine = std::abs(k.sine_angle());
    const double cosine = std::abs(k.cosine_angle());
    if (cosine < QOR::get_resnor()) {
        return SNAP_UNREACHABLE;
    }
    QOR::position foot;
    if (!zm_foot_on_curve(zm_axis_line(t), k.root_point(), foot)) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans onto_axis;
    const snap e = solve_translation(k.root_point(), foot, 0.0, &onto_axis);
    if (k.cylinder()) {
        *out = onto_axis;
        return e;
    }
    cone moved(k);
    zm_transform_surface(moved, onto_axis);
    QOR::position apex;
    zm_cone_apex(&apex, moved);
    const double slope = sine / cosine;
    if (slope < QOR::get_resnor()) {
        return SNAP_UNREACHABLE;
    }
    const double major = t.major_radius();
    const double tube_reach = zm_tube_radius(t) / cosine;
    ZM_Trans outer, inner, height;
    const snap h1 =
        solve_translation(apex, t.centre(), std::abs((tube_reach + major) / slope), &outer);
    const snap h2 =
        solve_translation(apex, t.centre(), std::abs((major - tube_reach) / slope), &inner);
    const snap h = zm_pick_solve_result(h1, &outer, h2, &inner, &height);
    return zm_compose_solve_results(e, &onto_axis, h, &height, out);
}

// A cylinder crossing the torus's mid-plane is centred on the spine.
snap ZM_Snap_Solver::translate_cylinder_through_torus_spine(const cone& k, const torus& t,
                                                            ZM_Trans* out) const {
    if (!k.cylinder() || zm_angle_matches(k.direction(), t.normal(), 0.0, same_angle_tol) != 0) {
        return SNAP_UNREACHABLE;
    }
    const straight axis = zm_axis_line(k);
    QOR::position crossing;
    if (zm_directions_perpendicular(k.direction(), t.normal())) {
        if (!zm_foot_on_curve(axis, t.centre(), crossing)) {
            return SNAP_UNREACHABLE;
        }
    } else if (zm_intersect_line_plane(axis, zm_mid_plane(t), &crossing) != 1) {
        return SNAP_UNREACHABLE;
    }
    ellipse spine;
    QOR::position on_spine;
    if (!zm_spine_circle(t, spine) || !zm_foot_on_curve(spine, crossing, on_spine)) {
        return SNAP_UNREACHABLE;
    }
    return solve_translation(crossing, on_spine, 0.0, out);
}

// A sphere centred on a cylinder's axis, or inscribed in a cone.
snap ZM_Snap_Solver::translate_sphere_cone(const sphere& s, const cone& k, ZM_Trans* out) const {
    QOR::position foot;
    if (!zm_foot_on_curve(zm_axis_line(k), s.centre(), foot)) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans onto_axis;
    const snap c = solve_translation(s.centre(), foot, 0.0, &onto_axis);
    if (k.cylinder()) {
        if (c == SNAP_MOVED) {
            *out = onto_axis;
        }
        return c;
    }
    QOR::position apex;
    zm_cone_apex(&apex, k);
    ZM_Trans along_axis;
    const snap e =
        solve_translation(foot, apex, zm_sphere_radius(s) / std::abs(k.sine_angle()), &along_axis);
    return zm_compose_solve_results(c, &onto_axis, e, &along_axis, out);
}

// A sphere on the torus's axis, or one that fills the tube.
snap ZM_Snap_Solver::translate_sphere_torus(const sphere& s, const torus& t, ZM_Trans* out) const {
    ZM_Trans on_axis_trans, tube_trans;
    const snap on_axis = translate_sphere_torus_on_axis(s, t, &on_axis_trans);
    snap tube = SNAP_UNREACHABLE;
    if (zm_radii_equal(zm_tube_radius(t), zm_sphere_radius(s))) {
        ellipse spine;
        QOR::position foot;
        if (zm_spine_circle(t, spine) && zm_foot_on_curve(spine, s.centre(), foot)) {
            tube = solve_translation(s.centre(), foot, 0.0, &tube_trans);
        }
    }
    return zm_pick_solve_result(on_axis, &on_axis_trans, tube, &tube_trans, out);
}

// A sphere on the torus's axis: at its centre, or at the height where it
// rests in the hole.
snap ZM_Snap_Solver::translate_sphere_torus_on_axis(const sphere& s, const torus& t,
                                                    ZM_Trans* out) const {
    const double radius = zm_sphere_radius(s);
    const double tube = zm_tube_radius(t);
    const double major = t.major_radius();
    return zm_onto_torus_axis(*this, s.centre(), t,
                              (radius + tube) * (radius + tube) - major * major,
                              (tube - radius) * (tube - radius) - major * major, out);
}
