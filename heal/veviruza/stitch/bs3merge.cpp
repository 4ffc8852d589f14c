/*
 * Joins two spline curves end to end at a shared point P. A join first orients and orders the pair
 * so that one curve ends at P and the other starts there, then tries the kernel's own connect and
 * falls back to a merge of the two control polygons; the result counts once it passes near samples
 * taken from both inputs. Two variants avoid a direct joint: one drops a curve and stretches its
 * neighbour over the gap, the other cuts both back and interpolates a bridge. Inputs are moved
 * into local owners once real work starts, so a failure after that point frees them, while a
 * failure to find P leaves them with the caller.
 */
#include "heal/veviruza/stitch/bs3merge.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/interval.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"

namespace {

// P lies on a curve when its foot is this near.
constexpr double point_location_tolerance = 0.001;
// Points of each joined curve the joined spline must pass near.
constexpr int fit_samples_per_curve = 11;

bool find_param(const bs3_curve_owner& bs, const QOR::position& p, double& t) {
    return bs && zm_wrap_bs3_curve_invert(&t, p, point_location_tolerance, bs.get()) == 1;
}

bool find_params(const bs3_curve_owner& a, const bs3_curve_owner& b, const QOR::position& p,
                 double& ta, double& tb) {
    // The search in b is skipped when a fails, so tb keeps its old value then and must not be read
    // after a false answer.
    return find_param(a, p, ta) && find_param(b, p, tb);
}

// 1 when t lies nearer the range's end, -1 nearer its start, 0 on a tie.
int nearer_end(const bs3_curve_def* bs, double t) {
    // On a range of [0, 10], t = 9 gives 1, t = 2 gives -1 and t = 5 gives 0; callers have to cope
    // with the tie.
    const QOR::interval r = bs3_curve_range(bs);
    const double to_start = std::abs(t - r.low());
    const double to_end = std::abs(r.high() - t);
    return to_end < to_start ? 1 : (to_start < to_end ? -1 : 0);
}

// After orientation: a ending at P and b starting there, with P found on
// both; false (nothing consumed) when P is not found.
bool order_for_joint(bs3_curve_owner& a, bs3_curve_owner& b, const QOR::position& p, double& ta,
                     double& tb) {
    zm_bs3_orient_curves(a, b, p);
    // The parameters are looked up after the orientation, because reversing a changes which
    // parameter belongs to P.
    if (!find_params(a, b, p, ta, tb)) {
        return false;
    }
    // Here a starts at P, so b is the curve that ends there and has to come first. The swap acts
    // on the caller's owners, and both parameters are searched again because each now belongs to
    // the other curve.
    if (nearer_end(a.get(), ta) < 0) {
        std::swap(a, b);
        return find_params(a, b, p, ta, tb);
    }
    return true;
}

// Samples the curve at 11 evenly spaced parameters, i / 10 for i from 0 to 10, so both end points
// are among them.
qstd::qor_vector<QOR::position> fit_points(const bs3_curve_def* bs) {
    qstd::qor_vector<QOR::position> points;
    const QOR::interval r = bs3_curve_range(bs);
    for (int i = 0; i < fit_samples_per_curve; ++i) {
        points.push_back(bs3_curve_position(r.interpolate(i / (fit_samples_per_curve - 1.0)), bs));
    }
    return points;
}

// The joined spline passes within the tolerance of every sample point.
bool fits(const bs3_curve_def* joined, const qstd::qor_vector<QOR::position>& samples,
          double tolerance) {
    for (const QOR::position& q : samples) {
        QOR::position foot;
        if (zm_wrap_bs3_curve_perp(q, joined, &foot, nullptr, nullptr, nullptr) != 1 ||
            (foot - q).len() > tolerance) {
            return false;
        }
    }
    return true;
}

// Samples of both curves and the tolerance a joint of them must meet.
struct fit_test {
    qstd::qor_vector<QOR::position> samples;
    double tolerance = 0.0;

    bool passed_by(const bs3_curve_def* joined) const {
        return joined != nullptr && fits(joined, samples, tolerance);
    }
};

// Must run while both inputs are still whole, since the merge replaces and consumes them. It
// expects a to end where b starts: the distance between those two ends widens the tolerance, so a
// gap of 0.002 allows 0.003.
fit_test fit_test_of(const bs3_curve_def* a, const bs3_curve_def* b) {
    fit_test test;
    test.samples = fit_points(a);
    const qstd::qor_vector<QOR::position> of_b = fit_points(b);
    test.samples.insert(test.samples.end(), of_b.begin(), of_b.end());
    test.tolerance = zm_bs3_join_fit_tolerance((bs3_curve_end(a) - bs3_curve_start(b)).len());
    return test;
}

// A joined spline of degree 1 that runs straight, as one straight spline
// parametrised by length; a bent one stays the polyline it is.
void straighten(bs3_curve_owner& joined) {
    if (bs3_curve_degree(joined.get()) != 1 ||
        bs3_curve_dimension(joined.get(), QOR::get_resabs()) != 1) {
        return;
    }
    const QOR::position start = bs3_curve_start(joined.get());
    const QOR::position end = bs3_curve_end(joined.get());
    // The lower bound keeps the parameter range from collapsing when the two ends nearly coincide.
    const double length = std::max(10.0 * bs3_curve_knottol(), (end - start).len());
    const straight line(start, QOR::normalise(end - start), 1.0);
    joined.reset(bs3_curve_make_str(line, 0.0, length, QOR::get_resabs()));
}

// Builds a rational curve even from a form without weights, which gets weight 1 throughout.
// Dividing all weights by one factor leaves the shape as it is, so the caller can bring the weight
// at the joint to 1.
bs3_curve_owner rational_copy(const bs3_curve_array& form, double weight_scale) {
    qstd::qor_vector<double> weights(form.ctrlpts.size(), 1.0);
    for (std::size_t i = 0; i < form.weights.size(); ++i) {
        weights[i] = form.weights[i] / weight_scale;
    }
    return bs3_curve_owner(bs3_curve_from_ctrlpts(
        form.degree, true, bs3_form::open, static_cast<int>(form.ctrlpts.size()),
        form.ctrlpts.data(), weights.data(), QOR::get_resnor(), static_cast<int>(form.knots.size()),
        form.knots.data(), QOR::get_resnor()));
}

double weight_at(const bs3_curve_array& form, std::size_t i) {
    return form.weights.empty() ? 1.0 : form.weights[i];
}

// The merge's work past the zero-length cases; raises on kernel errors.
void merge_matched(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& out) {
    const int da = bs3_curve_degree(a.get());
    const int db = bs3_curve_degree(b.get());
    // The polygons can be appended only at equal degree, so the lower one is raised by the
    // difference; a cubic and a quintic need two steps, equal degrees none.
    bs3_curve_owner& lower = da < db ? a : b;
    for (int i = 0; i < std::abs(da - db); ++i) {
        bs3_curve_degree_elevate(lower.get());
    }
    double w = 1.0;
    double h = 1.0;
    double k = 1.0;
    zm_bs3_normalise_join_weights(a, b, w, h, k);
    // Written as a negated comparison so that a NaN ratio is rejected too. Returning here leaves
    // out empty, which the caller reads as failure.
    if (!(k >= bs3_curve_knottol()) || !std::isfinite(k * h * w)) {
        return;
    }
    const QOR::interval ra = bs3_curve_range(a.get());
    const QOR::interval rb = bs3_curve_range(b.get());
    // Stretching b by k * h * w makes its speed at the start equal a's speed at the end, which the
    // knot removal in the append relies on. With unit weights, last and first knot spans of 2 and
    // 1, and legs of 3 and 6, k and h are both 2: b's first span becomes 4, and leg over span is
    // 1.5 on both sides.
    const double b_end = ra.high() + rb.length() * k * h * w;
    bs3_curve_reparam(b.get(), ra.high(), b_end);
    if (zm_bs3_append_control_polygon(a.get(), b.get(), out) != 1) {
        return;
    }
    double e = b_end;
    // A large stretch factor can push the end parameter very far out. The joined range is then
    // squeezed to end at 1e6, unless a already starts at or beyond that value, where the range
    // would turn empty or backwards.
    if (e > 1e6 && ra.low() < 1e6) {
        e = 1e6;
    }
    bs3_curve_reparam(out.get(), ra.low(), e);
}

// Moves both inputs into owners of the consuming operation, so that every
// path frees them, and clears its output; false when an input is missing.
bool take_over(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& in_a, bs3_curve_owner& in_b,
               bs3_curve_owner& out) {
    out.reset();
    in_a = std::move(a);
    in_b = std::move(b);
    return in_a && in_b;
}

}  // namespace

double zm_bs3_join_fit_tolerance(double joint_gap) {
    return point_location_tolerance + joint_gap;
}

// Reverses a when P lies nearer the same end of both curves, so that one ends and the other starts
// at P. Nothing changes when P is not found on both or lies midway along a; b is never altered,
// and a kernel error in the reversal is swallowed.
void zm_bs3_orient_curves(bs3_curve_owner& a, bs3_curve_owner& b, const QOR::position& p) {
    double ta = 0.0;
    double tb = 0.0;
    if (!find_params(a, b, p, ta, tb)) {
        return;
    }
    const int end_a = nearer_end(a.get(), ta);
    const int end_b = nearer_end(b.get(), tb);
    if (end_a != 0 && end_a == end_b) {
        trapped_call([&] { bs3_curve_reverse(a.get()); });
    }
}

// Both curves stay with the caller when P is not found, though they may have been reordered; past
// that point they are consumed whatever the result.
int zm_bs3_join_curves(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& out,
                       const QOR::position& p) {
    out.reset();
    double ta = 0.0;
    double tb = 0.0;
    if (!order_for_joint(a, b, p, ta, tb)) {
        return 0;
    }
    return zm_bs3_connect_curves(a, b, out, p);
}

int zm_bs3_connect_curves(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& out,
                          const QOR::position& p) {
    bs3_curve_owner in_a;
    bs3_curve_owner in_b;
    if (!take_over(a, b, in_a, in_b, out)) {
        return 0;
    }
    fit_test test;
    bs3_curve_owner joined;
    const int built = trapped_call([&] {
        // The samples are taken first because the fallback merge below consumes both curves.
        test = fit_test_of(in_a.get(), in_b.get());
        joined.reset(bs3_curve_connect(in_a.get(), in_b.get(), true));
        if (!joined) {
            zm_bs3_merge_curves(in_a, in_b, joined, p);
        }
        if (joined) {
            straighten(joined);
        }
    });
    if (built != 1 || !test.passed_by(joined.get())) {
        return 0;
    }
    out = std::move(joined);
    return 1;
}

// Takes both inputs over and frees them on failure. The result is the fitted merge, or the
// longer-lived input when the other has no length.
int zm_bs3_merge_curves(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& out,
                        const QOR::position& /*p*/) {
    bs3_curve_owner in_a;
    bs3_curve_owner in_b;
    if (!take_over(a, b, in_a, in_b, out)) {
        return 0;
    }
    bs3_curve_owner joined;
    const int built = trapped_call([&] {
        const double resabs = QOR::get_resabs();
        const bool a_point = bs3_curve_length(in_a.get()) < resabs;
        const bool b_point = bs3_curve_length(in_b.get()) < resabs;
        if (a_point || b_point) {
            // A curve shorter than resabs adds nothing, so the other one is passed on unchanged
            // and untested. When both are that short, joined stays empty and the merge fails.
            if (!(a_point && b_point)) {
                joined = std::move(a_point ? in_b : in_a);
            }
            return;
        }
        const fit_test test = fit_test_of(in_a.get(), in_b.get());
        merge_matched(in_a, in_b, joined);
        if (!test.passed_by(joined.get())) {
            joined.reset();
        }
    });
    if (built != 1 || !joined) {
        return 0;
    }
    out = std::move(joined);
    return 1;
}

// Computes the three factors that match b's speed to a's at the joint, then replaces both curves
// by rational copies whose weight at the joint is 1. Both need at least two control points, since
// the neighbour of each joint point is read.
void zm_bs3_normalise_join_weights(bs3_curve_owner& a, bs3_curve_owner& b, double& w, double& h,
                                   double& k) {
    const bs3_curve_array fa = bs3_curve_to_array(a.get());
    const bs3_curve_array fb = bs3_curve_to_array(b.get());
    const std::size_t na = fa.ctrlpts.size();
    const std::size_t nka = fa.knots.size();
    const auto deg_a = static_cast<std::size_t>(fa.degree);
    const auto deg_b = static_cast<std::size_t>(fb.degree);
    const double a_last = weight_at(fa, na - 1);
    const double b_first = weight_at(fb, 0);
    // This is the ratio of b's neighbour weight to a's, each relative to its own joint weight; a
    // common scale on either curve cancels out.
    w = (weight_at(fb, 1) / b_first) / (weight_at(fa, na - 2) / a_last);
    const double leg_a = (fa.ctrlpts[na - 1] - fa.ctrlpts[na - 2]).len();
    // A last leg of a shorter than resabs gives no usable ratio, so the lengths are then left out
    // of the match.
    h = leg_a < QOR::get_resabs() ? 1.0 : (fb.ctrlpts[0] - fb.ctrlpts[1]).len() / leg_a;
    // The last knot span of a over the first one of b, with end knots repeated degree + 1 times.
    k = (fa.knots[nka - 1] - fa.knots[nka - deg_a - 2]) / (fb.knots[deg_b + 1] - fb.knots[0]);
    a = rational_copy(fa, a_last);
    b = rational_copy(fb, b_first);
}

// Expects equal degrees, equal weights at the joint and b's knots starting where a's end, because
// b's first point and its weight are dropped in favour of a's last ones.
int zm_bs3_append_control_polygon(const bs3_curve_def* a, const bs3_curve_def* b,
                                  bs3_curve_owner& out) {
    out.reset();
    return trapped_call([&] {
               const bs3_curve_array fa = bs3_curve_to_array(a);
               const bs3_curve_array fb = bs3_curve_to_array(b);
               const int d = fa.degree;
               qstd::qor_vector<QOR::position> points(fa.ctrlpts.begin(), fa.ctrlpts.end());
               points.insert(points.end(), fb.ctrlpts.begin() + 1, fb.ctrlpts.end());
               qstd::qor_vector<double> weights;
               for (std::size_t i = 0; i < fa.ctrlpts.size(); ++i) {
                   weights.push_back(weight_at(fa, i));
               }
               for (std::size_t i = 1; i < fb.ctrlpts.size(); ++i) {
                   weights.push_back(weight_at(fb, i));
               }
               // For cubics with knots 0,0,0,0,1,1,1,1 and 1,1,1,1,3,3,3,3 this gives
               // 0,0,0,0,1,1,1,3,3,3,3: eleven knots for seven points.
               qstd::qor_vector<double> t(fa.knots.begin(), fa.knots.end() - 1);
               t.insert(t.end(), fb.knots.begin() + d + 1, fb.knots.end());

               // The joint knot has multiplicity d, as in a plain C0 join. Removing
               // one copy gives the point that replaces the joint point and the one
               // after it; in homogeneous coordinates, so that unequal weights
               // beside the joint keep the curve continuous.
               const std::size_t nka = fa.knots.size();
               // In that cubic case i = 3, m = 6 and n = 7, so t[i], t[m] and t[n] are 0, 1 and 3,
               // and points[i] is the joint point.
               const std::size_t i = nka - static_cast<std::size_t>(d) - 2;
               const std::size_t m = nka - 2;
               const std::size_t n = nka - 1;
               // A last span of no length would be divided by below; out stays empty and the
               // answer is 0.
               if (std::abs(t[m] - t[i]) < QOR::get_resnor()) {
                   return;
               }
               const double right = t[n] - t[i];
               const double left = t[n] - t[m];
               const double span = t[m] - t[i];
               // With unit weights and the knots above, right = 3, left = 2 and span = 1, so the
               // weight is 3 - 2 = 1 and the new point is 3 * points[3] - 2 * points[2], which
               // prolongs a's last leg. b's own second point is discarded, so the caller's fit
               // test has to catch a b that leaves in another direction.
               const double weight = (right * weights[i] - left * weights[i - 1]) / span;
               // A neighbour weight much larger than the joint's can drive this to zero or below:
               // weights 1 and 2 in the example give 3 - 4 = -1. Such a joint is refused.
               if (!(weight > 0.0)) {
                   return;
               }
               const QOR::vector moment =
                   (right * weights[i] * (points[i] - QOR::position()) -
                    left * weights[i - 1] * (points[i - 1] - QOR::position())) /
                   span;
               points[i] = QOR::position() + moment / weight;
               weights[i] = weight;
               points.erase(points.begin() + static_cast<std::ptrdiff_t>(i) + 1);
               weights.erase(weights.begin() + static_cast<std::ptrdiff_t>(i) + 1);
               t.erase(t.begin() + static_cast<std::ptrdiff_t>(m));

               out.reset(
                   bs3_curve_from_ctrlpts(d, true, bs3_form::open, static_cast<int>(points.size()),
                                          points.data(), weights.data(), QOR::get_resnor(),
                                          static_cast<int>(t.size()), t.data(), QOR::get_resnor()));
           }) == 1 &&
                   out
               ? 1
               : 0;
}

// Moves the end of a that is nearer the target onto it and spreads the shift over that half of the
// control points, fading inwards. Knots and weights are kept, and a is consumed even on failure.
int zm_bs3_extend_curve_to_point(bs3_curve_owner& a, bs3_curve_owner& out,
                                 const QOR::position& target) {
    out.reset();
    bs3_curve_owner in = std::move(a);
    if (!in) {
        return 0;
    }
    const int built = trapped_call([&] {
        bs3_curve_array form = bs3_curve_to_array(in.get());
        qstd::qor_vector<QOR::position>& c = form.ctrlpts;
        const int count = static_cast<int>(c.size());
        const int half = count / 2;
        // Index j counted from the moving end.
        const bool at_end =
            (target - c[static_cast<std::size_t>(count - 1)]).len() < (target - c[0]).len();
        const auto at = [&](int j) -> QOR::position& {
            return c[static_cast<std::size_t>(at_end ? count - 1 - j : j)];
        };
        const QOR::vector shift = target - at(0);
        at(0) = target;
        // Moving the next two points by the full shift keeps the direction of the curve at its
        // moved end. With two or three control points, half is 1 and the end point moves alone.
        if (half >= 2) {
            at(1) = at(1) + shift;
            at(2) = at(2) + shift;
        }
        for (int j = 2; j <= half - 1; ++j) {
            // With ten points half is 5, so points 3, 4 and 5 from the moving end get 3/4, 2/4 and
            // 1/4 of the shift and the rest stay put.
            at(j + 1) = at(j + 1) + shift * (static_cast<double>(half - j) / (half - 1));
        }
        out.reset(bs3_curve_from_array(form));
    });
    return built == 1 && out ? 1 : 0;
}

// Drops a and stretches b to a's far end, the one away from P. Both curves stay with the caller
// when P is not on a or b is missing; later failures consume both.
int zm_bs3_absorb_curve(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& out,
                        const QOR::position& p) {
    out.reset();
    zm_bs3_orient_curves(a, b, p);
    double ta = 0.0;
    if (!find_param(a, p, ta) || !b) {
        return 0;
    }
    bs3_curve_owner absorbed = std::move(a);
    QOR::position far_end;
    if (trapped_call([&] {
            far_end = nearer_end(absorbed.get(), ta) > 0 ? bs3_curve_start(absorbed.get())
                                                         : bs3_curve_end(absorbed.get());
        }) != 1) {
        b.reset();
        return 0;
    }
    // The extension picks the end of b by its distance to far_end, not by where P lies.
    return zm_bs3_extend_curve_to_point(b, out, far_end);
}

int zm_bs3_join_curves_with_bridge(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& out,
                                   const QOR::position& p, double limit) {
    out.reset();
    double ua = 0.0;
    double ub = 0.0;
    if (!order_for_joint(a, b, p, ua, ub)) {
        return 0;
    }
    bs3_curve_owner in_a = std::move(a);
    bs3_curve_owner in_b = std::move(b);
    bs3_curve_owner bridge;
    QOR::position cut_a;
    QOR::position cut_b;
    bool cut = false;
    const int built = trapped_call([&] {
        const QOR::interval ra = bs3_curve_range(in_a.get());
        const QOR::interval rb = bs3_curve_range(in_b.get());
        const QOR::interval before_p(ra.low(), ua);
        const QOR::interval after_p(ub, rb.high());
        const double ea = bs3_curve_length(in_a.get(), &before_p);
        const double eb = bs3_curve_length(in_b.get(), &after_p);
        // The limit takes effect when it is positive and the version switch allows it; otherwise a
        // tenth of each curve is cut away.
        const bool limited = limit > 0.0 && !version_below(bv::v2210000);
        // ga is the length of a to keep, gb the length of b to cut off. With ea = 100, eb = 50 and
        // a limit of 3, a keeps 97 and b loses 3; a limit of 20 exceeds both tenths, so a keeps 90
        // and b loses 5.
        const double ga = limited ? std::max(0.9 * ea, ea - limit) : 0.9 * ea;
        const double gb = limited && limit <= eb / 10.0 ? limit : eb / 10.0;
        const double ta = bs3_curve_length_param(in_a.get(), ra.low(), ga);
        const double tb = bs3_curve_length_param(in_b.get(), ub, gb);
        cut_a = bs3_curve_position(ta, in_a.get());
        cut_b = bs3_curve_position(tb, in_b.get());
        // Coinciding cut points leave no room for a bridge; cut stays false and the join fails
        // with both inputs freed.
        if ((cut_a - cut_b).len() < QOR::get_resabs()) {
            return;
        }
        // Tangents and cut points have to be read before the splits, which change the curves that
        // ta and tb refer to.
        const QOR::vector tangent_a = bs3_curve_tangent(ta, in_a.get());
        const QOR::vector tangent_b = bs3_curve_tangent(tb, in_b.get());
        const QOR::position ends[2] = {cut_a, cut_b};
        bridge.reset(bs3_curve_interp(2, ends, &tangent_a, &tangent_b, 0.0));
        bs3_curve_split(in_a.get(), ta, true);
        bs3_curve_split(in_b.get(), tb, false);
        cut = true;
    });
    if (built != 1 || !cut) {
        return 0;
    }
    bs3_curve_owner head;
    // The pieces are connected in running order, each step consuming its inputs, so a failure in
    // either leaves nothing behind to free.
    if (zm_bs3_connect_curves(in_a, bridge, head, cut_a) != 1) {
        return 0;
    }
    return zm_bs3_connect_curves(head, in_b, out, cut_b);
}

// Projects the curve onto the xy plane by dropping z from its control points. The knots and
// weights carry over unchanged, so the result traces the exact projection at the same parameters.
// It is empty for a null input or a kernel error.
bs2_curve_owner zm_bs3_to_bs2_curve(const bs3_curve_def* bs) {
    bs2_curve_owner result;
    if (bs == nullptr) {
        return result;
    }
    trapped_call([&] {
        const bs3_curve_array form = bs3_curve_to_array(bs);
        qstd::qor_vector<QOR::par_pos> points;
        for (const QOR::position& c : form.ctrlpts) {
            points.emplace_back(c.x(), c.y());
        }
        result.reset(bs2_curve_from_ctrlpts(
            form.degree, form.rational, 0, 0, static_cast<int>(points.size()), points.data(),
            form.weights.empty() ? nullptr : form.weights.data(), QOR::get_resabs(),
            static_cast<int>(form.knots.size()), form.knots.data(), QOR::get_resnor()));
    });
    return result;
}
