/*
 * Turns the surfaces given to the solver's cases into the lengths, lines, planes, circles and
 * points those cases compute with. The foot, circle and direction helpers report failure through
 * their return value, which a caller must test before using the output. The larger constructions
 * build on the small ones: the move onto a torus axis starts from the axis line and a foot on it,
 * and the cross-section circle goes from planes to traces, then to two corners, then to the
 * centre. Nothing is kept between calls.
 */
#include "heal/veviruza/solver/case_geometry.hpp"

#include <cmath>
#include <limits>

#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/tolerances.hpp"

double zm_cone_radius(const cone& k) {
    return k.major_axis().len();
}

double zm_cone_half_angle(const cone& k) {
    const double s = k.sine_angle();
    const double c = k.cosine_angle();
    // The test is exact. Without it atan2(0, 0) would quietly give 0, the half-angle of a
    // cylinder. Other values fold into 0 to pi/2: sine -0.5 with cosine 0.866 gives about 30
    // degrees.
    if (s == 0.0 && c == 0.0) {
        sys_error(base_error_code(base_error::INVALID_CONSTRUCTION),
                  "a cone whose half-angle has sine and cosine 0");
    }
    return std::atan2(std::abs(s), std::abs(c));
}

double zm_tube_radius(const torus& t) {
    return std::abs(t.minor_radius());
}

double zm_sphere_radius(const sphere& s) {
    return std::abs(s.radius());
}

straight zm_axis_line(const cone& k) {
    return {k.root_point(), k.direction()};
}

straight zm_axis_line(const torus& t) {
    return {t.centre(), t.normal()};
}

plane zm_mid_plane(const torus& t) {
    return {t.centre(), t.normal()};
}

bool zm_spine_circle(const torus& t, ellipse& spine) {
    const double radius = std::abs(t.major_radius());
    // Returning here leaves spine untouched, so the caller's ellipse keeps its old value.
    if (radius <= QOR::get_resabs()) {
        return false;
    }
    QOR::unit_vector across;
    zm_perpendicular_unit_vector(&across, t.normal());
    spine = ellipse(t.centre(), t.normal(), across * radius);
    return true;
}

bool zm_foot_on_curve(const curve& c, const QOR::position& p, QOR::position& foot) {
    return zm_wrap_curve_point_perp(c, p, &foot, nullptr, nullptr, nullptr, 0) == 1;
}

bool zm_foot_on_surface(const surface& s, const QOR::position& p, QOR::position& foot) {
    return zm_wrap_surface_point_perp(s, p, &foot, nullptr, nullptr, nullptr, 0) == 1;
}

double zm_gap_over_angle(const surface& s1, const surface& s2, const QOR::position& p) {
    QOR::position f1;
    QOR::position f2;
    QOR::unit_vector n1;
    QOR::unit_vector n2;
    if (zm_wrap_surface_point_perp(s1, p, &f1, &n1, nullptr, nullptr, 0) == 0 ||
        zm_wrap_surface_point_perp(s2, p, &f2, &n2, nullptr, nullptr, 0) == 0) {
        return 0.0;
    }
    const double gap = QOR::distance(f1, f2);
    // This comes before the angle is looked at, so parallel surfaces that coincide at p give 0 and
    // not the largest double.
    if (gap <= QOR::get_resabs()) {
        return 0.0;
    }
    const double angle = QOR::cross(n1, n2).len();
    // The cross product of two unit normals is as long as the sine of their angle: a gap of 0.02
    // with normals 30 degrees apart gives 0.02 / 0.5 = 0.04. Testing the sine first keeps a value
    // near 0 out of the division.
    return angle <= QOR::get_resnor() ? std::numeric_limits<double>::max() : gap / angle;
}

bool zm_directions_parallel(const QOR::unit_vector& u, const QOR::vector& v) {
    return zm_angle_matches(u, v, 0.0, QOR::get_resnor()) != 0;
}

bool zm_directions_perpendicular(const QOR::unit_vector& u, const QOR::vector& v) {
    return zm_angle_matches(u, v, M_PI / 2.0, QOR::get_resnor()) != 0;
}

bool zm_radii_equal(double a, double b) {
    // Signs are dropped before the comparison, so -2 and 2 are equal.
    return std::abs(std::abs(a) - std::abs(b)) <= QOR::get_resmch();
}

bool zm_unit_direction(const QOR::vector& v, double tol, QOR::unit_vector& u) {
    if (v.len() <= tol) {
        return false;
    }
    u = QOR::normalise(v);
    return true;
}

snap zm_pick_first_found(std::initializer_list<zm_solve_candidate> candidates, ZM_Trans* out) {
    // *out holds the move picked so far, so each step picks between it and
    // the next candidate.
    snap picked = SNAP_UNREACHABLE;
    for (const zm_solve_candidate& c : candidates) {
        picked = zm_pick_solve_result(picked, out, c.result, &c.trans, out);
    }
    return picked;
}

snap zm_onto_torus_axis(const ZM_Snap_Solver& solver, const QOR::position& p, const torus& fixed,
                        double first_square, double second_square, ZM_Trans* out) {
    QOR::position foot;
    if (!zm_foot_on_curve(zm_axis_line(fixed), p, foot)) {
        return SNAP_UNREACHABLE;
    }
    ZM_Trans onto_axis, along_axis;
    const snap onto = solver.solve_translation(p, foot, 0.0, &onto_axis);
    snap along = solver.solve_translation(foot, fixed.centre(), 0.0, &along_axis);
    if (along == SNAP_UNREACHABLE) {
        ZM_Trans first, second;
        // The sign test keeps a negative value out of the square root. With squares 9 and -4, the
        // first solve asks for distance 3 from the centre and the second stays unreachable.
        const snap r1 =
            first_square > 0.0
                ? solver.solve_translation(foot, fixed.centre(), std::sqrt(first_square), &first)
                : SNAP_UNREACHABLE;
        const snap r2 =
            second_square > 0.0
                ? solver.solve_translation(foot, fixed.centre(), std::sqrt(second_square), &second)
                : SNAP_UNREACHABLE;
        along = zm_pick_solve_result_ok_first(r1, &first, r2, &second, &along_axis);
    }
    // The first move's code has not been tested up to here; composing is what lets its failure
    // reach the result.
    return zm_compose_solve_results(onto, &onto_axis, along, &along_axis, out);
}

namespace {

// The traces of the three planes in the cross-section, in the order whose
// first two and last two meet at the two corners the incircle uses.
struct incircle_frame {
    // These point into the caller's array of traces, so a frame must not outlive that array.
    const straight* lines[3];
    QOR::position first_corner;
    QOR::position second_corner;
};

// Two corners are taken from the three the traces make; of three found
// corners the one farthest from the base centre is dropped.
bool choose_corners(const straight (&l)[3], const QOR::position& base, incircle_frame& frame) {
    QOR::position x12, x23, x31;
    const bool ok12 = zm_intersect_lines(l[0], l[1], &x12) == 1;
    const bool ok23 = zm_intersect_lines(l[1], l[2], &x23) == 1;
    const bool ok31 = zm_intersect_lines(l[2], l[0], &x31) == 1;
    int order = 0;  // 1: (L1, L2, L3); 2: (L2, L3, L1); 3: (L3, L1, L2)
    if (ok12 && ok23 && ok31) {
        const int farthest = zm_farthest_of_three_points(base, x12, x23, x31);
        // The order is the one in which the two kept corners follow each other. If x12 is
        // farthest, order 2 keeps x23 and x31, and L3 is the line they share.
        order = farthest == 1 ? 2 : farthest == 2 ? 3 : 1;
    } else if (!ok12 && ok23 && ok31) {
        // When one pair of traces gives no corner, that corner takes the place of the dropped one.
        // With fewer than two corners the order stays 0 and the choice fails.
        order = 2;
    } else if (ok12 && ok23) {
        order = 1;
    } else if (ok12 && ok31) {
        order = 3;
    }
    switch (order) {
        case 1:
            frame = {{&l[0], &l[1], &l[2]}, x12, x23};
            return true;
        case 2:
            frame = {{&l[1], &l[2], &l[0]}, x23, x31};
            return true;
        case 3:
            frame = {{&l[2], &l[0], &l[1]}, x31, x12};
            return true;
        default:
            return false;
    }
}

}  // namespace

bool zm_cross_section_incircle(const cone& k, const plane& p, const plane& q, const plane& r,
                               QOR::position& centre, straight& first_trace) {
    const plane section(k.root_point(), k.direction());
    straight traces[3];
    if (zm_intersect_planes(section, p, &traces[0]) != 1 ||
        zm_intersect_planes(section, q, &traces[1]) != 1 ||
        zm_intersect_planes(section, r, &traces[2]) != 1) {
        return false;
    }
    incircle_frame frame{};
    if (!choose_corners(traces, k.root_point(), frame)) {
        return false;
    }
    if (zm_incircle_centre_of_three_lines(*frame.lines[0], *frame.lines[1], *frame.lines[2],
                                          frame.first_corner, frame.second_corner, k.root_point(),
                                          &centre) != 1) {
        return false;
    }
    // Read from the traces and not from the frame, whose first line may belong to q or r after the
    // reordering.
    first_trace = traces[0];
    return true;
}
