/*
 * Reduces a set of curves or splines to fewer, longer ones. Lines and ellipses on the same carrier
 * have their ranges rewritten in the parameters of the first curve of the group, united, and given
 * back as limited copies of that curve. Splines are instead joined two at a time where their ends
 * meet, until no pair can be joined. Both entry points take over the curves passed to them.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/base/tolerances.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/periods.hpp"
#include "platform/intersect/internal/carriers_impl.hpp"

namespace intersect_internal {

namespace {

constexpr double direction_tol = 1e-9;

bool same_line(const straight& a, const straight& b) {
    // The cross product also vanishes for opposite directions, so lines running against each other
    // pass here; range_on turns their ranges round.
    if (QOR::cross(a.direction(), b.direction()).len() > direction_tol) {
        return false;
    }
    return QOR::distance(b.root_point(), a.point_perp(b.root_point())) <= QOR::get_resabs();
}

bool same_ellipse(const ellipse& a, const ellipse& b) {
    const double resabs = QOR::get_resabs();
    if (QOR::distance(a.centre(), b.centre()) > resabs ||
        QOR::cross(a.normal(), b.normal()).len() > direction_tol ||
        std::abs(a.major_radius() - b.major_radius()) > resabs ||
        std::abs(a.minor_radius() - b.minor_radius()) > resabs) {
        return false;
    }
    // Circles share every axis; an ellipse must also share its major axis.
    return a.is_circle() ||
           QOR::cross(a.major_axis(), b.major_axis()).len() <= direction_tol * a.major_radius();
}

bool same_carrier(const curve& a, const curve& b) {
    if (a.type() != b.type()) {
        return false;
    }
    if (a.type() == curve_type::straight) {
        return same_line(static_cast<const straight&>(a), static_cast<const straight&>(b));
    }
    if (a.type() == curve_type::ellipse) {
        return same_ellipse(static_cast<const ellipse&>(a), static_cast<const ellipse&>(b));
    }
    // Other kinds of curve never match, so join_on_carriers hands them back as they came.
    return false;
}

// b's range in a's parameters, running upwards.
QOR::interval range_on(const curve& a, const curve& b) {
    const QOR::interval rb = b.param_range();
    if (!rb.bounded()) {
        return QOR::interval::infinite();
    }
    double lo = a.param(b.eval_position(rb.low()));
    double hi = a.param(b.eval_position(rb.high()));
    // Both tangents are taken at b's low end. When they oppose, that end is the upper one in a's
    // parameters, so the two must change places.
    const bool reversed = QOR::dot(a.eval_direction(lo), b.eval_direction(rb.low())) < 0.0;
    if (reversed) {
        std::swap(lo, hi);
    }
    if (a.periodic()) {
        const double period = a.param_period();
        // A span across the seam projects to a high end below its low end: with period 6.28, 6.0
        // and 0.5 become 6.0 and 6.78.
        while (hi < lo) {
            hi += period;
        }
        // A full turn starts and ends at one point, so both ends can project to the same
        // parameter; without this the whole curve would shrink to nothing.
        if (rb.length() >= period - QOR::get_resmch()) {
            hi = lo + period;
        }
    }
    return {lo, hi};
}

// Arcs of one periodic curve, united; each as (start, end) with the start
// in [0, period).
qstd::qor_vector<QOR::interval> united_arcs(qstd::qor_vector<QOR::interval> arcs, double period) {
    for (QOR::interval& arc : arcs) {
        // The whole arc moves by one amount, so its length stays and its end may pass the period:
        // with period 10, (-1, 2) becomes (9, 12).
        arc = arc.shifted(first_branch_from(arc.low(), 0.0, period) - arc.low());
    }
    std::sort(arcs.begin(), arcs.end(),
              [](const QOR::interval& x, const QOR::interval& y) { return x.low() < y.low(); });
    const double slack = 10.0 * QOR::get_resmch();
    qstd::qor_vector<QOR::interval> out;
    for (const QOR::interval& arc : arcs) {
        if (!out.empty() && arc.low() <= out.back().high() + slack) {
            out.back() = QOR::interval(out.back().low(), std::max(out.back().high(), arc.high()));
        } else {
            out.push_back(arc);
        }
    }
    // The last arc may run on across the seam into the first.
    if (out.size() > 1 && out.back().high() + slack >= out.front().low() + period) {
        // With period 10, (1, 3) and (8, 11.5) become (8, 13), since 11.5 reaches 1 + 10.
        out.front() = QOR::interval(out.back().low(),
                                    std::max(out.front().high() + period, out.back().high()));
        out.pop_back();
    }
    for (QOR::interval& arc : out) {
        if (arc.length() >= period - slack) {
            arc = QOR::interval(0.0, period);
        }
    }
    return out;
}

qstd::qor_vector<QOR::interval> united_ranges(qstd::qor_vector<QOR::interval> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const QOR::interval& x, const QOR::interval& y) { return x.low() < y.low(); });
    qstd::qor_vector<QOR::interval> out;
    for (const QOR::interval& r : ranges) {
        if (!out.empty() && r.low() <= out.back().high() + 10.0 * QOR::get_resmch()) {
            // The larger end is kept because a later range can lie inside an earlier one: (0, 10)
            // followed by (2, 3) stays (0, 10).
            out.back() = QOR::interval(out.back().low(), std::max(out.back().high(), r.high()));
        } else {
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace

curve_owners join_on_carriers(curve_owners curves) {
    curve_owners out;
    qstd::qor_vector<bool> taken(curves.size(), false);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        if (taken[i]) {
            continue;
        }
        curve& first = *curves[i];
        qstd::qor_vector<QOR::interval> ranges{first.param_range()};
        for (std::size_t j = i + 1; j < curves.size(); ++j) {
            // Candidates are compared with the first curve of the group, and a taken one is
            // skipped from then on, so its range is used once.
            if (!taken[j] && same_carrier(first, *curves[j])) {
                ranges.push_back(range_on(first, *curves[j]));
                taken[j] = true;
            }
        }
        if (ranges.size() == 1) {
            out.push_back(std::move(curves[i]));
            continue;
        }
        const auto parts =
            first.periodic() ? united_arcs(ranges, first.param_period()) : united_ranges(ranges);
        for (const QOR::interval& part : parts) {
            // Each piece copies the first curve, so the group takes on that curve's direction and
            // parametrisation.
            curve_owner piece(first.make_copy());
            if (part.infinite_both()) {
                piece->unsubset();
            } else {
                piece->limit(part);
            }
            out.push_back(std::move(piece));
        }
    }
    return out;
}

namespace {

// a joined with b when an end of one meets an end of the other; null when
// no ends meet. Neither is changed.
bs3_curve joined(const bs3_curve_def* a, const bs3_curve_def* b) {
    const double tol = QOR::get_resabs();
    const auto meet = [tol](const QOR::position& p, const QOR::position& q) {
        return QOR::distance(p, q) <= tol;
    };
    if (bs3_curve_closed(a) || bs3_curve_closed(b)) {
        return nullptr;
    }
    if (meet(bs3_curve_end(a), bs3_curve_start(b))) {
        return bs3_curve_connect(a, b, false);
    }
    if (meet(bs3_curve_end(b), bs3_curve_start(a))) {
        return bs3_curve_connect(b, a, false);
    }
    const bool ends = meet(bs3_curve_end(a), bs3_curve_end(b));
    if (!ends && !meet(bs3_curve_start(a), bs3_curve_start(b))) {
        return nullptr;
    }
    // Two ends or two starts meet, so one spline must be turned. Turning a copy of b leaves the
    // joint running in a's direction, as in the cases above.
    bs3_curve_owner turned(bs3_curve_copy(b));
    bs3_curve_reverse(turned.get());
    return ends ? bs3_curve_connect(a, turned.get(), false)
                : bs3_curve_connect(turned.get(), a, false);
}

}  // namespace

// Each join changes the ends and the indices, so the search starts afresh after it. Every join
// removes one spline, so the loop finishes.
qstd::qor_vector<bs3_curve_owner> join_spline_ends(qstd::qor_vector<bs3_curve_owner> splines) {
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < splines.size() && !changed; ++i) {
            for (std::size_t j = i + 1; j < splines.size() && !changed; ++j) {
                if (bs3_curve joint = joined(splines[i].get(), splines[j].get())) {
                    splines[i].reset(joint);
                    splines.erase(splines.begin() + static_cast<std::ptrdiff_t>(j));
                    changed = true;
                }
            }
        }
    }
    return splines;
}

}  // namespace intersect_internal
