// The translation cases of a cone or sphere that must touch two neighbours
// (three planes for a cone) at once. Some work in a frame where the geometry
// is simple (the moving axis along z, a plane at x = 0) and express the move
// back in the model's frame; others reuse a case against one neighbour.

#include <algorithm>
#include <cmath>

#include "heal/veviruza/solver/case_geometry.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/base/tolerances.hpp"

namespace {

void move_all(const ZM_Trans& t, std::initializer_list<surface*> surfaces) {
    for (surface* s : surfaces) {
        zm_transform_surface(*s, t);
    }
}

ZM_Trans translation_by(const QOR::vector& v) {
    return {QOR::translate_transf(v), 1.0, 1.0};
}

// The translation t expressed in the frame that `frame` maps the model to,
// taken back to the model: frame, then t, then the inverse of frame.
ZM_Trans back_from_frame(const ZM_Trans& frame, const ZM_Trans& t) {
    return frame * t * frame.inverse();
}

}  // namespace

int ZM_Snap_Solver::rotation_aligning_directions(const QOR::unit_vector& u,
                                                 const QOR::unit_vector& v, ZM_Trans* out) const {
    const QOR::vector c = QOR::cross(u, v);
    const double s = c.len();
    if (s <= same_angle_tol) {
        return 0;
    }
    const double d = QOR::dot(u, v);
    const double g = zm_line_angle(s, d);
    *out = ZM_Trans(QOR::rotate_transf(d > 0.0 ? g : -g, c), 1.0, 1.0);
    return 1;
}

// A cylinder touching two others: in the frame where its axis runs along z
// and the first neighbour's axis through the origin, its axis goes to the
// corner of the triangle whose sides are the radius sums.
snap ZM_Snap_Solver::translate_cone_cone_cone(const cone& c, const cone& a, const cone& b,
                                              ZM_Trans* out) const {
    cone moving(c), first(a), second(b);
    ZM_Trans frame;
    if (rotation_aligning_directions(moving.direction(), QOR::z_axis, &frame) == 1) {
        move_all(frame, {&moving, &first, &second});
    }
    const QOR::position& origin_a = first.root_point();
    move_all(translation_by(QOR::vector(-origin_a.x(), -origin_a.y(), 0.0)),
             {&moving, &first, &second});
    const double rc = zm_cone_radius(moving);
    const QOR::vector to_b(second.root_point().x(), second.root_point().y(), 0.0);
    const double o = to_b.len();
    const double r = zm_cone_radius(first) + rc;
    const double s = zm_cone_radius(second) + rc;
    if (std::abs(r * o) < QOR::get_resnor()) {
        return SNAP_UNREACHABLE;
    }
    const double cos_t = (r * r + o * o - s * s) / (2.0 * o * r);
    // Beyond rounding, no position touches both: the triangle cannot close.
    if (std::abs(cos_t) > 1.0) {
        const double defect =
            std::min({std::abs(o - r - s), std::abs(s - o - r), std::abs(r - o - s)});
        if (defect > same_point_tol) {
            return SNAP_UNREACHABLE;
        }
    }
    const double t = std::abs(cos_t) > 1.0 ? (cos_t > 0.0 ? 0.0 : M_PI) : std::acos(cos_t);
    const QOR::vector plus = to_b * QOR::rotate_transf(t, QOR::z_axis);
    const QOR::vector minus = to_b * QOR::rotate_transf(-t, QOR::z_axis);
    const QOR::vector centre_xy(moving.root_point().x(), moving.root_point().y(), 0.0);
    const QOR::vector& towards =
        QOR::dot(plus, centre_xy) >= QOR::dot(minus, centre_xy) ? plus : minus;
    if (towards.len() < QOR::get_resnor()) {
        return SNAP_UNREACHABLE;
    }
    const QOR::vector target = QOR::normalise(towards) * r;
    ZM_Trans move;
    const snap result = solve_translation(QOR::position(centre_xy.x(), centre_xy.y(), 0.0),
                                          QOR::position(target.x(), target.y(), 0.0), 0.0, &move);
    if (result == SNAP_MOVED) {
        *out = back_from_frame(frame, move);
    }
    return result;
}

// A cylinder touching a plane and a parallel cylinder: in the frame where its
// axis runs along z and the plane is x = 0, the axis goes to x = its radius
// on the plane's side and to the height where it touches the other.
snap ZM_Snap_Solver::translate_cone_plane_cone(const cone& c, const plane& p, const cone& b,
                                               ZM_Trans* out) const {
    if (!zm_directions_parallel(c.direction(), b.direction())) {
        ZM_Trans plane_move;
        const snap r = translate_plane_cone(p, c, &plane_move);
        if (r == SNAP_MOVED) {
            *out = plane_move.inverse();
        }
        return r;
    }
    cone moving(c), other(b);
    plane wall(p);
    ZM_Trans frame, to_x;
    if (rotation_aligning_directions(moving.direction(), QOR::z_axis, &frame) == 1) {
        move_all(frame, {&moving, &wall, &other});
    }
    if (rotation_aligning_directions(wall.normal(), QOR::x_axis, &to_x) == 1) {
        move_all(to_x, {&moving, &wall, &other});
        frame = frame * to_x;
    }
    move_all(translation_by(QOR::vector(-wall.root_point().x(), 0.0, 0.0)),
             {&moving, &wall, &other});
    const double g = moving.root_point().x();
    const double h = moving.root_point().y();
    const double bx = other.root_point().x();
    const double by = other.root_point().y();
    const double rc = zm_cone_radius(moving);
    const double rb = zm_cone_radius(other);
    const double u = g > 0.0 ? rc : -rc;
    const double v = std::hypot(g - bx, h - by);
    const double l = bx - u;
    const double reach = rc < v && v > rb ? rb + rc : rb - rc;
    const double d2 = reach * reach - l * l;
    double y = by;
    if (d2 > 0.0 && d2 > QOR::get_resabs()) {
        const double d = std::sqrt(d2);
        y = h < by ? by - d : by + d;
    }
    ZM_Trans move;
    const snap result =
        solve_translation(QOR::position(g, h, 0.0), QOR::position(u, y, 0.0), 0.0, &move);
    if (result == SNAP_MOVED) {
        *out = back_from_frame(frame, move);
    }
    return result;
}

// A cylinder in a wedge of two planes: midway between parallel planes, else
// on the wedge's bisector at the tangency distance from the corner.
snap ZM_Snap_Solver::translate_cone_plane_plane(const cone& c, const plane& p, const plane& q,
                                                ZM_Trans* out) const {
    const QOR::position& centre = c.root_point();
    const plane section(centre, c.direction());
    straight l1, l2;
    // A plane parallel to the cross-section leaves no trace to work with.
    if (zm_intersect_planes(section, p, &l1) != 1 || zm_intersect_planes(section, q, &l2) != 1) {
        return SNAP_UNREACHABLE;
    }
    const QOR::unit_vector& d1 = l1.direction();
    const QOR::unit_vector& d2 = l2.direction();
    if (zm_directions_parallel(d1, d2)) {
        QOR::position f1, f2;
        if (!zm_foot_on_curve(l1, centre, f1) || !zm_foot_on_curve(l2, f1, f2)) {
            return SNAP_UNREACHABLE;
        }
        return solve_translation(centre, QOR::midpoint(f1, f2), 0.0, out);
    }
    QOR::position corner;
    QOR::unit_vector to_corner;
    if (zm_intersect_lines(l1, l2, &corner) != 1 ||
        !zm_unit_direction(corner - centre, QOR::get_resabs(), to_corner)) {
        return SNAP_UNREACHABLE;
    }
    const QOR::unit_vector b1 = QOR::normalise(d1 + d2);
    const QOR::unit_vector b2 = QOR::normalise(d1 - d2);
    const QOR::unit_vector& bisector =
        zm_in_band(std::abs(QOR::dot(to_corner, b1)), 1.0, 0.1) ? b1 : b2;
    const double sense = zm_in_band(QOR::dot(bisector, to_corner), 1.0, 0.1) ? 1.0 : -1.0;
    const QOR::unit_vector k = QOR::normalise(bisector * sense);
    const double along = QOR::dot(d2, k);
    const double g = std::sqrt(std::abs(1.0 - along * along));
    if (std::abs(g) < QOR::get_resnor()) {
        return SNAP_UNREACHABLE;
    }
    return solve_translation(centre, corner - k * (zm_cone_radius(c) / g), 0.0, out);
}

snap ZM_Snap_Solver::translate_cone_three_planes(const cone& c, const plane& p, const plane& q,
                                                 const plane& r, ZM_Trans* out) const {
    QOR::position centre;
    straight first_trace;
    if (!zm_cross_section_incircle(c, p, q, r, centre, first_trace)) {
        return SNAP_UNREACHABLE;
    }
    return solve_translation(c.root_point(), centre, 0.0, out);
}

// A sphere where two pipes of its radius cross.
snap ZM_Snap_Solver::translate_sphere_cone_cone(const sphere& s, const cone& a, const cone& b,
                                                ZM_Trans* out) const {
    if (!a.cylinder() || !b.cylinder()) {
        return SNAP_UNREACHABLE;
    }
    const double radius = zm_sphere_radius(s);
    if (!zm_radii_equal(zm_cone_radius(a), zm_cone_radius(b)) ||
        !zm_radii_equal(zm_cone_radius(b), radius)) {
        return SNAP_UNREACHABLE;
    }
    QOR::position crossing;
    if (zm_intersect_lines(zm_axis_line(a), zm_axis_line(b), &crossing) != 1) {
        return SNAP_UNREACHABLE;
    }
    return solve_translation(s.centre(), crossing, 0.0, out);
}

namespace {

snap to_nearer_of_two(const ZM_Snap_Solver& solver, const QOR::position& centre,
                      const QOR::position& x1, const QOR::position& x2, ZM_Trans* out) {
    ZM_Trans to_x1, to_x2;
    const snap r1 = solver.solve_translation(centre, x1, 0.0, &to_x1);
    const snap r2 = solver.solve_translation(centre, x2, 0.0, &to_x2);
    return zm_pick_solve_result(r1, &to_x1, r2, &to_x2, out);
}

}  // namespace

// A sphere where a pipe meets the tube of a torus of the same radius.
snap ZM_Snap_Solver::translate_sphere_cone_torus(const sphere& s, const cone& k, const torus& t,
                                                 ZM_Trans* out) const {
    if (!k.cylinder()) {
        return SNAP_UNREACHABLE;
    }
    const double radius = zm_cone_radius(k);
    if (!zm_radii_equal(zm_tube_radius(t), radius) ||
        !zm_radii_equal(radius, zm_sphere_radius(s))) {
        return SNAP_UNREACHABLE;
    }
    ellipse spine;
    QOR::position x1, x2;
    if (!zm_spine_circle(t, spine) ||
        zm_intersect_line_circle(zm_axis_line(k), spine, &x1, &x2) != 1) {
        return SNAP_UNREACHABLE;
    }
    return to_nearer_of_two(*this, s.centre(), x1, x2, out);
}

// A sphere where two tubes of its radius meet; when only one tube fits the
// sphere, a case against a single torus decides.
snap ZM_Snap_Solver::translate_sphere_torus_torus(const sphere& s, const torus& a, const torus& b,
                                                  ZM_Trans* out) const {
    const double radius = zm_sphere_radius(s);
    const bool fits_a = zm_radii_equal(zm_tube_radius(a), radius);
    if (!fits_a || !zm_radii_equal(zm_tube_radius(b), zm_tube_radius(a))) {
        return translate_sphere_torus(s, fits_a ? b : a, out);
    }
    ellipse spine_a, spine_b;
    QOR::position x1, x2;
    if (!zm_spine_circle(a, spine_a) || !zm_spine_circle(b, spine_b) ||
        zm_intersect_two_circles(spine_a, spine_b, &x1, &x2) != 1) {
        return SNAP_UNREACHABLE;
    }
    return to_nearer_of_two(*this, s.centre(), x1, x2, out);
}
