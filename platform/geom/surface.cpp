/*
 * Supplies the behaviour that surface kinds share, built on virtual primitives such as eval,
 * eval_normal, natural_range and the full point_perp. The short projection queries pass null for
 * the outputs they do not want, so one routine per kind serves foot, normal and uv alike. A kind's
 * projection can hand its raw uv to settle_uv, which picks the periodic branch, and then to
 * write_foot, which fills the outputs from that uv. The state held here is the limit box: empty
 * means unlimited, and ranges, closure and default bounds all depend on it.
 */
#include "platform/geom/surface.hpp"

#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/internal/value_helpers.hpp"
#include "platform/geom/periods.hpp"
#include "platform/geom/spline.hpp"

surface::~surface() = default;

QOR::position surface::eval_position(const QOR::par_pos& uv) const {
    QOR::position p;
    eval(uv, p);
    return p;
}

QOR::position surface::point_perp(const QOR::position& p, const QOR::par_pos* guess) const {
    QOR::position foot;
    point_perp(p, &foot, nullptr, guess, nullptr, false);
    return foot;
}

QOR::par_pos surface::param(const QOR::position& p, const QOR::par_pos* guess) const {
    QOR::par_pos uv;
    point_perp(p, nullptr, nullptr, guess, &uv, false);
    return uv;
}

QOR::unit_vector surface::point_normal(const QOR::position& p, const QOR::par_pos* guess) const {
    QOR::unit_vector n;
    point_perp(p, nullptr, &n, guess, nullptr, false);
    return n;
}

// Solves the 2x2 normal equations for the du Su + dv Sv closest to dir, so the part of dir along
// the normal drops out. With Su = (2,0,0), Sv = (1,1,0) and dir = (3,1,0): a = 4, b = 2, c = 2, ru
// = 6, rv = 4 and det = 4, which gives (1, 1).
QOR::par_vec surface::param_dir(const QOR::vector& dir, const QOR::par_pos& uv) const {
    QOR::position p;
    QOR::vector d[2];
    eval(uv, p, d);
    const double a = QOR::dot(d[0], d[0]);
    const double b = QOR::dot(d[0], d[1]);
    const double c = QOR::dot(d[1], d[1]);
    const double ru = QOR::dot(dir, d[0]);
    const double rv = QOR::dot(dir, d[1]);
    const double det = a * c - b * b;
    // The negated comparison also sends a NaN determinant down this path.
    if (!(std::abs(det) > 0.0)) {
        // A collapsed direction: solve in the other one alone.
        return {a > 0.0 ? ru / a : 0.0, c > 0.0 ? rv / c : 0.0};
    }
    return {(c * ru - b * rv) / det, (a * rv - b * ru) / det};
}

QOR::par_box surface::param_range() const {
    return subsetted() ? limit_ : natural_range();
}

// A limited periodic direction is still closed when its limit spans one whole period; a shorter
// limit leaves the ends apart.
bool surface::closed_u() const {
    if (periodic_u()) {
        const QOR::interval r = param_range_u();
        return !subsetted() || std::abs(r.length() - param_period_u()) <= QOR::get_resmch();
    }
    return false;
}

bool surface::closed_v() const {
    if (periodic_v()) {
        const QOR::interval r = param_range_v();
        return !subsetted() || std::abs(r.length() - param_period_v()) <= QOR::get_resmch();
    }
    return false;
}

QOR::box surface::bound(const QOR::par_box* range) const {
    const QOR::par_box r = range != nullptr ? *range : param_range();
    // Sampling needs a finite step both ways, so one unbounded direction makes the whole box
    // infinite.
    if (!r.u_range().bounded() || !r.v_range().bounded()) {
        return {QOR::interval::infinite(), QOR::interval::infinite(), QOR::interval::infinite()};
    }
    return geom_internal::sampled_surface_box(*this, r);
}

void surface::limit(const QOR::par_box& range) {
    // An empty box must not be stored, because subsetted would read it as no limit at all. Both
    // checks come before the assignment, so a raise leaves the previous limit in force.
    if (range.empty()) {
        geom_raise(geom_error::INVALID_ARGUMENT, "surface::limit", "empty range");
    }
    const QOR::par_box natural = natural_range();
    // A periodic direction keeps the range as given, even across the seam: with period 2 pi, [5,
    // 8] is stored whole and not cut at 6.28.
    const QOR::interval u = periodic_u() ? range.u_range() : (range.u_range() & natural.u_range());
    const QOR::interval v = periodic_v() ? range.v_range() : (range.v_range() & natural.v_range());
    if (u.empty() || v.empty()) {
        geom_raise(geom_error::INVALID_ARGUMENT, "surface::limit", "range outside the surface");
    }
    limit_ = {u, v};
}

// The caller owns the result. The range is tested against the natural range, not against this
// surface's own limit, so a subset may reach beyond that limit.
surface* surface::subset(const QOR::par_box& range) const {
    surface* s = make_copy();
    try {
        s->limit(range);
    } catch (...) {
        delete s;
        throw;
    }
    return s;
}

bool surface::singular_u(double) const {
    return false;
}

bool surface::singular_v(double) const {
    return false;
}

bool surface::point_singular(const QOR::position&, double) const {
    return false;
}

qstd::qor_vector<double> surface::discontinuities_u(int) const {
    return {};
}

qstd::qor_vector<double> surface::discontinuities_v(int) const {
    return {};
}

// Only first-order discontinuities count, and the match is within the knot tolerance. A kind that
// does not override discontinuities_u has an empty list and gets 0.
int surface::discontinuous_at_u(double u) const {
    for (double d : discontinuities_u(1)) {
        if (std::abs(d - u) <= spline_knot_tolerance) {
            return 1;
        }
    }
    return 0;
}

int surface::discontinuous_at_v(double v) const {
    for (double d : discontinuities_v(1)) {
        if (std::abs(d - v) <= spline_knot_tolerance) {
            return 1;
        }
    }
    return 0;
}

QOR::par_pos surface::settle_uv(QOR::par_pos uv, const QOR::par_pos* guess) const {
    double u = uv.u();
    double v = uv.v();
    const QOR::par_box range = param_range();
    const auto settle = [](double t, double period, const QOR::interval& r, const double* near) {
        if (period <= 0.0) {
            return t;
        }
        // A guess decides alone: the range is consulted only when there is none.
        if (near != nullptr) {
            return nearest_branch(t, *near, period);
        }
        // Into the range by whole periods when that is possible.
        if (r.bounded_below()) {
            const double shifted = first_branch_from(t, r.low(), period);
            // Steps back one period only if that lands in the range; otherwise the value stays,
            // even past the upper end.
            return shifted > r.high() + QOR::get_resmch() && r.contains(shifted - period)
                       ? shifted - period
                       : shifted;
        }
        return t;
    };
    const double gu = guess != nullptr ? guess->u() : 0.0;
    const double gv = guess != nullptr ? guess->v() : 0.0;
    u = settle(u, param_period_u(), range.u_range(), guess != nullptr ? &gu : nullptr);
    v = settle(v, param_period_v(), range.v_range(), guess != nullptr ? &gv : nullptr);
    return {u, v};
}

// All outputs come from the same uv, so foot, normal and parameters agree with each other, and
// those passed as null cost no evaluation.
void surface::write_foot(const QOR::par_pos& uv, QOR::position* foot, QOR::unit_vector* normal,
                         QOR::par_pos* actual) const {
    if (foot != nullptr) {
        *foot = eval_position(uv);
    }
    if (normal != nullptr) {
        *normal = eval_normal(uv);
    }
    if (actual != nullptr) {
        *actual = uv;
    }
}

bool SUR_is_plane(const surface* s) {
    return s != nullptr && s->type() == surface_kind::plane;
}

bool SUR_is_cone(const surface* s) {
    return s != nullptr && s->type() == surface_kind::cone;
}

bool SUR_is_cylinder(const surface* s) {
    // The kind test must run first: it rejects null and makes the static_cast valid.
    return SUR_is_cone(s) && static_cast<const cone*>(s)->cylinder();
}

bool SUR_is_sphere(const surface* s) {
    return s != nullptr && s->type() == surface_kind::sphere;
}

bool SUR_is_torus(const surface* s) {
    return s != nullptr && s->type() == surface_kind::torus;
}

bool SUR_is_spline(const surface* s) {
    return s != nullptr && s->type() == surface_kind::spline;
}

bool SUR_is_exact_spline(const surface* s) {
    return SUR_is_spline(s) && static_cast<const spline*>(s)->subtype() == spl_sur_kind::exact;
}
