// The motions that take an analytic surface through one, two or three points
// that vertices of the unstable-vertex stage have fixed. Each is found on
// the surface's value and written to the output; nothing of the model
// changes. Every motion is bounded by the context's limits: a move beyond
// max_move, or a radius change beyond max_scale, answers 3.

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "heal/veviruza/solver/constructions.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/torus.hpp"
#include "platform/kernel/geometry_entities.hpp"

namespace {

ZM_Trans translation(const QOR::vector& v) {
    return ZM_Trans(QOR::translate_transf(v), 1.0, 1.0);
}

// The fixed point of a vertex node whose domain is a point.
bool fixed_point_of(const ZM_UVertSnap* v, QOR::position* p) {
    if (v == nullptr || v->domain().get_domain() != DOMAIN_POINT) {
        return false;
    }
    const APOINT* point = v->domain().get_apoint();
    if (point == nullptr) {
        return false;
    }
    *p = point->coords();
    return true;
}

// The foot of p on the plane through `root` with unit normal n.
QOR::position foot_on_plane(const QOR::position& p, const QOR::position& root,
                            const QOR::unit_vector& n) {
    return p - QOR::dot(p - root, n) * n;
}

// A circular cylinder: no half-angle and a circular base.
bool is_circular_cylinder(const cone& c) {
    return std::abs(c.sine_angle()) < QOR::get_resnor() && c.radius_ratio() == 1.0;
}

// Alternative translations of a reference point to candidate places, the
// nearer candidate tried first, so that the smaller motion wins where both
// are within the limits.
template <class Pick>
snap translate_to_nearer(const ZM_Snap_Solver& solver, const QOR::position& from,
                         QOR::position first, QOR::position second, Pick pick, ZM_Trans* out) {
    if ((second - from).len() < (first - from).len()) {
        std::swap(first, second);
    }
    ZM_Trans t1;
    ZM_Trans t2;
    const snap r1 = solver.solve_translation(from, first, 0.0, &t1);
    const snap r2 = solver.solve_translation(from, second, 0.0, &t2);
    return pick(r1, &t1, r2, &t2, out);
}

// The signed distance of q from the torus and the direction in which it
// grows (the surface normal at the foot of q).
double torus_distance(const torus& t, const QOR::position& q, QOR::vector* gradient) {
    const QOR::vector from_centre = q - t.centre();
    const double height = QOR::dot(from_centre, t.normal());
    const QOR::vector radial = from_centre - height * t.normal();
    const double rho = radial.len();
    const QOR::vector out_of_axis =
        rho > 0.0 ? radial / rho : QOR::vector(perpendicular_unit_vector(t.normal()));
    const QOR::position spine = t.centre() + std::abs(t.major_radius()) * out_of_axis;
    const QOR::vector off_spine = q - spine;
    const double d = off_spine.len();
    *gradient = d > 0.0 ? off_spine / d : out_of_axis;
    return d - std::abs(t.minor_radius());
}

// The surface's radius changed from `from` to `to` about its reference
// point, then that point moved to `target`.
snap resize_and_move(const ZM_Snap_Solver& solver, const surface& s, double from, double to,
                     const QOR::position& reference, const QOR::position& target, ZM_Trans* out) {
    ZM_Trans grow;
    const snap grown = solver.solve_scale(from, to, &grow);
    if (grown == SNAP_MOVED) {
        solver.anchor_rotation(s, &grow);
    }
    ZM_Trans shift;
    const snap shifted = solver.solve_translation(reference, target, 0.0, &shift);
    return zm_compose_solve_results(grown, &grow, shifted, &shift, out);
}

// The plane turned parallel to the target (about its root point) and then
// slid onto it.
snap plane_onto(ZM_Snap_Solver& solver, const plane& p, const plane& target, ZM_Trans* out) {
    ZM_Trans turn;
    const snap turned = solver.rotate_against_one(p, target, &turn);
    if (turned == SNAP_UNREACHABLE || turned == SNAP_NO_RULE) {
        return SNAP_UNREACHABLE;
    }
    plane moved = p;
    if (turned == SNAP_MOVED) {
        zm_transform_surface(moved, turn);
    }
    ZM_Trans shift;
    const snap shifted = solver.translate_against_one(moved, target, &shift);
    return zm_compose_solve_results(turned, &turn, shifted, &shift, out);
}

}  // namespace

// -------- planes --------

snap ZM_Snap_Solver::plane_through_two_points(const plane& p, const QOR::position& p1,
                                              const QOR::position& p2, ZM_Trans* out) {
    const QOR::vector chord = p1 - p2;
    if (chord.len() < same_point_tol) {
        return plane_onto(*this, p, plane(p1, p.normal()), out);
    }
    // The normal turns until it is perpendicular to the chord.
    QOR::unit_vector normal = p.normal();
    ZM_Trans turn;
    const snap turned =
        solve_rotation(normal, QOR::normalise(chord), M_PI / 2.0, &turn, QOR::x_axis);
    if (turned == SNAP_UNREACHABLE) {
        return SNAP_UNREACHABLE;
    }
    if (turned == SNAP_MOVED) {
        normal = QOR::normalise(turn.transform().apply(QOR::vector(normal)));
    }
    return plane_onto(*this, p, plane(p1, normal), out);
}

// Points are taken as collinear when the triangle they span is thin against
// its sides, as the normal of such a triangle is no guide.
snap ZM_Snap_Solver::plane_through_three_points(const plane& p, const QOR::position& p1,
                                                const QOR::position& p2, const QOR::position& p3,
                                                ZM_Trans* out) {
    const QOR::vector a = p1 - p2;
    const QOR::vector b = p2 - p3;
    const QOR::vector n = QOR::cross(a, b);
    if (n.len() <= QOR::get_resnor() * a.len() * b.len() || n.is_zero()) {
        return plane_through_two_points(p, p1, p2, out);
    }
    QOR::unit_vector normal = QOR::normalise(n);
    if (QOR::dot(normal, p.normal()) < 0.0) {
        normal = -normal;
    }
    return plane_onto(*this, p, plane(p1, normal), out);
}

// -------- cylinders --------

snap ZM_Snap_Solver::cylinder_through_two_points(const cone& c, const QOR::position& p1,
                                                 const QOR::position& p2, ZM_Trans* out) {
    if (!is_circular_cylinder(c)) {
        return SNAP_UNREACHABLE;
    }
    const double r = c.major_axis().len();
    const QOR::position centre = c.root_point();
    const QOR::position f1 = foot_on_plane(p1, centre, c.direction());
    const QOR::position f2 = foot_on_plane(p2, centre, c.direction());
    if ((f1 - f2).len() < same_point_tol) {
        return solve_translation(centre, f1, r, out);
    }
    const QOR::position m = f1 + 0.5 * (f2 - f1);
    const double h = 0.5 * (f1 - f2).len();
    if (r < h) {
        return resize_and_move(*this, c, r, h, centre, m, out);
    }
    const QOR::unit_vector across =
        QOR::normalise(QOR::cross(QOR::normalise(m - f1), c.direction()));
    const double reach = std::sqrt(r * r - h * h);
    return translate_to_nearer(*this, centre, m + reach * across, m - reach * across,
                               zm_pick_solve_result, out);
}

// The axis moves to the centre of the circle through the points seen along
// it, and the radius becomes that circle's: a cylinder moved only would
// not pass through the points unless the radii agreed.
snap ZM_Snap_Solver::cylinder_through_three_points(const cone& c, const QOR::position& p1,
                                                   const QOR::position& p2, const QOR::position& p3,
                                                   ZM_Trans* out) {
    if (!is_circular_cylinder(c)) {
        return SNAP_UNREACHABLE;
    }
    const QOR::position base = c.root_point();
    QOR::position centre;
    double radius = 0.0;
    if (!zm_circle_through_three_points(foot_on_plane(p1, base, c.direction()),
                                        foot_on_plane(p2, base, c.direction()),
                                        foot_on_plane(p3, base, c.direction()), &centre, &radius)) {
        return SNAP_UNREACHABLE;
    }
    return resize_and_move(*this, c, c.major_axis().len(), radius, base, centre, out);
}

// -------- spheres --------

// The centres of the spheres of radius R through both points form a
// circle in their bisector plane; the centre moves to the nearest of them.
snap ZM_Snap_Solver::sphere_through_two_points(const sphere& s, const QOR::position& p1,
                                               const QOR::position& p2, ZM_Trans* out) {
    const QOR::position centre = s.centre();
    const QOR::position m = p1 + 0.5 * (p2 - p1);
    const double l = (m - p1).len();
    const double big_r = std::abs(s.radius());
    if (big_r <= l) {
        return resize_and_move(*this, s, big_r, l, centre, m, out);
    }
    const double ring = std::sqrt(big_r * big_r - l * l);
    QOR::position target = centre;
    if (l < same_point_tol) {
        // One point: the nearest centre lies on the sphere about it.
        const QOR::vector away = centre - m;
        target =
            m +
            (away.is_zero() ? QOR::vector(QOR::x_axis) : QOR::vector(QOR::normalise(away))) * big_r;
    } else {
        const QOR::unit_vector chord = QOR::normalise(p2 - p1);
        const QOR::vector in_plane = foot_on_plane(centre, m, chord) - m;
        const QOR::vector radial = in_plane.is_zero()
                                       ? QOR::vector(perpendicular_unit_vector(chord))
                                       : QOR::vector(QOR::normalise(in_plane));
        target = m + ring * radial;
    }
    const QOR::vector d = target - centre;
    if (d.len() > max_move) {
        return SNAP_UNREACHABLE;
    }
    if (d.len() <= same_point_tol) {
        return SNAP_HOLDS;
    }
    *out = translation(d);
    return SNAP_MOVED;
}

snap ZM_Snap_Solver::sphere_through_three_points(const sphere& s, const QOR::position& p1,
                                                 const QOR::position& p2, const QOR::position& p3,
                                                 ZM_Trans* out) {
    QOR::position k;
    double rho = 0.0;
    if (!zm_circle_through_three_points(p1, p2, p3, &k, &rho)) {
        return SNAP_UNREACHABLE;
    }
    const double big_r = std::abs(s.radius());
    if (rho > big_r) {
        return SNAP_UNREACHABLE;
    }
    const QOR::unit_vector n = QOR::normalise(QOR::cross(p1 - p2, p2 - p3));
    const double reach = std::sqrt(big_r * big_r - rho * rho);
    return translate_to_nearer(*this, s.centre(), k + reach * n, k - reach * n,
                               zm_pick_solve_result_ok_first, out);
}

// -------- tori --------

// The smallest translation that puts both points on the torus, by Newton
// steps of least norm on the two distance equations: it does not depend on
// where the origin lies, and it answers 3 when the steps do not settle
// within max_move or the two equations give the same direction (the points
// then do not fix a motion).
snap ZM_Snap_Solver::torus_through_two_points(const torus& t, const QOR::position& p1,
                                              const QOR::position& p2, ZM_Trans* out) {
    constexpr int most_steps = 30;
    const double settled = std::max(same_point_tol, 0.1 * QOR::get_resabs());
    QOR::vector shift(0, 0, 0);
    for (int step = 0; step < most_steps; ++step) {
        QOR::vector g1;
        QOR::vector g2;
        const double d1 = torus_distance(t, p1 - shift, &g1);
        const double d2 = torus_distance(t, p2 - shift, &g2);
        if (std::abs(d1) < settled && std::abs(d2) < settled) {
            if (shift.len() > max_move) {
                return SNAP_UNREACHABLE;
            }
            if (shift.len() <= same_point_tol) {
                return SNAP_HOLDS;
            }
            *out = translation(shift);
            return SNAP_MOVED;
        }
        // Moving the torus by delta changes d_i by -g_i . delta.
        const double a11 = QOR::dot(g1, g1);
        const double a12 = QOR::dot(g1, g2);
        const double a22 = QOR::dot(g2, g2);
        const double det = a11 * a22 - a12 * a12;
        QOR::vector delta;
        if (det > QOR::get_resnor()) {
            const double l1 = (a22 * d1 - a12 * d2) / det;
            const double l2 = (a11 * d2 - a12 * d1) / det;
            delta = l1 * g1 + l2 * g2;
        } else if (std::abs(d1 - QOR::dot(g1, g2) * d2) < settled) {
            delta = d1 * g1;  // one equation, both normals alike
        } else {
            return SNAP_UNREACHABLE;
        }
        shift = shift + delta;
        if (shift.len() > 10.0 * max_move) {
            return SNAP_UNREACHABLE;
        }
    }
    return SNAP_UNREACHABLE;
}

// -------- through the fixed points of vertex nodes --------

snap ZM_Snap_Solver::surface_through_point(const surface& s, const ZM_UVertSnap* v, ZM_Trans* out) {
    QOR::position p;
    if (!fixed_point_of(v, &p)) {
        return SNAP_UNREACHABLE;
    }
    if (s.type() == surface_kind::plane) {
        const auto& pl = static_cast<const plane&>(s);
        return translate_plane_plane(pl, plane(p, pl.normal()), out);
    }
    if (s.type() != surface_kind::cone && s.type() != surface_kind::sphere &&
        s.type() != surface_kind::torus) {
        return SNAP_NO_RULE;
    }
    QOR::position foot;
    QOR::unit_vector normal;
    if (zm_wrap_surface_point_perp(s, p, &foot, &normal, nullptr, nullptr, 0) == 0) {
        return SNAP_UNREACHABLE;
    }
    const QOR::vector d = p - foot;
    if (d.len() <= same_point_tol) {
        return SNAP_HOLDS;
    }
    if (d.len() >= max_move) {
        return SNAP_UNREACHABLE;
    }
    *out = translation(d);
    return SNAP_MOVED;
}

snap ZM_Snap_Solver::surface_through_two_points(const surface& s, const ZM_UVertSnap* va,
                                                const ZM_UVertSnap* vb, ZM_Trans* out) {
    QOR::position p1;
    QOR::position p2;
    if (!fixed_point_of(va, &p1) || !fixed_point_of(vb, &p2)) {
        return SNAP_UNREACHABLE;
    }
    switch (s.type()) {
        case surface_kind::plane:
            return plane_through_two_points(static_cast<const plane&>(s), p1, p2, out);
        case surface_kind::cone:
            return cylinder_through_two_points(static_cast<const cone&>(s), p1, p2, out);
        case surface_kind::sphere:
            return sphere_through_two_points(static_cast<const sphere&>(s), p1, p2, out);
        case surface_kind::torus:
            return torus_through_two_points(static_cast<const torus&>(s), p1, p2, out);
        default:
            return SNAP_NO_RULE;
    }
}

snap ZM_Snap_Solver::surface_through_three_points(const surface& s, const ZM_UVertSnap* va,
                                                  const ZM_UVertSnap* vb, const ZM_UVertSnap* vc,
                                                  ZM_Trans* out) {
    std::array<QOR::position, 3> p;
    if (!fixed_point_of(va, &p[0]) || !fixed_point_of(vb, &p[1]) || !fixed_point_of(vc, &p[2])) {
        return SNAP_UNREACHABLE;
    }
    switch (s.type()) {
        case surface_kind::plane:
            return plane_through_three_points(static_cast<const plane&>(s), p[0], p[1], p[2], out);
        case surface_kind::cone:
            return cylinder_through_three_points(static_cast<const cone&>(s), p[0], p[1], p[2],
                                                 out);
        case surface_kind::sphere:
            return sphere_through_three_points(static_cast<const sphere&>(s), p[0], p[1], p[2],
                                               out);
        case surface_kind::torus:
            return SNAP_UNREACHABLE;
        default:
            return SNAP_NO_RULE;
    }
}
