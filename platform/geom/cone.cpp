/*
 * Evaluates a cone or cylinder over a base ellipse and finds the nearest point on it. Points,
 * derivatives and feet come from gen_sine and gen_cosine, whose cosine is never negative, while
 * the sign of the stored cosine decides which way the normal points. point_perp solves a circular
 * base in closed form and hands that result to Newton as an estimate when the base is elliptic.
 * The code that divides by the sine tests cylinder() first, because a cylinder has no apex.
 */
#include "platform/geom/cone.hpp"

#include <cmath>
#include <numbers>

#include "platform/base/tolerances.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/internal/foot_search.hpp"

cone::cone() = default;

cone::cone(const QOR::position& centre, const QOR::unit_vector& axis, const QOR::vector& major_axis,
           double radius_ratio, double sine_angle, double cosine_angle, double u_param_scale)
    : cone(ellipse(centre, axis, major_axis, radius_ratio), sine_angle, cosine_angle,
           u_param_scale) {}

cone::cone(const ellipse& base, double sine_angle, double cosine_angle, double u_param_scale)
    : base_(base),
      sine_(sine_angle),
      cosine_(cosine_angle),
      u_scale_(u_param_scale == 0.0 ? 1.0 : u_param_scale) {
    // By now the ellipse constructor has checked the base and a scale of 0 has become 1, so the
    // value tested is the one eval divides by.
    validate();
}

cone cone::cylinder(const QOR::position& centre, const QOR::unit_vector& axis, double radius) {
    return {centre, axis, perpendicular_unit_vector(axis) * radius, 1.0, 0.0, 1.0};
}

void cone::validate() const {
    // point_perp divides by s * s + c * c, so one of the two must be nonzero. The setters do not
    // pass through here, so their callers have to keep this rule.
    if (sine_ == 0.0 && cosine_ == 0.0) {
        geom_raise(geom_error::INVALID_ARGUMENT, "cone", "sine and cosine are both 0");
    }
    if (!std::isfinite(u_scale_) || u_scale_ <= 0.0) {
        geom_raise(geom_error::INVALID_ARGUMENT, "cone", "u parameter scale must be positive");
    }
}

bool cone::cylinder() const {
    return std::abs(sine_) < QOR::get_resnor();
}

QOR::position cone::get_apex() const {
    if (cylinder()) {
        geom_raise(geom_error::INVALID_ARGUMENT, "cone::get_apex", "a cylinder has no apex");
    }
    // The apex is where the radius factor 1 + v s' / a falls to 0. With a = 2, s' = 0.6 and c' =
    // 0.8, v is -3.333 and the apex lies 2.667 below the base.
    const double v = -base_.major_radius() / gen_sine();
    return base_.centre() + base_.normal() * (v * gen_cosine());
}

bool cone::test_point_tol(const QOR::position& p, double tol) const {
    return QOR::distance(point_perp(p), p) <= tol;
}

surface* cone::make_copy() const {
    return QOR_NEW cone(*this);
}

bool cone::equals(const surface& other) const {
    const auto* c = dynamic_cast<const cone*>(&other);
    // The comparison is exact and covers the stored signs and the limits, so a negated cone is
    // unequal although it holds the same points.
    return c != nullptr && c->base_ == base_ && c->sine_ == sine_ && c->cosine_ == cosine_ &&
           c->u_scale_ == u_scale_ && c->limit_box().u_range() == limit_box().u_range() &&
           c->limit_box().v_range() == limit_box().v_range();
}

surface& cone::negate() {
    // Both signs must change together: with a nonzero cosine, gen_sine and gen_cosine then answer
    // as before, and only the normal turns round.
    sine_ = -sine_;
    cosine_ = -cosine_;
    return *this;
}

cone cone::operator-() const {
    cone c(*this);
    c.negate();
    return c;
}

surface& cone::operator*=(const QOR::transf& t) {
    const QOR::position centre = base_.centre() * t;
    const QOR::vector major = base_.major_axis() * t;
    const QOR::unit_vector axis = base_.normal() * t;
    // Keeping the radius ratio and the angle presumes a transform that scales evenly in all
    // directions.
    base_ = ellipse(centre, axis, major, base_.radius_ratio());
    return *this;
}

void cone::eval(const QOR::par_pos& uv, QOR::position& p, QOR::vector* first,
                QOR::vector* second) const {
    const double a = base_.major_radius();
    const double s = gen_sine();
    const double c = gen_cosine();
    const double up = uv.u() / u_scale_;
    const double v = uv.v();
    const QOR::vector major = base_.major_axis();
    const QOR::vector minor = base_.minor_axis();
    const QOR::vector rim = major * std::cos(up) + minor * std::sin(up);
    const QOR::vector drim = minor * std::cos(up) - major * std::sin(up);
    const double f = 1.0 + v * s / a;
    p = base_.centre() + rim * f + base_.normal() * (v * c);
    if (first != nullptr) {
        // Su carries the factor f, so it vanishes at the apex and changes direction beyond it.
        first[0] = drim * (f / u_scale_);
        first[1] = rim * (s / a) + base_.normal() * c;
    }
    if (second != nullptr) {
        second[0] = -rim * (f / (u_scale_ * u_scale_));
        second[1] = drim * (s / (a * u_scale_));
        second[2] = QOR::vector();
    }
}

QOR::unit_vector cone::eval_normal(const QOR::par_pos& uv) const {
    QOR::position p;
    QOR::vector d[2];
    eval(uv, p, d);
    const QOR::unit_vector n = QOR::normalise(QOR::cross(d[0], d[1]));
    // Beyond the apex both Su and the side of the axis are reversed, so the product still points
    // away from the axis; only a negative cosine turns it inwards.
    return cosine_ < 0.0 ? -n : n;
}

void cone::point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* normal,
                      const QOR::par_pos* guess, QOR::par_pos* actual, bool) const {
    const double a = base_.major_radius();
    const double s = gen_sine();
    const double c = gen_cosine();
    // Sine and cosine need not have unit length together, so the projections onto the generator
    // are divided by this.
    const double ss = s * s + c * c;
    const QOR::vector x_dir = base_.major_axis() / a;
    const QOR::vector y_dir = QOR::cross(base_.normal(), x_dir);
    const QOR::vector d = p - base_.centre();
    const double h = QOR::dot(d, base_.normal());
    const double x = QOR::dot(d, x_dir);
    const double y = QOR::dot(d, y_dir);
    const double rho = std::hypot(x, y);
    const double tie = QOR::get_resabs();
    double up = 0.0;
    if (rho <= tie) {
        // On the axis every u gives a foot: the guess's, or 0.
        up = guess != nullptr ? guess->u() / u_scale_ : 0.0;
    } else {
        up = std::atan2(y, x);
    }
    // The generator in the half-plane of u, and the one opposite: the
    // nearer foot wins (points near the axis of a cone may lie closer to
    // the far side).
    const double v1 = ((rho - a) * s + h * c) / ss;
    // With a = 2, s = 0.6, c = 0.8, rho = 0.5 and h = -4, the near side gives v1 = -4.1 at
    // distance 1.2, the far side v2 = -4.7 at distance 0.4, so the foot is taken at up + pi.
    const double v2 = ((-rho - a) * s + h * c) / ss;
    const auto gap = [&](double r, double v) { return std::hypot(r - (a + v * s), h - v * c); };
    QOR::par_pos uv;
    if (rho > tie && gap(-rho, v2) < gap(rho, v1)) {
        uv = {(up + std::numbers::pi) * u_scale_, v2};
    } else {
        uv = {up * u_scale_, v1};
    }
    // circular() compares with exactly 1, so a ratio that is off by rounding also goes through
    // Newton.
    if (!circular()) {
        // An elliptic base: refine from the circular estimate.
        const auto eval_fn = [this](double u, double v, geom_internal::surface_sample& out) {
            QOR::vector first[2];
            QOR::vector second[3];
            eval({u, v}, out.point, first, second);
            out.du = first[0];
            out.dv = first[1];
            out.duu = second[0];
            out.duv = second[1];
            out.dvv = second[2];
        };
        geom_internal::surface_domain domain;
        domain.range = natural_range();
        domain.period_u = param_period_u();
        const QOR::par_pos start = guess != nullptr ? *guess : uv;
        geom_internal::surface_foot refined =
            geom_internal::surface_newton(eval_fn, domain, p, start);
        if (!refined.converged && guess != nullptr) {
            // The guess led to no foot: the circular estimate is near one.
            refined = geom_internal::surface_newton(eval_fn, domain, p, uv);
        }
        uv = refined.uv;
    }
    // atan2 answers negative angles for half of the circle; without a guess they move up one
    // period, into the natural range.
    if (guess == nullptr && uv.u() < 0.0) {
        uv.set_u(uv.u() + param_period_u());
    }
    write_foot(settle_uv(uv, guess), foot, normal, actual);
}

QOR::par_box cone::natural_range() const {
    return QOR::par_box(QOR::interval(0.0, param_period_u()), QOR::interval::infinite());
}

double cone::param_period_u() const {
    return 2.0 * std::numbers::pi * u_scale_;
}

bool cone::singular_v(double v) const {
    if (cylinder()) {
        return false;
    }
    const double apex_v = -base_.major_radius() / gen_sine();
    return std::abs(v - apex_v) <= QOR::get_resabs();
}

bool cone::point_singular(const QOR::position& p, double tol) const {
    // The order matters: get_apex raises for a cylinder.
    return !cylinder() && QOR::distance(p, get_apex()) <= tol;
}
