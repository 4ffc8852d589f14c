/*
 * Implements a spline surface as a light value over a use-counted definition, which owns one bs3
 * surface and the knot discontinuities derived from it. Queries pass from the value to the
 * definition and on to the bs3 functions; the value adds the reversed flag and its inherited
 * limits. A call that changes the surface first gives the value a definition of its own, so other
 * copies keep theirs. Once knots change, the discontinuities must be recalculated: set_sur does so
 * itself, change_event on request.
 */
#include "platform/geom/spline.hpp"

#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/geom_errors.hpp"

namespace {

// Knot discontinuities of one direction's full knot array.
void add_knot_discontinuities(discontinuity_info& disc, const qstd::qor_vector<double>& k,
                              int degree, const QOR::interval& range) {
    // Each pass takes one run of equal knots, measured from the run's first knot so that small
    // gaps cannot add up.
    for (std::size_t i = 0; i < k.size();) {
        std::size_t j = i;
        while (j < k.size() && std::abs(k[j] - k[i]) <= spline_knot_tolerance) {
            ++j;
        }
        const int mult = static_cast<int>(j - i);
        // Knots at the range ends are not breaks inside the surface, and the unwrapped knots of a
        // periodic spline run past the range; both are dropped.
        if (k[i] > range.low() + spline_knot_tolerance &&
            k[i] < range.high() - spline_knot_tolerance) {
            // A knot of multiplicity m leaves degree - m continuous derivatives, so the first
            // broken order is degree - m + 1. At degree 3 a single knot adds order 3 and a double
            // knot orders 2 and 3; at degree 5 a single knot adds none. The lower bound of 1
            // serves multiplicities above the degree.
            for (int order = std::max(1, degree - mult + 1); order <= 3; ++order) {
                disc.add(k[i], order);
            }
        }
        i = j;
    }
}

bool collapsed_line(const bs3_surf_def* bs, double value, bool u_fixed) {
    // The parameter line at value is one point within resabs.
    const QOR::par_box r = bs3_surface_range(bs);
    const QOR::interval along = u_fixed ? r.v_range() : r.u_range();
    const auto at = [&](double t) {
        return bs3_surface_position(u_fixed ? QOR::par_pos(value, t) : QOR::par_pos(t, value), bs);
    };
    const QOR::position first = at(along.low());
    constexpr int n = 8;
    // Samples lie at eighths of the range, far end included, and each is compared with the low
    // end.
    for (int i = 1; i <= n; ++i) {
        if (QOR::distance(at(along.interpolate(static_cast<double>(i) / n)), first) >
            QOR::get_resabs()) {
            return false;
        }
    }
    return true;
}

}  // namespace

// -------- spl_sur --------

spl_sur::spl_sur(bs3_surface bs, double fitol) : sur_(bs), fitol_(fitol) {
    // If this raises, the destructor does not run and the surface stays with the caller; the
    // deep_copy methods count on that.
    calculate_disc_info();
}

spl_sur::~spl_sur() {
    bs3_surface_delete(sur_);
}

void spl_sur::set_sur(bs3_surface bs, double fitol) {
    // Passing the surface already held is allowed: it is not deleted, and the discontinuities are
    // still refreshed. spline::split relies on this.
    if (bs != sur_) {
        bs3_surface_delete(sur_);
        sur_ = bs;
    }
    if (fitol >= 0.0) {
        fitol_ = fitol;
    }
    calculate_disc_info();
}

void spl_sur::remove_ref() {
    // fetch_sub answers the count before the decrement, so 1 means the last reference has gone.
    if (uses_.fetch_sub(1) <= 1) {
        delete this;
    }
}

void spl_sur::calculate_disc_info() {
    // Cleared ahead of the null check, so a definition without a surface keeps no old values.
    disc_u_.clear();
    disc_v_.clear();
    if (sur_ == nullptr) {
        return;
    }
    add_knot_discontinuities(disc_u_, bs3_surface_knots_u(sur_), bs3_surface_degree_u(sur_),
                             bs3_surface_range_u(sur_));
    add_knot_discontinuities(disc_v_, bs3_surface_knots_v(sur_), bs3_surface_degree_v(sur_),
                             bs3_surface_range_v(sur_));
}

// Only a boundary value can be singular; a u inside the range is answered without evaluating the
// surface.
bool spl_sur::singular_u(double u) const {
    if (sur_ == nullptr) {
        return false;
    }
    const QOR::interval r = bs3_surface_range_u(sur_);
    const bool at_low = std::abs(u - r.low()) <= spline_knot_tolerance;
    const bool at_high = std::abs(u - r.high()) <= spline_knot_tolerance;
    if (!at_low && !at_high) {
        return false;
    }
    const int pole = bs3_surface_pole_u(sur_);
    // The flag is a bit set: for both (3), the high end tests 3 & 2 = 2 and is singular at once.
    // Without a matching bit the line is measured instead.
    if ((at_low && (pole & bs3_pole::low)) || (at_high && (pole & bs3_pole::high))) {
        return true;
    }
    return collapsed_line(sur_, u, true);
}

bool spl_sur::singular_v(double v) const {
    if (sur_ == nullptr) {
        return false;
    }
    const QOR::interval r = bs3_surface_range_v(sur_);
    const bool at_low = std::abs(v - r.low()) <= spline_knot_tolerance;
    const bool at_high = std::abs(v - r.high()) <= spline_knot_tolerance;
    if (!at_low && !at_high) {
        return false;
    }
    const int pole = bs3_surface_pole_v(sur_);
    if ((at_low && (pole & bs3_pole::low)) || (at_high && (pole & bs3_pole::high))) {
        return true;
    }
    return collapsed_line(sur_, v, false);
}

bool spl_sur::operator==(const spl_sur& other) const {
    if (this == &other) {
        return true;
    }
    if (type() != other.type() || fitol_ != other.fitol_ ||
        (sur_ == nullptr) != (other.sur_ == nullptr)) {
        return false;
    }
    // Both surfaces are null here or neither is, so testing one is enough. The zero tolerance asks
    // for the same data, not a near fit.
    return sur_ == nullptr || bs3_surface_same(sur_, other.sur_, 0.0);
}

void spl_sur::transform(const QOR::transf& t) {
    if (sur_ != nullptr) {
        bs3_surface_transform(sur_, t);
    }
}

bs3_surface spl_sur::take_copy_of_sur() const {
    return bs3_surface_copy(sur_);
}

spl_sur* exact_spl_sur::deep_copy() const {
    // The owner frees the copy if the allocation or the constructor raises, and lets go only once
    // the new definition holds it.
    bs3_surface_owner bs(take_copy_of_sur());
    spl_sur* s = QOR_NEW exact_spl_sur(bs.get());
    bs.release();
    return s;
}

spl_sur* approx_spl_sur::deep_copy() const {
    bs3_surface_owner bs(take_copy_of_sur());
    // The fit goes along because operator== compares it; with another fit the copy would not equal
    // its source.
    spl_sur* s = QOR_NEW approx_spl_sur(bs.get(), fitol());
    bs.release();
    return s;
}

spl_sur* VBL_SURF::deep_copy() const {
    bs3_surface_owner bs(take_copy_of_sur());
    spl_sur* s = QOR_NEW VBL_SURF(bs.get(), fitol());
    bs.release();
    return s;
}

namespace {

// The extrusion is exact: the profile's control polygon swept once along
// the path, degree 1 across.
bs3_surface extrude(const intcurve& profile, const straight& path) {
    const bs3_curve_def* bs = profile.cur();
    if (bs == nullptr) {
        geom_raise(geom_error::NO_SPLINE_DATA, "cyl_spl_sur", "the profile has no spline data");
    }
    if (profile.reversed()) {
        geom_raise(geom_error::INVALID_ARGUMENT, "cyl_spl_sur", "the profile must not be reversed");
    }
    const QOR::interval along = path.subsetted() ? path.param_range() : QOR::interval(0.0, 1.0);
    // The travel for one unit of v. With a step of (0, 0, 3) and a range of [0, 2], control point
    // (1, 0, 0) yields (1, 0, 0) and (1, 0, 6).
    const QOR::vector step = path.direction() * path.param_scale();
    const bs3_curve_array a = bs3_curve_to_array(bs);
    bs3_surface_array s;
    s.degree_u = a.degree;
    s.degree_v = 1;
    s.rational_u = a.rational;
    s.rational_v = false;
    s.form_u = a.form;
    s.form_v = bs3_form::open;
    s.num_u = static_cast<int>(a.ctrlpts.size());
    s.num_v = 2;
    for (std::size_t i = 0; i < a.ctrlpts.size(); ++i) {
        // v runs in the inner loop because surface points are stored u-major. Both points take the
        // profile point's weight, since weights vary along u alone.
        for (double v : {along.low(), along.high()}) {
            s.ctrlpts.push_back(a.ctrlpts[i] + step * v);
            if (a.rational) {
                s.weights.push_back(a.weights[i]);
            }
        }
    }
    s.knots_u = a.knots;
    // Two points at degree 1 need 2 + 1 + 1 = 4 knots. Doubled ends make the surface start and
    // stop on its two rows, with v equal to the path parameter.
    s.knots_v = {along.low(), along.low(), along.high(), along.high()};
    return bs3_surface_from_ctrlpts(s);
}

}  // namespace

cyl_spl_sur::cyl_spl_sur(const intcurve& profile, const straight& path)
    : spl_sur(extrude(profile, path), 0.0) {}

spl_sur* cyl_spl_sur::deep_copy() const {
    // Copies the finished surface through the private constructor, so the profile and path are not
    // needed again.
    bs3_surface_owner bs(take_copy_of_sur());
    spl_sur* s = QOR_NEW cyl_spl_sur(bs.get());
    bs.release();
    return s;
}

// -------- spline --------

spline::spline(bs3_surface bs) {
    // spl_sur itself accepts a null surface, so it has to be refused here.
    if (bs == nullptr) {
        geom_raise(geom_error::INVALID_ARGUMENT, "spline", "no bs3 surface");
    }
    def_ = QOR_NEW exact_spl_sur(bs);
}

spline::spline(spl_sur* def) : def_(def) {}

spline::spline(const spline& other) : surface(other), def_(other.def_), reversed_(other.reversed_) {
    if (def_ != nullptr) {
        def_->add_ref();
    }
}

spline& spline::operator=(const spline& other) {
    if (this != &other) {
        // When both values share one definition, its count goes up and back down (2, 3, 2) and it
        // survives.
        if (other.def_ != nullptr) {
            other.def_->add_ref();
        }
        if (def_ != nullptr) {
            def_->remove_ref();
        }
        surface::operator=(other);
        def_ = other.def_;
        reversed_ = other.reversed_;
    }
    return *this;
}

spline::~spline() {
    if (def_ != nullptr) {
        def_->remove_ref();
    }
}

int spline::subtype() const {
    return def_ != nullptr ? def_->type() : 0;
}

const bs3_surf_def* spline::sur() const {
    return def_ != nullptr ? def_->sur() : nullptr;
}

void spline::set_sur(bs3_surface bs, double fitol) {
    // The exact definition made here starts with fit 0; fitol is not used on this path.
    if (def_ == nullptr) {
        def_ = QOR_NEW exact_spl_sur(bs);
        return;
    }
    make_single_ref();
    def_->set_sur(bs, fitol);
}

bool spline::needs_approx() const {
    return def_ != nullptr && def_->type() != spl_sur_kind::exact;
}

bool spline::closed_u_unsubsetted() const {
    const bs3_surf_def* bs = sur();
    return bs != nullptr && bs3_surface_closed_u(bs);
}

bool spline::closed_v_unsubsetted() const {
    const bs3_surf_def* bs = sur();
    return bs != nullptr && bs3_surface_closed_v(bs);
}

spline* spline::split(double t, bool in_u) {
    // Must come before sur(), since it may replace def_ and an earlier pointer would still belong
    // to the shared definition.
    make_single_ref();
    const bs3_surf_def* bs = sur();
    if (bs == nullptr) {
        return QOR_NEW spline();
    }
    // The definition is this spline's own now, so its surface may change.
    bs3_surface own = const_cast<bs3_surface>(bs);
    bs3_surface below = in_u ? bs3_surface_split_u(own, t) : bs3_surface_split_v(own, t);
    // This is the pointer already held, so nothing is freed; the call recalculates the
    // discontinuities of the part that stays.
    def_->set_sur(own);
    // The new part gets an exact definition, whatever kind this spline has.
    spline* part = QOR_NEW spline(below);
    part->reversed_ = reversed_;
    return part;
}

spline* spline::split_u(double u) {
    return split(u, true);
}

spline* spline::split_v(double v) {
    return split(v, false);
}

intcurve* spline::u_param_line(double v) const {
    return QOR_NEW intcurve(QOR_NEW par_int_cur(*this, par_int_cur_dir::u_line, v));
}

intcurve* spline::v_param_line(double u) const {
    return QOR_NEW intcurve(QOR_NEW par_int_cur(*this, par_int_cur_dir::v_line, u));
}

void spline::make_single_ref() {
    // The copy is made first, so if it raises, def_ and its count are untouched. It starts with a
    // count of 1, which becomes this spline's reference.
    if (def_ != nullptr && def_->use_count() > 1) {
        spl_sur* own = def_->deep_copy();
        def_->remove_ref();
        def_ = own;
    }
}

void spline::change_event() {
    if (def_ != nullptr) {
        def_->calculate_disc_info();
    }
}

surface* spline::make_copy() const {
    return QOR_NEW spline(*this);
}

surface* spline::deep_copy() const {
    spline* s = QOR_NEW spline(*this);
    // Both values hold the definition now, so its count is at least 2 and a separate copy is made.
    s->make_single_ref();
    return s;
}

bool spline::equals(const surface& other) const {
    const auto* s = dynamic_cast<const spline*>(&other);
    if (s == nullptr || s->reversed_ != reversed_ ||
        !(s->limit_box().u_range() == limit_box().u_range()) ||
        !(s->limit_box().v_range() == limit_box().v_range())) {
        return false;
    }
    // With a definition missing, the pointers match only when both are null.
    if (def_ == nullptr || s->def_ == nullptr) {
        return def_ == s->def_;
    }
    return *def_ == *s->def_;
}

surface& spline::negate() {
    // Only this value's flag changes, so the definition can stay shared.
    reversed_ = !reversed_;
    return *this;
}

spline spline::operator-() const {
    spline s(*this);
    s.negate();
    return s;
}

surface& spline::operator*=(const QOR::transf& t) {
    // Without this, the transform would also move the other splines that share the definition.
    make_single_ref();
    if (def_ != nullptr) {
        def_->transform(t);
    }
    return *this;
}

const bs3_surf_def* spline::spline_or_raise(const char* where) const {
    const bs3_surf_def* bs = sur();
    // Catches a missing definition as well as a definition without a surface.
    if (bs == nullptr) {
        geom_raise(geom_error::NO_SPLINE_DATA, where);
    }
    return bs;
}

void spline::eval(const QOR::par_pos& uv, QOR::position& p, QOR::vector* first,
                  QOR::vector* second) const {
    bs3_surface_eval(uv, spline_or_raise("spline::eval"), p, first, second);
}

QOR::unit_vector spline::eval_normal(const QOR::par_pos& uv) const {
    const QOR::unit_vector n = bs3_surface_normal(uv, spline_or_raise("spline::eval_normal"));
    return reversed_ ? -n : n;
}

void spline::point_perp(const QOR::position& p, QOR::position* foot, QOR::unit_vector* normal,
                        const QOR::par_pos* guess, QOR::par_pos* actual, bool) const {
    const bs3_surf_def* bs = spline_or_raise("spline::point_perp");
    QOR::par_pos uv;
    // A local uv takes the parameters, because the caller may pass a null actual.
    bs3_surface_perp(p, bs, foot, normal, guess, &uv);
    if (normal != nullptr && reversed_) {
        *normal = -*normal;
    }
    if (actual != nullptr) {
        *actual = uv;
    }
}

QOR::par_box spline::natural_range() const {
    const bs3_surf_def* bs = sur();
    return bs != nullptr ? bs3_surface_range(bs) : QOR::par_box();
}

bool spline::periodic_u() const {
    const bs3_surf_def* bs = sur();
    return bs != nullptr && bs3_surface_periodic_u(bs);
}

bool spline::periodic_v() const {
    const bs3_surf_def* bs = sur();
    return bs != nullptr && bs3_surface_periodic_v(bs);
}

double spline::param_period_u() const {
    return periodic_u() ? bs3_surface_range_u(sur()).length() : 0.0;
}

double spline::param_period_v() const {
    return periodic_v() ? bs3_surface_range_v(sur()).length() : 0.0;
}

bool spline::closed_u() const {
    // Limits can cut the seam away, so the bs3 answer holds only for the unlimited spline.
    return subsetted() ? surface::closed_u() : closed_u_unsubsetted();
}

bool spline::closed_v() const {
    return subsetted() ? surface::closed_v() : closed_v_unsubsetted();
}

QOR::box spline::bound(const QOR::par_box* range) const {
    if (range == nullptr && !subsetted()) {
        return bs3_surface_box(spline_or_raise("spline::bound"));
    }
    return surface::bound(range);
}

bool spline::singular_u(double u) const {
    return def_ != nullptr && def_->singular_u(u);
}

bool spline::singular_v(double v) const {
    return def_ != nullptr && def_->singular_v(v);
}

qstd::qor_vector<double> spline::discontinuities_u(int order) const {
    int n = 0;
    // The values are copied out, so the result does not depend on the definition staying alive or
    // unchanged.
    const double* d = def_ != nullptr ? def_->discontinuities_u(n, order) : nullptr;
    return d != nullptr ? qstd::qor_vector<double>(d, d + n) : qstd::qor_vector<double>();
}

qstd::qor_vector<double> spline::discontinuities_v(int order) const {
    int n = 0;
    const double* d = def_ != nullptr ? def_->discontinuities_v(n, order) : nullptr;
    return d != nullptr ? qstd::qor_vector<double>(d, d + n) : qstd::qor_vector<double>();
}
