/*
 * Represents a sphere by a centre, a signed radius and two perpendicular axes, with the third axis
 * formed by a cross product where needed. Points and derivatives use the absolute radius and the
 * sign only turns the normal, so negation moves no point and changes no parameter. Projection
 * turns the point into longitude and latitude, then passes them through settle_uv to write_foot,
 * which receives the requested outputs.
 */
#include "platform/geom/sphere.hpp"

#include <cmath>
#include <numbers>

#include "platform/base/tolerances.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/internal/value_helpers.hpp"
#include "platform/geom/plane.hpp"

namespace {
constexpr double half_pi = std::numbers::pi / 2;
}

sphere::sphere() = default;

sphere::sphere(const QOR::position& centre, double radius)
    : sphere(centre, radius, perpendicular_unit_vector(QOR::z_axis), QOR::z_axis) {}

sphere::sphere(const QOR::position& centre, double radius, const QOR::unit_vector& e1,
               const QOR::unit_vector& e2)
    : centre_(centre), radius_(radius), z_dir_(e2) {
    // The negated comparison also rejects NaN, for which every ordering test is false. Infinity
    // passes it and needs the second test.
    if (!(std::abs(radius) > QOR::get_resabs()) || !std::isfinite(radius)) {
        geom_raise(geom_error::INVALID_ARGUMENT, "sphere", "zero radius");
    }
    if (e2.is_zero()) {
        geom_raise(geom_error::INVALID_ARGUMENT, "sphere", "zero pole direction");
    }
    // Done after the check on e2, since e1 can only be made perpendicular to a direction that is
    // not zero.
    x_dir_ = perpendicular_part(e1, e2);
}

surface* sphere::make_copy() const {
    return QOR_NEW sphere(*this);
}

bool sphere::equals(const surface& other) const {
    const auto* s = dynamic_cast<const sphere*>(&other);
    // The radius is compared with its sign, so a sphere and its negation are not equal.
    return s != nullptr && s->centre_ == centre_ && s->radius_ == radius_ && s->x_dir_ == x_dir_ &&
           s->z_dir_ == z_dir_ && s->limit_box().u_range() == limit_box().u_range() &&
           s->limit_box().v_range() == limit_box().v_range();
}

surface& sphere::negate() {
    radius_ = -radius_;
    return *this;
}

sphere sphere::operator-() const {
    sphere s(*this);
    s.negate();
    return s;
}

surface& sphere::operator*=(const QOR::transf& t) {
    geom_internal::transform_frame(centre_, x_dir_, z_dir_, t);
    radius_ *= t.scaling();
    return *this;
}

void sphere::eval(const QOR::par_pos& uv, QOR::position& p, QOR::vector* first,
                  QOR::vector* second) const {
    const double r = std::abs(radius_);
    const QOR::vector y_dir = QOR::cross(z_dir_, x_dir_);
    const double cu = std::cos(uv.u());
    const double su = std::sin(uv.u());
    const double cv = std::cos(uv.v());
    const double sv = std::sin(uv.v());
    // e is the unit direction in the equator plane at longitude u, and de is its derivative in u;
    // the point and all derivatives are built from these and the pole direction.
    const QOR::vector e = x_dir_ * cu + y_dir * su;
    const QOR::vector de = y_dir * cu - x_dir_ * su;
    p = centre_ + (e * cv + z_dir_ * sv) * r;
    if (first != nullptr) {
        // The factor cos v shrinks this derivative to nothing at the poles.
        first[0] = de * (r * cv);
        first[1] = (z_dir_ * cv - e * sv) * r;
    }
    if (second != nullptr) {
        // The order is uu, uv, vv.
        second[0] = -e * (r * cv);
        second[1] = -de * (r * sv);
        second[2] = -(e * cv + z_dir_ * sv) * r;
    }
}

QOR::unit_vector sphere::eval_normal(const QOR::par_pos& uv) const {
    QOR::position p;
    eval(uv, p);
    // The direction from the centre is used rather than the cross product of the derivatives,
    // which vanishes at the poles. With radius -2 the point lies 2 from the centre and the normal
    // is then turned inwards.
    const QOR::unit_vector out = QOR::normalise(p - centre_);
    return radius_ < 0.0 ? -out : out;
}

void sphere::point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* normal,
                        const QOR::par_pos* guess, QOR::par_pos* actual, bool) const {
    const QOR::vector d = p - centre_;
    const QOR::vector y_dir = QOR::cross(z_dir_, x_dir_);
    const double x = QOR::dot(d, x_dir_);
    const double y = QOR::dot(d, y_dir);
    const double z = QOR::dot(d, z_dir_);
    // The distance from the pole axis; when it is within tolerance, atan2(y, x) would return a
    // longitude made of rounding noise.
    const double rho = std::hypot(x, y);
    const double tie = QOR::get_resabs();
    QOR::par_pos uv;
    if (rho <= tie && std::abs(z) <= tie) {
        // The centre: every point is a foot; the guess or (0, 0).
        uv = guess != nullptr ? *guess : QOR::par_pos(0.0, 0.0);
    } else {
        // On the axis u is free: keep the guess's u.
        const double u = rho <= tie ? (guess != nullptr ? guess->u() : 0.0) : std::atan2(y, x);
        // rho is not negative, so v stays within [-pi/2, pi/2]: on the axis at z = 3 and rho = 0
        // it is pi/2.
        uv = {u, std::atan2(z, rho)};
    }
    // atan2 gives u from -pi to pi, while the natural range starts at 0: -pi/2 becomes 3 pi/2.
    // With a guess, u goes to settle_uv unchanged.
    if (guess == nullptr && uv.u() < 0.0) {
        uv.set_u(uv.u() + 2.0 * std::numbers::pi);
    }
    write_foot(settle_uv(uv, guess), foot, normal, actual);
}

QOR::par_box sphere::natural_range() const {
    return QOR::par_box(QOR::interval(0.0, 2.0 * std::numbers::pi),
                        QOR::interval(-half_pi, half_pi));
}

double sphere::param_period_u() const {
    return 2.0 * std::numbers::pi;
}

QOR::box sphere::bound(const QOR::par_box* range) const {
    // Only the whole sphere has this simple box; a given range or a subset goes to the base class.
    if (range == nullptr && !subsetted()) {
        const double r = std::abs(radius_);
        return {{centre_.x() - r, centre_.x() + r},
                {centre_.y() - r, centre_.y() + r},
                {centre_.z() - r, centre_.z() + r}};
    }
    return surface::bound(range);
}

bool sphere::singular_v(double v) const {
    // The outer abs accepts values slightly to either side of a pole, and the inner one covers
    // both poles.
    return std::abs(std::abs(v) - half_pi) <= QOR::get_resnor();
}

bool sphere::point_singular(const QOR::position& p, double tol) const {
    const double r = std::abs(radius_);
    // Measures in space, so tol is a length here, whereas singular_v compares parameters.
    return QOR::distance(p, centre_ + z_dir_ * r) <= tol ||
           QOR::distance(p, centre_ - z_dir_ * r) <= tol;
}
