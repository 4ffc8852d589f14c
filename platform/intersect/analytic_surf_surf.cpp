/*
 * Finds the intersection curves of plane, sphere, circular cylinder and circular cone pairs that
 * have a simple closed form. The entry point tries the pair in both orders, and ordered_pair picks
 * a routine by kind. An absent result means the pair or its position is not handled here, while an
 * empty list means it was handled and yields no curve. The curves are heap objects that pass to
 * the caller, and they describe the unlimited surfaces, since no limit is consulted.
 */
#include <cmath>
#include <utility>

#include "platform/base/tolerances.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/intersect/internal/analytic_impl.hpp"

namespace intersect_internal {

namespace {

using curve_list = qstd::qor_vector<curve*>;

curve* new_line(const QOR::position& root, const QOR::vector& dir) {
    return QOR_NEW straight(root, QOR::normalise(dir));
}

// An ellipse of ratio 1; its start direction is an arbitrary perpendicular to the normal.
curve* new_circle(const QOR::position& centre, const QOR::unit_vector& normal, double radius) {
    return QOR_NEW ellipse(centre, normal, perpendicular_unit_vector(normal) * radius, 1.0);
}

// The cone kind includes cylinders, so the kind test alone is not enough. Elliptical sections are
// excluded because the formulas below use a single radius.
bool circular_cylinder(const surface& s) {
    return s.type() == surface_kind::cone && static_cast<const cone&>(s).cylinder() &&
           static_cast<const cone&>(s).circular();
}

bool circular_cone(const surface& s) {
    return s.type() == surface_kind::cone && !static_cast<const cone&>(s).cylinder() &&
           static_cast<const cone&>(s).circular();
}

curve_list plane_plane(const plane& p1, const plane& p2) {
    const QOR::vector n1 = p1.normal();
    const QOR::vector n2 = p2.normal();
    const QOR::vector d = QOR::cross(n1, n2);
    const double d2 = d.len_sq();
    // |d| is the sine of the angle between the planes. Parallel planes give no line, and
    // coincident ones end up here too.
    if (d2 < QOR::get_resnor() * QOR::get_resnor()) {
        return {};
    }
    const double h1 = QOR::dot(n1, p1.root_point() - QOR::position());
    const double h2 = QOR::dot(n2, p2.root_point() - QOR::position());
    const double k = QOR::dot(n1, n2);
    // The point common to both planes that lies nearest the origin; d2 equals 1 - k^2. For the
    // planes x = 1 and y = 2, h1 = 1, h2 = 2 and k = 0 give (1, 2, 0), with the line along z.
    const QOR::vector offset = (n1 * (h1 - h2 * k) + n2 * (h2 - h1 * k)) / d2;
    return {new_line(QOR::position() + offset, d)};
}

// The lines of a plane and a cylinder whose axis lies parallel to it.
curve_list plane_cylinder_lines(const plane& p, const cone& cyl, double tol, bool keep_touching) {
    const QOR::vector n = p.normal();
    const double radius = cyl.base().major_radius();
    // Signed distance of the cylinder axis from the plane; foot is the axis point dropped onto the
    // plane.
    const double delta = QOR::dot(n, cyl.root_point() - p.root_point());
    const QOR::position foot = cyl.root_point() - n * delta;
    if (std::abs(delta) > radius + tol) {
        return {};
    }
    if (std::abs(std::abs(delta) - radius) <= tol) {
        return keep_touching ? curve_list{new_line(foot, cyl.direction())} : curve_list{};
    }
    const QOR::vector across = QOR::normalise(QOR::cross(cyl.direction(), n));
    // Half the chord cut from the circular section: radius 5 and delta 3 give 4. The tests above
    // leave |delta| below the radius, so the root is real.
    const double half = std::sqrt(radius * radius - delta * delta);
    return {new_line(foot - across * half, cyl.direction()),
            new_line(foot + across * half, cyl.direction())};
}

curve_list plane_cylinder(const plane& p, const cone& cyl, double tol, bool keep_touching) {
    const QOR::unit_vector& n = p.normal();
    const QOR::unit_vector& axis = cyl.direction();
    const double cos_angle = QOR::dot(n, axis);
    // A nearly parallel axis must leave here, since the centre below is found by dividing by
    // cos_angle.
    if (std::abs(cos_angle) < QOR::get_resnor()) {
        return plane_cylinder_lines(p, cyl, tol, keep_touching);
    }
    const double radius = cyl.base().major_radius();
    const QOR::position centre =
        cyl.root_point() + axis * (QOR::dot(n, p.root_point() - cyl.root_point()) / cos_angle);
    // Square to the axis, cross(axis, n) is too short to give a direction, so the circle starts at
    // the cylinder's own major axis.
    if (1.0 - std::abs(cos_angle) < QOR::get_resnor()) {
        return {QOR_NEW ellipse(centre, n, QOR::normalise(cyl.major_axis()) * radius, 1.0)};
    }
    // The minor axis runs across the cylinder, the major one down its slope.
    const QOR::unit_vector minor_dir = QOR::normalise(QOR::cross(axis, n));
    const QOR::unit_vector major_dir = QOR::normalise(QOR::cross(n, minor_dir));
    // The section is stretched by 1 / |cos_angle| down the slope and keeps the cylinder radius
    // across it. Radius 1 and cosine 0.5 give a major radius of 2 and a ratio of 0.5.
    const double ratio = std::abs(cos_angle);
    return {QOR_NEW ellipse(centre, n, major_dir * (radius / ratio), ratio)};
}

// Only the plane across the axis: its section is a circle.
std::optional<curve_list> plane_cone(const plane& p, const cone& k, double tol) {
    const QOR::unit_vector& axis = k.direction();
    const double cos_angle = QOR::dot(p.normal(), axis);
    if (1.0 - std::abs(cos_angle) >= QOR::get_resnor()) {
        return std::nullopt;
    }
    const double height = QOR::dot(axis, p.root_point() - k.root_point());
    // Moves the sign of the cosine into the sine, so the quotient below keeps its value with a
    // positive divisor.
    const double gen_sine = k.cosine_angle() < 0.0 ? -k.sine_angle() : k.sine_angle();
    const double gen_cosine = std::abs(k.cosine_angle());
    if (gen_cosine < QOR::get_resnor()) {
        return std::nullopt;
    }
    // The section radius grows linearly along the axis: base radius 3, height -2, sine 0.6 and
    // cosine 0.8 give 3 - 1.5 = 1.5. A negative value lies beyond the apex, and its absolute value
    // is used for the circle.
    const double radius = k.base().major_radius() + height * gen_sine / gen_cosine;
    // The plane passes through the apex and meets the cone in a point there, which is no curve.
    if (std::abs(radius) <= tol) {
        return curve_list{};
    }
    const QOR::position centre = k.root_point() + axis * height;
    return curve_list{QOR_NEW ellipse(centre, p.normal(),
                                      QOR::normalise(k.major_axis()) * std::abs(radius), 1.0)};
}

curve_list plane_sphere(const plane& p, const sphere& s, double tol) {
    const double radius = std::abs(s.radius());
    const double delta = QOR::dot(p.normal(), s.centre() - p.root_point());
    // A touching plane meets the sphere in a point, so it counts as no intersection; there is no
    // keep_touching choice as there is for lines.
    if (std::abs(delta) >= radius - tol) {
        return {};
    }
    return {new_circle(s.centre() - p.normal() * delta, p.normal(),
                       std::sqrt(radius * radius - delta * delta))};
}

curve_list sphere_sphere(const sphere& s1, const sphere& s2, double tol) {
    const QOR::vector between = s2.centre() - s1.centre();
    const double d = between.len();
    double a = 0.0;
    double h = 0.0;
    // Concentric spheres fail the chord test, so `between` has a usable length by the time it is
    // normalised. A half chord within tol is a point contact and is dropped.
    if (!chord_of_circles(std::abs(s1.radius()), std::abs(s2.radius()), d, tol, a, h) || h <= tol) {
        return {};
    }
    const QOR::unit_vector axis = QOR::normalise(between);
    return {new_circle(s1.centre() + axis * a, axis, h)};
}

// Cylinders with parallel axes meet along lines.
std::optional<curve_list> cylinder_cylinder(const cone& c1, const cone& c2, double tol,
                                            bool keep_touching) {
    const QOR::unit_vector& axis = c1.direction();
    if (QOR::cross(axis, c2.direction()).len() >= QOR::get_resnor()) {
        return std::nullopt;
    }
    const QOR::vector offset = c2.root_point() - c1.root_point();
    // Dropping the part along the axis reduces the problem to two circles in a cross-section.
    // Coaxial cylinders give a zero distance there and yield an empty list.
    const QOR::vector across = offset - axis * QOR::dot(axis, offset);
    double a = 0.0;
    double h = 0.0;
    if (!chord_of_circles(c1.base().major_radius(), c2.base().major_radius(), across.len(), tol, a,
                          h)) {
        return curve_list{};
    }
    const QOR::unit_vector u = QOR::normalise(across);
    const QOR::position mid = c1.root_point() + u * a;
    if (h <= tol) {
        return keep_touching ? curve_list{new_line(mid, axis)} : curve_list{};
    }
    // The two lines stand h either side of mid, at right angles to the line joining the axes.
    const QOR::vector w = QOR::cross(axis, u) * h;
    return curve_list{new_line(mid - w, axis), new_line(mid + w, axis)};
}

// Mixed pairs are recognised only with the plane first; the caller swaps the arguments to cover
// the other order. Each static_cast relies on the kind test just before it.
std::optional<curve_list> ordered_pair(const surface& s1, const surface& s2, double tol,
                                       bool keep_touching) {
    if (s1.type() == surface_kind::plane) {
        const auto& p = static_cast<const plane&>(s1);
        switch (s2.type()) {
            case surface_kind::plane:
                return plane_plane(p, static_cast<const plane&>(s2));
            case surface_kind::sphere:
                return plane_sphere(p, static_cast<const sphere&>(s2), tol);
            default:
                break;
        }
        if (circular_cylinder(s2)) {
            return plane_cylinder(p, static_cast<const cone&>(s2), tol, keep_touching);
        }
        if (circular_cone(s2)) {
            return plane_cone(p, static_cast<const cone&>(s2), tol);
        }
        return std::nullopt;
    }
    if (s1.type() == surface_kind::sphere && s2.type() == surface_kind::sphere) {
        return sphere_sphere(static_cast<const sphere&>(s1), static_cast<const sphere&>(s2), tol);
    }
    if (circular_cylinder(s1) && circular_cylinder(s2)) {
        return cylinder_cylinder(static_cast<const cone&>(s1), static_cast<const cone&>(s2), tol,
                                 keep_touching);
    }
    return std::nullopt;
}

}  // namespace

// Places the common chord of two circles whose centres are d apart: a is its signed distance from
// the first centre towards the second, h is half its length. Radii 13 and 15 with d = 14 give a =
// 140 / 28 = 5 and h = 12. On false, a and h are left untouched.
bool chord_of_circles(double r1, double r2, double d, double tol, double& a, double& h) {
    if (d < QOR::get_resabs() || d > r1 + r2 + tol || d < std::abs(r1 - r2) - tol) {
        return false;
    }
    a = (d * d + r1 * r1 - r2 * r2) / (2.0 * d);
    const double h2 = r1 * r1 - a * a;
    // Within the tolerance the circles may just miss each other, which makes h2 negative; h = 0
    // then reports a touch.
    h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
    return true;
}

std::optional<curve_list> analytic_surf_surf(const surface& s1, const surface& s2, double tol,
                                             bool keep_touching) {
    // An empty list counts as found, so the swapped order is tried only when the first gave no
    // answer.
    if (auto found = ordered_pair(s1, s2, tol, keep_touching)) {
        return found;
    }
    return ordered_pair(s2, s1, tol, keep_touching);
}

}  // namespace intersect_internal
