/*
 * Implements parametric curves: the general services of the base class, and the straight and
 * ellipse that replace some of them with closed forms. The base class builds on eval and
 * point_perp, so tangents, lengths, projections and bounds follow from those two. A projection
 * first finds a raw parameter, then passes it to write_foot, which picks the period, applies the
 * limit and evaluates the requested outputs at the final parameter. Lengths are integrals of the
 * speed, and Newton inverts them to find a parameter from a length. The limit set by limit() is
 * shared state that projection, closed() and equality all respect.
 */
#include "platform/geom/curve.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/base/tolerances.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/internal/value_helpers.hpp"
#include "platform/geom/periods.hpp"

using geom_internal::gauss_length;

curve::~curve() = default;

QOR::position curve::eval_position(double t) const {
    QOR::position p;
    eval(t, p);
    return p;
}

QOR::vector curve::eval_deriv(double t) const {
    QOR::position p;
    QOR::vector d1;
    eval(t, p, &d1);
    return d1;
}

QOR::unit_vector curve::eval_direction(double t) const {
    return QOR::normalise(eval_deriv(t));
}

QOR::vector curve::eval_curvature(double t) const {
    QOR::position p;
    QOR::vector d1;
    QOR::vector d2;
    eval(t, p, &d1, &d2);
    return geom_internal::curvature_vector(d1, d2);
}

QOR::position curve::point_perp(const QOR::position& p, const double* guess) const {
    QOR::position foot;
    point_perp(p, &foot, nullptr, nullptr, guess, nullptr, false);
    return foot;
}

QOR::position curve::closest_point(const QOR::position& p, const double* guess) const {
    return point_perp(p, guess);
}

double curve::param(const QOR::position& p, const double* guess) const {
    double t = 0.0;
    point_perp(p, nullptr, nullptr, nullptr, guess, &t, false);
    return t;
}

QOR::unit_vector curve::point_direction(const QOR::position& p, const double* guess) const {
    QOR::unit_vector tangent;
    point_perp(p, nullptr, &tangent, nullptr, guess, nullptr, false);
    return tangent;
}

QOR::interval curve::param_range() const {
    return subsetted() ? limit_ : natural_range();
}

bool curve::closed() const {
    // A whole periodic curve is closed by definition. Once limited, it is closed only if the limit
    // spans one period or its two ends meet in space.
    if (periodic() && !subsetted()) {
        return true;
    }
    const QOR::interval r = param_range();
    if (!r.bounded()) {
        return false;
    }
    if (periodic() && std::abs(r.length() - param_period()) <= QOR::get_resmch()) {
        return true;
    }
    return QOR::distance(eval_position(r.low()), eval_position(r.high())) <= QOR::get_resabs();
}

double curve::length(double t0, double t1) const {
    const auto speed = [this](double t) { return eval_deriv(t).len(); };
    // The ends are sorted, so the length is never negative and does not depend on their order.
    return gauss_length(speed, std::min(t0, t1), std::max(t0, t1));
}

namespace {

// Newton on the arc length from `base`: the parameter where the signed
// length from base reaches arc_length, starting from `from`, whose length
// from base is `from_length`, along the linear estimate. The length to the
// first estimate is integrated on `first_pieces` pieces; each step after it
// adds the length of its own step only, which Newton keeps short, instead
// of integrating from the base again.
double newton_on_length(const curve& c, double from, double from_length, double arc_length,
                        int first_pieces) {
    const double speed0 = c.eval_deriv(from).len();
    // The first estimate divides by this speed, so a curve that stands still here cannot be
    // searched. Written as a negation, the test also catches NaN.
    if (!(speed0 > 0.0)) {
        geom_raise(geom_error::EVALUATION_FAILED, "curve::length_param", "zero speed at base");
    }
    const auto speed_at = [&c](double t) { return c.eval_deriv(t).len(); };
    // The length from a to b, negative when b lies before a.
    const auto signed_length = [&](double a, double b, int pieces) {
        const double l = gauss_length(speed_at, std::min(a, b), std::max(a, b), pieces);
        return b >= a ? l : -l;
    };
    // For a length of t * t - 1 measured from t = 1 and a target of 3, the speed 2 gives t = 2.5.
    // The length there is 5.25 and the speed 5, so the next step goes back to 2.05, and the
    // iteration closes in on 2.
    double t = from + (arc_length - from_length) / speed0;
    double s = from_length + signed_length(from, t, first_pieces);
    for (int i = 0; i < 50; ++i) {
        const double speed = c.eval_deriv(t).len();
        // A stop met on the way does not raise: the last estimate is answered, as it is after 50
        // steps without convergence.
        if (!(speed > 0.0)) {
            break;
        }
        const double dt = (arc_length - s) / speed;
        const double next = t + dt;
        // dt times the speed is the length still missing, so the test is on distance and does not
        // depend on how the curve is parametrised.
        if (std::abs(dt) * speed <= QOR::get_resabs() * 1e-3) {
            return next;
        }
        // The step may go backwards, and the signed length then takes away what was overshot. s
        // must be updated before t, while t is still the start of the step.
        s += signed_length(t, next, 1);
        t = next;
    }
    return t;
}

}  // namespace

double curve::length_param(double base, double arc_length) const {
    return newton_on_length(*this, base, 0.0, arc_length, 8);
}

double curve::length_middle(double t0, double t1) const {
    // The pieces of the whole length give the piece the middle lies in and
    // the length up to it, so that Newton starts close and never integrates
    // from t0 again.
    constexpr int pieces = 8;
    double piece_lengths[pieces];
    const auto speed_at = [this](double t) { return eval_deriv(t).len(); };
    // This one integration yields both the total and the length of each piece.
    const double half = gauss_length(speed_at, t0, t1, pieces, piece_lengths) / 2.0;
    if (!(t1 > t0)) {
        return t0;
    }
    int k = 0;
    double before = 0.0;
    // With piece lengths 1, 1, 1, 1, 5, 5, 5, 5 the half is 12. The loop stops at k = 5 with 9
    // passed, so Newton has only 3 left to cover. The bound on k keeps the last piece as a
    // fallback when rounding leaves the sum short of the half.
    while (k + 1 < pieces && before + piece_lengths[k] < half) {
        before += piece_lengths[k];
        ++k;
    }
    const double start = t0 + (t1 - t0) * k / pieces;
    // A curve that stops at its start raises as the search from there does;
    // one that stops at a piece's start is searched from t0.
    if (k == 0 || !(eval_deriv(t0).len() > 0.0) || !(eval_deriv(start).len() > 0.0)) {
        return length_param(t0, half);
    }
    return newton_on_length(*this, start, before, half, 1);
}

void curve::limit(const QOR::interval& range) {
    if (range.empty()) {
        geom_raise(geom_error::INVALID_ARGUMENT, "curve::limit", "empty range");
    }
    const QOR::interval natural = natural_range();
    // A periodic curve takes the range as given, so it may run across the seam. Other curves are
    // cut to the natural range, not to an earlier limit, so a second call can widen the curve
    // again.
    limit_ = periodic() ? range : (range & natural);
    if (limit_.empty()) {
        geom_raise(geom_error::INVALID_ARGUMENT, "curve::limit", "range outside the curve");
    }
}

// The caller owns the result. The limit is set on the copy, so this curve stays as it is, and the
// copy is deleted when the range is refused.
curve* curve::subset(const QOR::interval& range) const {
    curve* c = make_copy();
    try {
        c->limit(range);
    } catch (...) {
        delete c;
        throw;
    }
    return c;
}

QOR::box curve::bound(const QOR::interval* range) const {
    // A given range is used as it stands and is not cut to the limit.
    const QOR::interval r = range != nullptr ? *range : param_range();
    if (!r.bounded()) {
        // Unbounded in at least one direction.
        return {QOR::interval::infinite(), QOR::interval::infinite(), QOR::interval::infinite()};
    }
    return geom_internal::sampled_curve_box(*this, r);
}

void curve::write_foot(double t, const QOR::position& p, const double* guess, QOR::position* foot,
                       QOR::unit_vector* tangent, QOR::vector* curvature, double* actual) const {
    if (periodic() && guess != nullptr) {
        t = nearest_branch(t, *guess, param_period());
    }
    // The limit comes after the guess and so overrides its choice of period. Evaluation must wait
    // until here, or the foot and tangent would belong to another parameter than the one answered.
    // At the end of a limit the foot need not be perpendicular.
    t = keep_in_limit(t, p);
    QOR::position at;
    QOR::vector d1;
    QOR::vector d2;
    eval(t, at, &d1, &d2);
    if (foot != nullptr) {
        *foot = at;
    }
    if (tangent != nullptr) {
        *tangent = QOR::normalise(d1);
    }
    if (curvature != nullptr) {
        *curvature = geom_internal::curvature_vector(d1, d2);
    }
    if (actual != nullptr) {
        *actual = t;
    }
}

double curve::keep_in_limit(double t, const QOR::position& p) const {
    if (!subsetted()) {
        return t;
    }
    const QOR::interval& r = limit_;
    if (periodic()) {
        // Bring t into the limit by whole periods when it fits there.
        const double period = param_period();
        // On an ellipse limited to [5, 7], a raw t of 0.2 becomes 6.483 and is kept.
        const double shifted = first_branch_from(t, r.low(), period);
        if (r.contains(shifted)) {
            return shifted;
        }
        if (r.contains(shifted - period)) {
            return shifted - period;
        }
        // Outside the limit: the nearer end.
        return QOR::distance_sq(eval_position(r.low()), p) <=
                       QOR::distance_sq(eval_position(r.high()), p)
                   ? r.low()
                   : r.high();
    }
    // Without a period there is a single candidate. Clamping takes the end nearer in parameter,
    // which on a straight is also the nearer point.
    return r.clamp(t);
}

// -------- straight --------

straight::straight(const QOR::position& root, const QOR::unit_vector& dir, double param_scale)
    : root_(root), dir_(dir), scale_(param_scale) {
    // A negative scale is allowed and makes the line run against dir, which is why the lengths
    // below use its absolute value. NaN is caught by the finiteness test.
    if (dir.is_zero() || !(param_scale != 0.0) || !std::isfinite(param_scale)) {
        geom_raise(geom_error::INVALID_ARGUMENT, "straight", "zero direction or scale");
    }
}

curve* straight::make_copy() const {
    return QOR_NEW straight(*this);
}

bool straight::equals(const curve& other) const {
    const auto* s = dynamic_cast<const straight*>(&other);
    return s != nullptr && s->root_ == root_ && s->dir_ == dir_ && s->scale_ == scale_ &&
           s->limit_range() == limit_range();
}

curve& straight::negate() {
    // The point at t is now found at -t, so the limit has to be mirrored with it to keep the same
    // piece.
    dir_ = -dir_;
    negate_limit();
    return *this;
}

straight straight::operator-() const {
    straight s(*this);
    s.negate();
    return s;
}

curve& straight::operator*=(const QOR::transf& t) {
    // Direction and scale move as one vector, so the image of the point at t stays at t. A scale
    // of -2 ends up as a positive one, its sign having passed into the direction.
    const QOR::vector moved = (dir_ * scale_) * t;
    root_ = root_ * t;
    dir_ = QOR::normalise(moved);
    scale_ = moved.len();
    return *this;
}

void straight::eval(double t, QOR::position& p, QOR::vector* d1, QOR::vector* d2) const {
    p = root_ + dir_ * (t * scale_);
    if (d1 != nullptr) {
        *d1 = dir_ * scale_;
    }
    if (d2 != nullptr) {
        *d2 = QOR::vector();
    }
}

void straight::point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* tangent,
                          QOR::vector* curvature, const double* guess, double* actual, bool) const {
    // The dot product is a distance along the line, and the scale turns it into a parameter: 6
    // units at scale 2 give t = 3.
    const double t = QOR::dot(p - root_, dir_) / scale_;
    write_foot(t, p, guess, foot, tangent, curvature, actual);
}

double straight::length(double t0, double t1) const {
    return std::abs((t1 - t0) * scale_);
}

double straight::length_param(double base, double arc_length) const {
    // A positive length leads to a larger parameter whatever the sign of the scale, as in the
    // general search.
    return base + arc_length / std::abs(scale_);
}

double straight::length_middle(double t0, double t1) const {
    // length() drops the sign, so the middle is right only for t0 not above t1.
    return length_param(t0, length(t0, t1) / 2.0);
}

// -------- ellipse --------

ellipse::ellipse() = default;

ellipse::ellipse(const QOR::position& centre, const QOR::unit_vector& normal,
                 const QOR::vector& major_axis, double radius_ratio)
    : centre_(centre), normal_(normal), major_(major_axis), ratio_(radius_ratio) {
    if (normal.is_zero() || major_axis.is_zero(QOR::get_resabs())) {
        geom_raise(geom_error::INVALID_ARGUMENT, "ellipse", "zero normal or major axis");
    }
    // The foot search takes the normal and the major axis as a right-angled frame, so a skew pair
    // is refused, though with a looser tolerance than elsewhere.
    if (!QOR::perpendicular(normal, major_axis, QOR::get_resnor() * 1e3)) {
        geom_raise(geom_error::INVALID_ARGUMENT, "ellipse",
                   "major axis not perpendicular to the normal");
    }
    if (!(radius_ratio > 0.0 && radius_ratio <= 1.0 + QOR::get_resnor())) {
        geom_raise(geom_error::INVALID_ARGUMENT, "ellipse", "radius ratio outside (0, 1]");
    }
}

bool ellipse::is_circle() const {
    return ratio_ > 1.0 - QOR::get_resnor();
}

curve* ellipse::make_copy() const {
    return QOR_NEW ellipse(*this);
}

bool ellipse::equals(const curve& other) const {
    const auto* e = dynamic_cast<const ellipse*>(&other);
    return e != nullptr && e->centre_ == centre_ && e->normal_ == normal_ && e->major_ == major_ &&
           e->ratio_ == ratio_ && e->limit_range() == limit_range();
}

curve& ellipse::negate() {
    // Turning the normal reverses the minor axis, so the point at t moves to -t and the limit has
    // to follow.
    normal_ = -normal_;
    negate_limit();
    return *this;
}

ellipse ellipse::operator-() const {
    ellipse e(*this);
    e.negate();
    return e;
}

curve& ellipse::operator*=(const QOR::transf& t) {
    // The image of the two axes fixes the new normal, so that the moved
    // ellipse runs as the image of the old one (a reflection included).
    const QOR::vector minor = minor_axis() * t;
    centre_ = centre_ * t;
    major_ = major_ * t;
    normal_ = QOR::normalise(QOR::cross(major_, minor));
    ratio_ = minor.len() / major_.len();
    return *this;
}

void ellipse::eval(double t, QOR::position& p, QOR::vector* d1, QOR::vector* d2) const {
    const double c = std::cos(t);
    const double s = std::sin(t);
    const QOR::vector minor = minor_axis();
    p = centre_ + major_ * c + minor * s;
    if (d1 != nullptr) {
        *d1 = minor * c - major_ * s;
    }
    if (d2 != nullptr) {
        *d2 = -(major_ * c + minor * s);
    }
}

QOR::interval ellipse::natural_range() const {
    return {0.0, 2.0 * std::numbers::pi};
}

double ellipse::param_period() const {
    return 2.0 * std::numbers::pi;
}

double ellipse::foot_parameter(const QOR::position& p, const double* guess) const {
    const double a = major_.len();
    const QOR::vector x_dir = major_ / a;
    const QOR::vector y_dir = QOR::cross(normal_, x_dir);
    const QOR::vector d = p - centre_;
    const double x = QOR::dot(d, x_dir);
    const double y = QOR::dot(d, y_dir);
    const double tie = QOR::get_resabs();
    if (is_circle()) {
        // In the middle of a circle every point is equally near, so the guess is kept as the
        // answer.
        if (std::hypot(x, y) <= tie) {
            return guess != nullptr ? *guess : 0.0;
        }
        return std::atan2(y, x);
    }
    // An ellipse: the nearest point in the first quadrant by the monotone
    // root of the foot condition, then mirrored back (robust for every
    // point, no trigonometry in the loop).
    const double b = a * ratio_;
    const auto [fx, fy] = geom_internal::ellipse_quadrant_foot(a, b, std::abs(x), std::abs(y));
    double sign_y = y > 0.0 ? 1.0 : (y < 0.0 ? -1.0 : 0.0);
    if (sign_y == 0.0) {
        // On the major axis: the two symmetric feet tie; the guess picks.
        sign_y = (guess != nullptr && std::sin(*guess) < 0.0) ? -1.0 : 1.0;
    }
    const double foot_x = x < 0.0 ? -fx : fx;
    const double foot_y = sign_y * fy;
    // The parameter is not the polar angle of the foot. With a = 2 and b = 1 the foot (1.414,
    // 0.707) has t = pi / 4, although its polar angle is about 26.6 degrees; dividing by the radii
    // accounts for this.
    return std::atan2(foot_y / b, foot_x / a);
}

void ellipse::point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* tangent,
                         QOR::vector* curvature, const double* guess, double* actual, bool) const {
    double t = foot_parameter(p, guess);
    // foot_parameter answers between -pi and pi, which is moved into the natural range here. With
    // a guess, write_foot chooses the period instead.
    if (guess == nullptr && t < 0.0) {
        t += 2.0 * std::numbers::pi;
    }
    write_foot(t, p, guess, foot, tangent, curvature, actual);
}

double ellipse::length(double t0, double t1) const {
    if (is_circle()) {
        return std::abs(t1 - t0) * major_.len();
    }
    return curve::length(t0, t1);
}

double ellipse::length_middle(double t0, double t1) const {
    // On a circle of radius 2 from 0 to pi the length is 2 pi, and half of it leads to pi / 2. As
    // for the straight, t0 must not exceed t1.
    return length_param(t0, length(t0, t1) / 2.0);
}

bool test_discontinuity(const QOR::vector& left, const QOR::vector& right, int order) {
    // First derivatives are compared by direction alone, so a mere change of speed, such as from
    // length 1 to length 3, is no discontinuity. If just one side vanishes it counts as one; if
    // both do, it does not.
    if (order <= 1) {
        const QOR::unit_vector l = QOR::normalise(left);
        const QOR::unit_vector r = QOR::normalise(right);
        if (l.is_zero() || r.is_zero()) {
            return !(l.is_zero() && r.is_zero());
        }
        return !QOR::parallel(l, r, QOR::get_resnor());
    }
    // Higher derivatives are compared by value. The tolerance grows with the longer vector but
    // never drops below resabs, so short vectors are not held to a stricter test.
    const double size = std::max({1.0, left.len(), right.len()});
    return (left - right).len() > QOR::get_resabs() * size;
}

// -------- kind tests --------

bool CUR_is_straight(const curve* c) {
    return c != nullptr && c->type() == curve_type::straight;
}

bool CUR_is_ellipse(const curve* c) {
    return c != nullptr && c->type() == curve_type::ellipse;
}

bool CUR_is_circle(const curve* c) {
    // The kind test comes first because it also rejects null, and the cast relies on both.
    return CUR_is_ellipse(c) && static_cast<const ellipse*>(c)->is_circle();
}

bool CUR_is_intcurve(const curve* c) {
    return c != nullptr && c->type() == curve_type::intcurve;
}
