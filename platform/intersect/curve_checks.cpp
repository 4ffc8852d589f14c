/*
 * Checks curves for faults and measures how far two curves lie apart. strict_cu_check hands an
 * intcurve to check_intcurve, which goes from the control data to the shape of the curve and
 * passes its results through curve_findings, a filter that lets just the requested statuses into
 * the result. The costlier tests ask that filter first whether their answer is needed. check_gap
 * is independent of this: it samples each curve against the other and takes the larger distance.
 * All shape tests here rest on a fixed number of samples or on the spline's knots, and none
 * changes the curve.
 */
#include <Geom_BSplineCurve.hxx>

#include <algorithm>
#include <cmath>

#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/internal/spline_impl.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/checks.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/intersect/internal/segments_impl.hpp"

namespace {

// Angles below this (radians) are taken as no turn at all.
constexpr double g1_angle_tolerance = 1e-6;
// In parameter units, not lengths: two distinct knots nearer than this are reported as close.
constexpr double close_knot_gap = 1e-4;
// Compared with each coordinate of the control points by absolute value, not with points on the
// curve.
constexpr double huge_coordinate = 1e7;

// Holds references to both lists, so they must outlive it; strict_cu_check keeps them alive for
// the whole examination.
class curve_findings {
  public:
    curve_findings(const check_status_list& requested, check_status_list& found)
        : requested_(requested), found_(found) {}
    // False as well for a status already found, so an expensive test is not run to confirm it.
    bool wanted(check_status s) const { return requested_.contains(s) && !found_.contains(s); }
    void report(check_status s, bool present) {
        if (present && requested_.contains(s)) {
            found_.add_error(s);
        }
    }

  private:
    const check_status_list& requested_;
    check_status_list& found_;
};

// A polyline of the curve; pairs of segments that are not neighbours and
// come closer than the tolerance show a crossing or an overlap. On a tiny
// curve the tolerance shrinks to a share of the shortest segment, so that
// segments one apart are not taken for a crossing.
//
// Only pairs whose spans along the polyline's longest axis come within the
// limit are measured, found by a sweep over the segments in the order of
// their spans' low ends: a pair farther apart along one axis is farther
// apart in space, so the answer is that of measuring every pair, at a cost
// near n log n instead of n squared. The slack keeps a pair whose measured
// distance would round just below the limit.
bool polyline_self_intersects(const curve& c, const QOR::interval& range, double tol) {
    constexpr int n = 160;
    qstd::qor_vector<QOR::position> pts;
    QOR::box extent;
    bool finite = true;
    for (int i = 0; i <= n; ++i) {
        pts.push_back(c.eval_position(range.interpolate(static_cast<double>(i) / n)));
        extent |= QOR::box(pts.back());
        for (int k = 0; k < 3; ++k) {
            finite = finite && std::isfinite(pts.back().coordinate(k));
        }
    }
    double shortest = 1e300;
    for (int i = 0; i < n; ++i) {
        shortest = std::min(shortest, QOR::distance(pts[i], pts[i + 1]));
    }
    // With tol 0.001 and a shortest segment of 0.0002 the limit is 0.00005. Segments one apart are
    // separated by about one segment length, four times that limit, and so do not count as
    // touching.
    const double limit = std::min(tol, 0.25 * shortest);
    const bool closed = QOR::distance(pts.front(), pts.back()) <= tol;
    // Neighbours share an end; so do the last and the first of a closed one.
    const auto close_pair = [&](int lo, int hi) {
        // Expects lo <= hi; the sweep meets segments in another order and sorts each pair before
        // calling.
        if (hi < lo + 2 || (closed && lo == 0 && hi == n - 1)) {
            return false;
        }
        double s = 0.0;
        double t = 0.0;
        return intersect_internal::segment_closest(pts[lo], pts[lo + 1], pts[hi], pts[hi + 1], s,
                                                   t) < limit;
    };
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
        if (extent.range(k).length() > extent.range(axis).length()) {
            axis = k;
        }
    }
    // A NaN coordinate breaks the strict ordering std::sort relies on, so the sweep cannot be
    // used. Measuring all 12561 pairs of non-neighbours remains affordable.
    if (!finite) {
        // No order to sweep in: every pair is measured.
        for (int i = 0; i < n; ++i) {
            intersect_poll_interrupt();
            for (int j = i + 2; j < n; ++j) {
                if (close_pair(i, j)) {
                    return true;
                }
            }
        }
        return false;
    }
    const auto low = [&](int i) {
        return std::min(pts[i].coordinate(axis), pts[i + 1].coordinate(axis));
    };
    const auto high = [&](int i) {
        return std::max(pts[i].coordinate(axis), pts[i + 1].coordinate(axis));
    };
    qstd::qor_vector<int> order(n);
    for (int i = 0; i < n; ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return low(a) < low(b); });
    const double slack = limit + 1e-9 * (1.0 + extent.range(axis).length());
    for (int a = 0; a < n; ++a) {
        intersect_poll_interrupt();
        const int i = order[a];
        const double reach = high(i) + slack;
        // The low ends increase along the order, so the first segment beyond reach ends the search
        // for this one. Segments that start earlier were compared when they were the outer one, so
        // each pair is met at most once.
        for (int b = a + 1; b < n && low(order[b]) <= reach; ++b) {
            if (close_pair(std::min(i, order[b]), std::max(i, order[b]))) {
                return true;
            }
        }
    }
    return false;
}

// The tangents on both sides of every interior knot where the first
// derivative may jump; true when any pair turns.
bool tangent_jumps(const Handle(Geom_BSplineCurve) & bs) {
    const int degree = bs->Degree();
    for (int k = 2; k < bs->NbKnots(); ++k) {
        // At a knot of multiplicity m a spline of degree d has d - m continuous derivatives. For a
        // cubic, a double knot still keeps the tangent and is skipped, while a triple knot may
        // hide a corner.
        if (bs->Multiplicity(k) < degree) {
            continue;
        }
        gp_Pnt p;
        gp_Vec left;
        gp_Vec right;
        // Evaluating at the same knot with the span before it and then the span after it gives the
        // two one-sided derivatives.
        bs->LocalD1(bs->Knot(k), k - 1, k, p, left);
        bs->LocalD1(bs->Knot(k), k, k + 1, p, right);
        // The lengths are tested first because Angle raises on a null vector; a vanishing tangent
        // counts as a jump. Differences in speed alone do not, since the directions are all that
        // is compared.
        if (left.Magnitude() < 1e-300 || right.Magnitude() < 1e-300 ||
            left.Angle(right) > g1_angle_tolerance) {
            return true;
        }
    }
    return false;
}

void check_array_form(const bs3_curve_array& a, curve_findings& f) {
    const auto& pts = a.ctrlpts;
    f.report(check_bad_degree, a.degree < 1);
    f.report(check_too_few_ctrlpts, static_cast<int>(pts.size()) < a.degree + 1);
    // Written as a negation so that a NaN weight is reported too. A spline without weights has an
    // empty list and passes.
    f.report(check_bad_weights,
             std::any_of(a.weights.begin(), a.weights.end(), [](double w) { return !(w > 0.0); }));
    f.report(check_bad_knot_order, !std::is_sorted(a.knots.begin(), a.knots.end()));
    f.report(check_huge_extent, std::any_of(pts.begin(), pts.end(), [](const QOR::position& p) {
                 return std::abs(p.x()) > huge_coordinate || std::abs(p.y()) > huge_coordinate ||
                        std::abs(p.z()) > huge_coordinate;
             }));
    const double resabs = QOR::get_resabs();
    bool coincident = false;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        coincident = coincident || QOR::distance(pts[i], pts[i + 1]) < resabs;
    }
    f.report(check_coincident_ctrlpts, coincident);
    // The size is tested first since the list may be empty or hold one point. A short leg at an
    // end is also a coincident pair, so both statuses can be reported for it.
    f.report(check_short_end_leg,
             pts.size() >= 2 && (QOR::distance(pts[0], pts[1]) < resabs ||
                                 QOR::distance(pts[pts.size() - 2], pts.back()) < resabs));
    // Runs of equal knots and gaps between distinct ones.
    bool too_high = false;
    bool close = false;
    // Skips the degree + 1 knots at each end, where that multiplicity is normal. For the cubic
    // knots 0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1 the loop sees the two 0.5 alone: a run of 2 and a gap
    // of 0.5 to the next knot.
    const std::size_t first_inner = static_cast<std::size_t>(a.degree) + 1;
    for (std::size_t i = first_inner; i + first_inner < a.knots.size(); ++i) {
        std::size_t run = 1;
        while (i + run + first_inner < a.knots.size() &&
               a.knots[i + run] - a.knots[i] <= spline_knot_tolerance) {
            ++run;
        }
        // More than degree equal knots inside would let the curve come apart there: for a cubic, a
        // run of 4.
        too_high = too_high || static_cast<int>(run) > a.degree;
        const double gap = a.knots[i + run] - a.knots[i];
        close = close || (gap > spline_knot_tolerance && gap < close_knot_gap);
        // Jumps to the last knot of the run; the loop's own increment then reaches the next
        // distinct one.
        i += run - 1;
    }
    f.report(check_knot_mult_too_high, too_high);
    f.report(check_close_knots, close);
}

// A parameter-line curve must stay on its surface.
bool par_intcurve_off_surface(const intcurve& ic) {
    const surface* s = ic.surf1();
    // Without a surface there is nothing the curve could follow, which counts as being off it.
    if (s == nullptr) {
        return true;
    }
    // Ten times the curve's own fit tolerance, or ten times resabs if that is larger, so an
    // ordinary fitting error is not reported.
    const double tol = std::max(ic.fitol(), QOR::get_resabs()) * 10.0;
    const QOR::interval range = ic.param_range();
    for (int i = 0; i <= 16; ++i) {
        const QOR::position p = ic.eval_position(range.interpolate(i / 16.0));
        if (QOR::distance(p, s->point_perp(p)) > tol) {
            return true;
        }
    }
    return false;
}

void check_intcurve(const intcurve& ic, curve_findings& f) {
    const bs3_curve_def* bs = ic.cur();
    // Everything below reads the spline, so the examination ends here without one.
    if (bs == nullptr) {
        f.report(check_no_spline_data, true);
        return;
    }
    check_array_form(bs3_curve_to_array(bs), f);
    const QOR::interval range = ic.param_range();
    // Negated for a reversed curve, because its parameters are those of the spline with the sign
    // changed; the range test would otherwise compare opposite intervals.
    const QOR::interval spline_range = ic.reversed() ? -bs3_curve_range(bs) : bs3_curve_range(bs);
    f.report(check_bad_range, !ic.periodic() && !spline_range.contains(range, QOR::get_resmch()));
    const double length = bs3_curve_length(bs);
    f.report(check_degenerate, length < QOR::get_resabs());
    // Returns whether or not the degenerate status was requested: closure, tangents and crossings
    // have no meaning on a curve shorter than resabs.
    if (length < QOR::get_resabs()) {
        return;
    }
    f.report(check_bad_closure,
             bs3_curve_periodic(bs) &&
                 QOR::distance(bs3_curve_start(bs), bs3_curve_end(bs)) > QOR::get_resabs());
    if (f.wanted(check_irregular)) {
        const auto irregular = bs3_curve_check_smoothness(bs, 1);
        f.report(check_irregular, std::any_of(irregular.begin(), irregular.end(),
                                              [](const auto& r) { return r.kind == 1; }));
    }
    if (f.wanted(check_not_g1)) {
        f.report(check_not_g1, intersect_guarded("strict_cu_check", [&] {
                     return tangent_jumps(geom_internal::engine_curve(bs, "strict_cu_check"));
                 }));
    }
    // Sampling needs a range the spline covers. A range that sticks out is left to the bad range
    // status above.
    if (f.wanted(check_self_intersects) && spline_range.contains(range, QOR::get_resmch())) {
        f.report(check_self_intersects,
                 polyline_self_intersects(ic, range, 10.0 * QOR::get_resabs()));
    }
    if (f.wanted(check_bad_par_intcurve) && ic.subtype() == int_cur_kind::par) {
        f.report(check_bad_par_intcurve, par_intcurve_off_surface(ic));
    }
}

// -------- gaps --------

// The distance from p to c restricted to `range`.
double distance_to_part(const curve& c, const QOR::interval& range, const QOR::position& p,
                        double& guess) {
    double t = guess;
    QOR::position foot;
    c.point_perp(p, &foot, nullptr, nullptr, &guess, &t);
    const double period = c.param_period();
    if (period > 0.0) {
        // The foot is found on the whole curve and may come back one or more periods away. With
        // period 6.28 and range [7, 9], a foot at 1 moves to 7.28. The second loop stops before
        // stepping below the range.
        while (t < range.low() - QOR::get_resmch()) {
            t += period;
        }
        while (t > range.high() + QOR::get_resmch() && t - period >= range.low()) {
            t -= period;
        }
    }
    // The nearest point of a limited part is either a foot inside it or one of its ends, so the
    // ends are measured in any case. The guess moves on just for a foot inside the range, which
    // keeps the next search from starting outside it.
    double best = QOR::distance(p, c.eval_position(range.low()));
    best = std::min(best, QOR::distance(p, c.eval_position(range.high())));
    if (range.contains(t, QOR::get_resmch())) {
        best = std::min(best, QOR::distance(p, foot));
        guess = t;
    }
    return best;
}

double one_way_gap(const curve& from, const QOR::interval& from_range, const curve& to,
                   const QOR::interval& to_range) {
    constexpr int n = 32;
    double guess = to_range.low();
    double worst = 0.0;
    const QOR::position start = from.eval_position(from_range.low());
    // When the two curves run in opposite directions, the first sample lies near the high end of
    // the other curve, so the search begins there.
    if (QOR::distance(start, to.eval_position(to_range.high())) <
        QOR::distance(start, to.eval_position(to_range.low()))) {
        guess = to_range.high();
    }
    for (int i = 0; i <= n; ++i) {
        const QOR::position p =
            from.eval_position(from_range.interpolate(static_cast<double>(i) / n));
        worst = std::max(worst, distance_to_part(to, to_range, p, guess));
    }
    return worst;
}

}  // namespace

check_status_list::check_status_list(std::initializer_list<check_status> statuses) {
    for (check_status s : statuses) {
        add_error(s);
    }
}

check_status_list* check_status_list::add_error(check_status status) {
    // Keeps the statuses distinct and in the order they were first added. Returning this lets
    // calls be chained.
    if (!contains(status)) {
        statuses_.push_back(status);
    }
    return this;
}

bool check_status_list::contains(check_status status) const {
    return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
}

check_status_list strict_cu_check(const curve& c, const check_status_list& requested) {
    check_status_list found;
    curve_findings findings(requested, found);
    if (c.type() != curve_type::intcurve) {
        return found;
    }
    // Findings gathered before an error are discarded: a curve that cannot be examined to the end
    // is answered with the whole requested list, so the caller does not take it for sound. Curves
    // of other types return an empty list before this.
    const outcome examined =
        error_trap([&] { check_intcurve(static_cast<const intcurve&>(c), findings); });
    return examined.ok() ? found : requested;
}

bool check_gap(const curve& c1, const curve& c2, const QOR::interval& range1,
               const QOR::interval& range2, double tol, double& gap, double& deviation, int, bool) {
    if (!range1.bounded() || !range2.bounded()) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "check_gap", "unbounded range");
    }
    // One direction is not enough. If c1 covers [0, 1] of a line and c2 covers [0, 3] of it, the
    // gap from c1 to c2 is 0, but from c2 to c1 it is 2.
    const double measured =
        std::max(one_way_gap(c1, range1, c2, range2), one_way_gap(c2, range2, c1, range1));
    // Both outputs receive the same value, and they stay untouched when an unbounded range raises.
    // The last two parameters are unnamed and have no effect.
    gap = measured;
    deviation = measured;
    return measured <= tol;
}
