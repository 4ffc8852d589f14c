/*
 * Implements the torus in closed form, as a tube circle swept round an axis. Evaluation,
 * projection and the singularity tests all work from the signed distance major + |minor| cos v
 * between a point and the axis. The sign of the minor radius carries only the orientation: eval
 * takes its absolute value, and eval_normal alone reads the sign. Projection finds u and v by
 * arctangents, then leaves branch choice and output to the base class helpers.
 */
#include "platform/geom/torus.hpp"

#include <cmath>
#include <numbers>

#include "platform/base/tolerances.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/internal/value_helpers.hpp"
#include "platform/geom/plane.hpp"

namespace {
constexpr double two_pi = 2.0 * std::numbers::pi;
}

torus::torus() = default;

torus::torus(const QOR::position& centre, const QOR::unit_vector& axis, double major_radius,
             double minor_radius)
    : torus(centre, axis, major_radius, minor_radius, perpendicular_unit_vector(axis)) {}

torus::torus(const QOR::position& centre, const QOR::unit_vector& axis, double major_radius,
             double minor_radius, const QOR::unit_vector& uv_origin_dir)
    : centre_(centre), axis_(axis), major_(major_radius), minor_(minor_radius) {
    // The axis is tested before it is used to build the u origin direction. The major radius may
    // be negative or zero, and a negative minor radius gives a reversed torus.
    if (axis.is_zero()) {
        geom_raise(geom_error::INVALID_ARGUMENT, "torus", "zero axis");
    }
    // The negated comparison rejects a NaN minor radius as well as a tiny one.
    if (!(std::abs(minor_radius) > QOR::get_resabs()) || !std::isfinite(minor_radius) ||
        !std::isfinite(major_radius)) {
        geom_raise(geom_error::INVALID_ARGUMENT, "torus", "zero minor radius");
    }
    x_dir_ = perpendicular_part(uv_origin_dir, axis);
}

bool torus::vortex() const {
    return std::abs(major_) <= std::abs(minor_) + QOR::get_resabs();
}

surface* torus::make_copy() const {
    return QOR_NEW torus(*this);
}

// The minor radius is compared with its sign, so a torus and its negation are unequal although
// they hold the same points.
bool torus::equals(const surface& other) const {
    const auto* t = dynamic_cast<const torus*>(&other);
    return t != nullptr && t->centre_ == centre_ && t->axis_ == axis_ && t->x_dir_ == x_dir_ &&
           t->major_ == major_ && t->minor_ == minor_ &&
           t->limit_box().u_range() == limit_box().u_range() &&
           t->limit_box().v_range() == limit_box().v_range();
}

surface& torus::negate() {
    minor_ = -minor_;
    return *this;
}

torus torus::operator-() const {
    torus t(*this);
    t.negate();
    return t;
}

// A limit needs no change here, since u and v are angles and do not scale.
surface& torus::operator*=(const QOR::transf& t) {
    geom_internal::transform_frame(centre_, x_dir_, axis_, t);
    major_ *= t.scaling();
    minor_ *= t.scaling();
    return *this;
}

void torus::eval(const QOR::par_pos& uv, QOR::position& p, QOR::vector* first,
                 QOR::vector* second) const {
    const double r = std::abs(minor_);
    const QOR::vector y_dir = QOR::cross(axis_, x_dir_);
    const double cu = std::cos(uv.u());
    const double su = std::sin(uv.u());
    const double cv = std::cos(uv.v());
    const double sv = std::sin(uv.v());
    // The unit radial direction at u, followed by its derivative in u. With major 2, minor 1, u =
    // 0 and v = pi/2, ring is 2 and the point is centre + 2 X + N.
    const QOR::vector e = x_dir_ * cu + y_dir * su;
    const QOR::vector de = y_dir * cu - x_dir_ * su;
    const double ring = major_ + r * cv;
    p = centre_ + e * ring + axis_ * (r * sv);
    if (first != nullptr) {
        first[0] = de * ring;
        first[1] = (axis_ * cv - e * sv) * r;
    }
    if (second != nullptr) {
        second[0] = -e * ring;
        second[1] = -de * (r * sv);
        second[2] = -(e * cv + axis_ * sv) * r;
    }
}

// Built from the angles and not from Su x Sv, so it still exists where ring is zero and Su
// vanishes.
QOR::unit_vector torus::eval_normal(const QOR::par_pos& uv) const {
    const QOR::vector y_dir = QOR::cross(axis_, x_dir_);
    const QOR::vector e = x_dir_ * std::cos(uv.u()) + y_dir * std::sin(uv.u());
    const QOR::unit_vector n = QOR::normalise(e * std::cos(uv.v()) + axis_ * std::sin(uv.v()));
    return minor_ < 0.0 ? -n : n;
}

void torus::point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* normal,
                       const QOR::par_pos* guess, QOR::par_pos* actual, bool) const {
    const double r = std::abs(minor_);
    const QOR::vector d = p - centre_;
    const QOR::vector y_dir = QOR::cross(axis_, x_dir_);
    const double h = QOR::dot(d, axis_);
    const double x = QOR::dot(d, x_dir_);
    const double y = QOR::dot(d, y_dir);
    const double rho = std::hypot(x, y);
    const double tie = QOR::get_resabs();
    // On the axis every u is equally near, so the guess decides, or 0 without one.
    const double u = rho <= tie ? (guess != nullptr ? guess->u() : 0.0) : std::atan2(y, x);
    // The tube circle in the half-plane of u and in the opposite one.
    const auto tube_v = [&](double radial) {
        if (std::hypot(radial - major_, h) <= tie) {
            // On the spine circle: every v is a foot.
            return guess != nullptr ? guess->v() : 0.0;
        }
        return std::atan2(h, radial - major_);
    };
    // The distance from p to the tube circle on its own side of the axis, then to the one
    // opposite. The opposite one wins for a negative major radius: with major -2, minor 1, rho =
    // 2.5 and h = 0 the gaps are 3.5 and 0.5. The foot then has u turned by pi and v = pi, where
    // ring is -3, which is the point at distance 3 on p's side.
    const double gap1 = std::abs(std::hypot(rho - major_, h) - r);
    const double gap2 = std::abs(std::hypot(-rho - major_, h) - r);
    QOR::par_pos uv;
    if (rho > tie && gap2 < gap1) {
        uv = {u + std::numbers::pi, tube_v(-rho)};
    } else {
        uv = {u, tube_v(rho)};
    }
    if (guess == nullptr) {
        // atan2 returns values down to -pi; this brings them into the natural range before
        // settle_uv looks at the limit.
        uv = {uv.u() < 0.0 ? uv.u() + two_pi : uv.u(), uv.v() < 0.0 ? uv.v() + two_pi : uv.v()};
    }
    write_foot(settle_uv(uv, guess), foot, normal, actual);
}

QOR::par_box torus::natural_range() const {
    return QOR::par_box(QOR::interval(0.0, two_pi), QOR::interval(0.0, two_pi));
}

double torus::param_period_u() const {
    return two_pi;
}

double torus::param_period_v() const {
    return two_pi;
}

QOR::box torus::bound(const QOR::par_box* range) const {
    if (range == nullptr && !subsetted()) {
        const double r = std::abs(minor_);
        const double ring = std::abs(major_) + r;
        QOR::interval axes[3];
        for (int i = 0; i < 3; ++i) {
            const double n = axis_.component(i);
            // Bounds the disc of radius ring about the axis, thickened by r each way. It is tight
            // for an axis along a coordinate direction and generous for a tilted one: major 2,
            // minor 1 and n = 0.6 give 3.0 where the torus reaches 2.6. The max guards against n *
            // n rounding above 1.
            const double extent = ring * std::sqrt(std::max(0.0, 1.0 - n * n)) + r * std::abs(n);
            axes[i] = {centre_.coordinate(i) - extent, centre_.coordinate(i) + extent};
        }
        return {axes[0], axes[1], axes[2]};
    }
    return surface::bound(range);
}

// Tests whether the whole v line lies within tolerance of the axis. With major 0.5 and minor 1
// this happens at cos v = -0.5, so at v = 2 pi / 3 and 4 pi / 3.
bool torus::singular_v(double v) const {
    return std::abs(major_ + std::abs(minor_) * std::cos(v)) <= QOR::get_resabs();
}

bool torus::point_singular(const QOR::position& p, double tol) const {
    const double r = std::abs(minor_);
    if (std::abs(major_) > r + tol) {
        return false;
    }
    // The tube meets the axis at this height above and below the centre: major 0.6 and minor 1
    // give 0.8. When |major| exceeds r by no more than tol, the max turns the height into 0 and
    // the centre is tested.
    const double h = std::sqrt(std::max(0.0, r * r - major_ * major_));
    return QOR::distance(p, centre_ + axis_ * h) <= tol ||
           QOR::distance(p, centre_ - axis_ * h) <= tol;
}
