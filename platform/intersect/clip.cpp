/*
 * Finds the parameter intervals over which a curve lies inside a box. Straights are cut slab by
 * slab, ellipses at their solved crossings with the planes of the box's faces, and other curves at
 * crossings found by sampling and bisection. The last two only propose cuts; a test at the middle
 * of each stretch between cuts decides what is kept. Pieces that meet at the seam of a
 * whole-period range are joined last.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/periods.hpp"
#include "platform/intersect/internal/clip_impl.hpp"
#include "platform/intersect/intersect_errors.hpp"

namespace intersect_internal {

namespace {

using interval_list = qstd::qor_vector<QOR::interval>;

// Sub-intervals between consecutive cuts, kept where their middle lies in
// the box, with neighbours merged.
interval_list keep_inside(const curve& c, const QOR::interval& range, qstd::qor_vector<double> cuts,
                          const QOR::box& region) {
    // With the range's own ends as cuts, a curve without crossings still gives one stretch to
    // test.
    cuts.push_back(range.low());
    cuts.push_back(range.high());
    std::sort(cuts.begin(), cuts.end());
    interval_list kept;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double a = std::max(cuts[i], range.low());
        const double b = std::min(cuts[i + 1], range.high());
        // Repeated cuts give stretches of no length, which are dropped here. The middle stands for
        // the whole stretch, so the cuts must hold the crossings.
        if (!(b > a) || !region.contains(c.eval_position(0.5 * (a + b)))) {
            continue;
        }
        // Where the curve only touches a face from within, both sides of the cut are inside and
        // become one piece again.
        if (!kept.empty() && kept.back().high() >= a) {
            kept.back() = QOR::interval(kept.back().low(), b);
        } else {
            kept.emplace_back(a, b);
        }
    }
    return kept;
}

interval_list clip_straight(const straight& line, const QOR::interval& range,
                            const QOR::box& region) {
    // Slabs: the parameter interval inside each pair of faces of the box.
    QOR::interval inside = range;
    const double scale = line.param_scale();
    for (int axis = 0; axis < 3; ++axis) {
        const double p = line.root_point().coordinate(axis);
        const double d = line.direction().component(axis) * scale;
        const QOR::interval& slab = region.range(axis);
        // A line parallel to the slab keeps its coordinate at p, so it is inside for all
        // parameters or for none, and the division below would blow up.
        if (std::abs(d) < 1e-300) {
            if (!slab.contains(p)) {
                return {};
            }
            continue;
        }
        // With p = 1, d = 2 and the slab (3, 7), the ends are 1 and 3. A negative d swaps them,
        // hence the min and max.
        const double t0 = (slab.low() - p) / d;
        const double t1 = (slab.high() - p) / d;
        inside &= QOR::interval(std::min(t0, t1), std::max(t0, t1));
        if (inside.empty()) {
            return {};
        }
    }
    return {inside};
}

// Parameters where a coordinate of the ellipse reaches a face of the box:
// x(t) = c + A cos t + B sin t = bound.
void add_ellipse_cuts(double centre, double a, double b, double bound, const QOR::interval& range,
                      qstd::qor_vector<double>& cuts) {
    // The sum equals r cos(t - phase), so the roots lie half to either side of phase. With a = 3,
    // b = 4, centre 0 and bound 2.5, r is 5, phase 0.927 and half 1.047, giving 1.974 and -0.120.
    const double r = std::hypot(a, b);
    if (r <= 0.0 || std::abs(bound - centre) > r) {
        return;
    }
    const double phase = std::atan2(b, a);
    const double half = std::acos(std::clamp((bound - centre) / r, -1.0, 1.0));
    const double period = 2.0 * std::numbers::pi;
    for (double root : {phase + half, phase - half}) {
        // Each root repeats every period, so a range that starts anywhere or exceeds one turn
        // still gets its cuts.
        for (double t = first_branch_from(root, range.low(), period); t <= range.high();
             t += period) {
            cuts.push_back(t);
        }
    }
}

interval_list clip_ellipse(const ellipse& e, const QOR::interval& range, const QOR::box& region) {
    qstd::qor_vector<double> cuts;
    const QOR::vector major = e.major_axis();
    const QOR::vector minor = e.minor_axis();
    for (int axis = 0; axis < 3; ++axis) {
        const double centre = e.centre().coordinate(axis);
        for (double bound : {region.range(axis).low(), region.range(axis).high()}) {
            add_ellipse_cuts(centre, major.component(axis), minor.component(axis), bound, range,
                             cuts);
        }
    }
    return keep_inside(e, range, std::move(cuts), region);
}

// The two parameters may come in either order. The answer is the inside end of the bracket after
// 48 halvings, so the cut falls on the box's side of the crossing.
double bisect_transition(const curve& c, double inside, double outside, const QOR::box& region) {
    for (int i = 0; i < 48; ++i) {
        const double mid = 0.5 * (inside + outside);
        (region.contains(c.eval_position(mid)) ? inside : outside) = mid;
    }
    return inside;
}

int sample_count(const curve& c) {
    int n = 64;
    if (c.type() == curve_type::intcurve) {
        int discs = 0;
        static_cast<const intcurve&>(c).discontinuities(discs, 1);
        // More breaks mean finer steps: 3 reported discontinuities give 64 + 12 = 76.
        n += 4 * discs;
    }
    return n;
}

interval_list clip_sampled(const curve& c, const QOR::interval& range, const QOR::box& region) {
    const int n = sample_count(c);
    qstd::qor_vector<double> cuts;
    double previous_t = range.low();
    bool previous_in = region.contains(c.eval_position(previous_t));
    for (int i = 1; i <= n; ++i) {
        const double t = range.interpolate(static_cast<double>(i) / n);
        const bool in = region.contains(c.eval_position(t));
        if (in != previous_in) {
            cuts.push_back(previous_in ? bisect_transition(c, previous_t, t, region)
                                       : bisect_transition(c, t, previous_t, region));
        }
        previous_t = t;
        previous_in = in;
    }
    return keep_inside(c, range, std::move(cuts), region);
}

// On a periodic curve clipped over one whole period, the pieces at both ends
// of the range are one piece across the seam.
void join_across_seam(const curve& c, const QOR::interval& range, interval_list& kept) {
    const double period = c.param_period();
    if (!c.periodic() || kept.size() < 2 || range.length() < period - QOR::get_resmch() ||
        kept.front().low() > range.low() || kept.back().high() < range.high()) {
        return;
    }
    // With period 10, the pieces (0, 2) and (8, 10) become (8, 12), which runs past the end of the
    // range.
    kept.back() = QOR::interval(kept.back().low(), kept.front().high() + period);
    kept.erase(kept.begin());
}

}  // namespace

bool is_clipping_box(const QOR::box& region) {
    return !region.empty();
}

interval_list clip_to_box(const curve& c, const QOR::interval& range, const QOR::box& region,
                          double tol) {
    if (range.empty()) {
        return {};
    }
    if (!is_clipping_box(region)) {
        if (!range.bounded()) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "clip_to_box",
                            "an unbounded curve needs a box");
        }
        return {range};
    }
    // The margin keeps a curve that runs along a face of the box from being lost to rounding.
    const QOR::box grown = region.widened(tol);
    if (c.type() == curve_type::straight) {
        return clip_straight(static_cast<const straight&>(c), range, grown);
    }
    // Sampling and stepping through ellipse roots need finite ends; straights have returned by now
    // and may be unbounded.
    if (!range.bounded()) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "clip_to_box", "an unbounded range");
    }
    interval_list kept = c.type() == curve_type::ellipse
                             ? clip_ellipse(static_cast<const ellipse&>(c), range, grown)
                             : clip_sampled(c, range, grown);
    join_across_seam(c, range, kept);
    return kept;
}

}  // namespace intersect_internal
