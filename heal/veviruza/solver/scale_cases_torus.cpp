// The scale cases that involve tori between two neighbours: a sphere between
// two tori, and a torus against a cone and a plane, a sphere and a plane, or
// a sphere and a second torus.

#include <cmath>

#include "heal/veviruza/solver/case_geometry.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/base/tolerances.hpp"

namespace {

// The candidates m + tube and m - tube for the sphere's radius.
snap scale_sphere_beside_tube(const ZM_Snap_Solver& solver, double radius, double reach,
                              double tube, ZM_Trans* out) {
    ZM_Trans outside, inside;
    const snap r1 = solver.solve_scale(radius, reach + tube, &outside);
    const snap r2 = solver.solve_scale(radius, reach - tube, &inside);
    return zm_pick_solve_result(r1, &outside, r2, &inside, out);
}

}  // namespace

// A sphere that fills one of the tubes is done; otherwise it sits where the
// two tubes meet, on their common axis or where their axes cross.
snap ZM_Snap_Solver::scale_sphere_torus_torus(const sphere& s, const torus& a, const torus& b,
                                              ZM_Trans* out) const {
    const double radius = zm_sphere_radius(s);
    for (const torus* t : {&a, &b}) {
        ZM_Trans fill;
        const snap r = solve_scale(radius, zm_tube_radius(*t), &fill);
        if (r != SNAP_UNREACHABLE) {
            if (r == SNAP_MOVED) {
                *out = fill;
            }
            return r;
        }
    }
    const QOR::position& centre_a = a.centre();
    const QOR::position& centre_b = b.centre();
    const double tube_a = zm_tube_radius(a);
    QOR::unit_vector across;
    zm_perpendicular_unit_vector(&across, a.normal());
    if (!zm_directions_parallel(a.normal(), b.normal())) {
        QOR::position crossing;
        if (zm_intersect_lines(zm_axis_line(a), zm_axis_line(b), &crossing) != 1) {
            return SNAP_UNREACHABLE;
        }
        const double reach = QOR::distance(centre_a + across * a.major_radius(), crossing);
        return scale_sphere_beside_tube(*this, radius, reach, tube_a, out);
    }
    if (QOR::distance(centre_a, centre_b) < QOR::get_resabs()) {
        return scale_sphere_torus(s, a, out);
    }
    const QOR::vector apart = centre_b - centre_a;
    if ((apart - a.normal() * QOR::dot(apart, a.normal())).len() > QOR::get_resabs()) {
        return SNAP_UNREACHABLE;
    }
    if (std::abs(tube_a - zm_tube_radius(b)) > QOR::get_resmch()) {
        return SNAP_UNREACHABLE;
    }
    // Spine points of both tori on the same side; the sphere's centre lies on
    // the common axis at equal distance from both.
    const QOR::position spine_a = centre_a + across * a.major_radius();
    const QOR::position spine_b = centre_b + across * b.major_radius();
    const QOR::vector chord = spine_b - spine_a;
    QOR::unit_vector bisector_dir;
    if (!zm_unit_direction(QOR::cross(QOR::cross(chord, spine_b - s.centre()), chord), 0.0,
                           bisector_dir)) {
        return SNAP_UNREACHABLE;
    }
    const straight bisector(QOR::midpoint(spine_a, spine_b), bisector_dir);
    QOR::position centre_on_axis;
    if (zm_intersect_lines(bisector, zm_axis_line(a), &centre_on_axis) != 1) {
        return SNAP_UNREACHABLE;
    }
    return scale_sphere_beside_tube(*this, radius, QOR::distance(centre_on_axis, spine_a), tube_a,
                                    out);
}

// A torus seated on a cone and resting on a plane. The tube radius follows
// from the apex's distance to the plane and the cone's half-angle.
snap ZM_Snap_Solver::scale_torus_cone_plane(const torus& t, const cone& k, const plane& p,
                                            ZM_Trans* out) const {
    const double major = t.major_radius();
    const double minor = zm_tube_radius(t);
    const bool coaxial = zm_directions_parallel(t.normal(), k.direction());
    if (k.cylinder()) {
        const double radius = zm_cone_radius(k);
        if (!coaxial) {
            return solve_scale(minor, radius, out);
        }
        ZM_Trans inner, outer;
        const snap r1 = solve_scale(major - minor, radius, &inner);
        const snap r2 = solve_scale(major + minor, radius, &outer);
        return zm_pick_solve_result(r1, &inner, r2, &outer, out);
    }
    if (!coaxial) {
        return SNAP_UNREACHABLE;
    }
    const double sine = k.sine_angle();
    const double cosine = k.cosine_angle();
    // A flat cone (cosine 0) or a torus without a tube has no such seat.
    if (std::abs(cosine) < QOR::get_resnor() || minor < QOR::get_resabs()) {
        return SNAP_UNREACHABLE;
    }
    const QOR::position apex = k.get_apex();
    const double alpha = std::abs(cosine) > 1.0 ? 0.0 : std::acos(std::abs(cosine));
    const double slope = std::abs(sine / cosine);
    const double height = QOR::dot(p.normal(), apex - p.root_point());
    const double apex_dist = QOR::distance(t.centre(), apex);
    const bool big = major < apex_dist * slope;
    const double k_half = std::tan(M_PI / 4.0 - alpha / 2.0);
    if (std::abs(k_half) < QOR::get_resnor()) {
        return SNAP_UNREACHABLE;
    }
    const double ratio = std::abs(major / minor);
    double e = 0.0;
    if (std::abs(height) <= apex_dist) {
        e = big ? ratio + k_half : ratio - 1.0 / k_half;
    } else {
        e = big ? 1.0 / k_half + ratio : ratio - k_half;
    }
    if (std::abs(e) < QOR::get_resnor()) {
        return SNAP_UNREACHABLE;
    }
    return solve_scale(minor, std::abs(height) * slope / std::abs(e), out);
}

// A torus resting on a plane and touching a sphere: the tube radius is a
// root of the quadratic the two contacts give.
snap ZM_Snap_Solver::scale_torus_sphere_plane(const torus& t, const sphere& s, const plane& p,
                                              ZM_Trans* out) const {
    const double major = t.major_radius();
    const double minor = zm_tube_radius(t);
    const double radius = zm_sphere_radius(s);
    QOR::position foot;
    if (!zm_foot_on_surface(p, s.centre(), foot)) {
        return SNAP_UNREACHABLE;
    }
    const QOR::vector w = s.centre() - foot;
    const double b = w.len();
    QOR::unit_vector up;
    // A sphere centred on the plane, or a torus without a tube, gives no
    // side to rest on and no quadratic.
    if (!zm_unit_direction(w, QOR::get_resabs(), up) || minor < QOR::get_resabs()) {
        return SNAP_UNREACHABLE;
    }
    const double e = QOR::distance(t.centre(), s.centre());
    const bool same_side = e <= b;
    const QOR::position seat = same_side ? foot + up * minor : foot - up * minor;
    QOR::unit_vector across;
    zm_perpendicular_unit_vector(&across, t.normal());
    const double m = QOR::distance(seat + across * major, s.centre());
    double a1 = 0.0;
    if (radius <= m) {
        a1 = same_side ? -2.0 * (b + radius) : 2.0 * (b - radius);
    } else {
        a1 = same_side ? 2.0 * (radius - b) : 2.0 * (b + radius);
    }
    const double coefficients[3] = {b * b - radius * radius, a1, major * major / (minor * minor)};
    double roots[2] = {0.0, 0.0};
    const int count = zm_quadratic_roots(coefficients, roots);
    for (int i = 0; i < count; ++i) {
        ZM_Trans scaled;
        const snap r = solve_scale(minor, roots[i], &scaled);
        if (r == SNAP_HOLDS || r == SNAP_MOVED) {
            if (r == SNAP_MOVED) {
                *out = scaled;
            }
            return r;
        }
    }
    return SNAP_UNREACHABLE;
}

// A torus touching a sphere that already sits on a second torus: only the
// major radius changes, through the major scale of the output.
snap ZM_Snap_Solver::scale_torus_sphere_torus(const torus& t, const sphere& s, const torus& n,
                                              ZM_Trans* out) const {
    ZM_Trans scratch;
    if (translate_sphere_torus(s, n, &scratch) != SNAP_HOLDS) {
        ZM_Trans sphere_scale;
        const snap r = scale_sphere_torus(s, t, &sphere_scale);
        if (r == SNAP_MOVED) {
            *out = sphere_scale.inverse();
        }
        return r;
    }
    const double radius = zm_sphere_radius(s);
    const double tube = zm_tube_radius(t);
    const double fixed_tube = zm_tube_radius(n);
    const QOR::position& centre = s.centre();
    QOR::unit_vector p;
    zm_perpendicular_unit_vector(&p, n.normal());
    const QOR::unit_vector q = QOR::normalise(QOR::cross(p, n.normal()));
    const QOR::position spine_fixed = n.centre() + q * std::abs(n.major_radius());
    const QOR::position spine_moving = t.centre() + q * std::abs(t.major_radius());
    const double t_dist = QOR::distance(spine_moving, centre);
    const double x = QOR::distance(spine_fixed, centre);
    const double v = radius < t_dist ? radius + tube : radius - tube;
    const double spines_apart = QOR::distance(spine_moving, spine_fixed);
    const double h = fixed_tube < spines_apart ? fixed_tube + tube : std::abs(fixed_tube - tube);
    // The triangle of sphere centre, fixed spine point and contact needs two
    // sides of some length.
    if (std::abs(x * v) < QOR::get_resnor()) {
        return SNAP_UNREACHABLE;
    }
    const double cos_beta = (v * v + x * x - h * h) / (2.0 * x * v);
    const double beta = cos_beta > 1.0 ? 0.0 : cos_beta < -1.0 ? M_PI : std::acos(cos_beta);
    const QOR::unit_vector u = QOR::normalise(centre - spine_fixed);
    const QOR::position y1 = centre + QOR::normalise(u * QOR::rotate_transf(beta, p)) * v;
    const QOR::position y2 = centre + QOR::normalise(u * QOR::rotate_transf(-beta, p)) * v;
    const QOR::unit_vector line_dir = zm_points_coincide(centre, n.centre(), max_move)
                                          ? n.normal()
                                          : QOR::normalise(centre - n.centre());
    const straight axis(n.centre(), line_dir);
    QOR::position foot1, foot2;
    if (!zm_foot_on_curve(axis, y1, foot1) || !zm_foot_on_curve(axis, y2, foot2)) {
        return SNAP_UNREACHABLE;
    }
    const double major = std::abs(t.major_radius());
    ZM_Trans s1, s2, chosen;
    const snap r1 = solve_scale(major, QOR::distance(y1, foot1), &s1);
    const snap r2 = solve_scale(major, QOR::distance(y2, foot2), &s2);
    const snap result = zm_pick_solve_result_ok_first(r1, &s1, r2, &s2, &chosen);
    if (result == SNAP_MOVED) {
        out->set_major_scale(chosen.transform().scaling());
    }
    return result;
}
