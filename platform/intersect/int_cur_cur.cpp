/*
 * Finds the points where two curves meet inside a box and returns them as a linked list ordered
 * along the first curve. Both curves are first cut to the box. Line pairs, circle pairs and a line
 * with an ellipse are then solved in closed form on the uncut curves, while other pairs are
 * sampled into polylines whose close segments seed the engine's local search. Piece ends that lie
 * on the other curve are added to either answer. Settling hits into the pieces must come before
 * sorting and merging, because it can move a parameter by whole periods.
 */
#include <Extrema_LocateExtCC.hxx>
#include <Extrema_POnCurv.hxx>
#include <GeomAdaptor_Curve.hxx>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/periods.hpp"
#include "platform/intersect/internal/analytic_impl.hpp"
#include "platform/intersect/internal/clip_impl.hpp"
#include "platform/intersect/internal/engine_geometry_impl.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/intersect/internal/options_impl.hpp"
#include "platform/intersect/internal/result_lists_impl.hpp"
#include "platform/intersect/internal/segments_impl.hpp"
#include "platform/intersect/intersections.hpp"

using intersect_internal::clip_to_box;

namespace {

using piece_list = qstd::qor_vector<QOR::interval>;

// One meeting, with t1 on the first curve and t2 on the second, both in the curves' own parameters
// and not the engine's. The point is the middle between the two spots found on the curves, so it
// need not lie exactly on either.
struct hit {
    QOR::position point;
    double t1;
    double t2;
};
using hit_list = qstd::qor_vector<hit>;

// -------- parameters of the engine images --------

// The engine's line runs at unit speed and a reversed intcurve's spline
// runs backwards; ellipses share their parametrisation.
double engine_param(const curve& c, double t) {
    // With a param_scale of 2, a line's t = 3 becomes 6, the length travelled from the root at
    // unit speed.
    switch (c.type()) {
        case curve_type::straight:
            return t * static_cast<const straight&>(c).param_scale();
        case curve_type::intcurve:
            return static_cast<const intcurve&>(c).reversed() ? -t : t;
        default:
            return t;
    }
}

// The inverse of engine_param, so the two must change together: engine_hits passes its start
// values through one and reads its results through the other. With a param_scale of 2, s = 6 comes
// back as t = 3.
double value_param(const curve& c, double s) {
    switch (c.type()) {
        case curve_type::straight:
            return s / static_cast<const straight&>(c).param_scale();
        case curve_type::intcurve:
            return static_cast<const intcurve&>(c).reversed() ? -s : s;
        default:
            return s;
    }
}

// Whether t lies in one of the pieces; on a periodic curve t is moved by
// whole periods into the piece that holds it.
bool settle_in_pieces(const curve& c, const piece_list& pieces, double& t) {
    // The slack lets a parameter that rounding has put just before a piece still count as inside
    // it. Without it in the base of the shift as well, such a value on a periodic curve would be
    // moved a whole period on and miss the piece.
    const double slack = QOR::get_resmch();
    const double period = c.param_period();
    for (const QOR::interval& p : pieces) {
        const double moved = first_branch_from(t, p.low() - slack, period);
        if (p.contains(moved, slack)) {
            t = moved;
            return true;
        }
    }
    // On this path t is unchanged, since it is written only when a piece accepts it.
    return false;
}

// -------- closed forms --------

// Lines cross where their common perpendicular has length 0.
std::optional<hit_list> straight_straight(const straight& l1, const straight& l2, double tol) {
    // The formulas for s and u take unit directions, so both are lengths along the lines and are
    // divided by param_scale only in the returned hit. For a line from the origin along x and one
    // from (3, -2, 0) along y, w is (-3, 2, 0), b is 0, d is -3 and e is 2. That gives s = 3 and u
    // = 2, both at (3, 0, 0).
    const QOR::vector d1 = l1.direction();
    const QOR::vector d2 = l2.direction();
    const QOR::vector w = l1.root_point() - l2.root_point();
    const double b = QOR::dot(d1, d2);
    const double den = 1.0 - b * b;
    // den is the squared sine of the angle between the lines, so parallel lines leave here before
    // the division. Where two such lines overlap, the hits come from add_end_hits.
    if (den < QOR::get_resnor()) {
        return hit_list{};
    }
    const double d = QOR::dot(d1, w);
    const double e = QOR::dot(d2, w);
    const double s = (b * e - d) / den;
    const double u = (e - b * d) / den;
    const QOR::position p1 = l1.root_point() + d1 * s;
    const QOR::position p2 = l2.root_point() + d2 * u;
    if (QOR::distance(p1, p2) > tol) {
        return hit_list{};
    }
    return hit_list{{QOR::midpoint(p1, p2), s / l1.param_scale(), u / l2.param_scale()}};
}

// Here s is a length along the line, which becomes a line parameter only in the result. The
// ellipse's parameter is that of the foot of the point, so a hit is produced even when the line
// misses, and callers that are not sure of a meeting must test the gap.
hit make_hit(const straight& l, const ellipse& e, double s) {
    const QOR::position p = l.root_point() + l.direction() * s;
    double t2 = 0.0;
    QOR::position foot;
    e.point_perp(p, &foot, nullptr, nullptr, nullptr, &t2);
    return {QOR::midpoint(p, foot), s / l.param_scale(), t2};
}

// A line and an ellipse: where the line pierces the ellipse's plane, or the
// roots of the ellipse's equation along a line in that plane.
std::optional<hit_list> straight_ellipse(const straight& l, const ellipse& e, double tol) {
    const QOR::vector n = e.normal();
    const QOR::vector rel = l.root_point() - e.centre();
    const double dn = QOR::dot(l.direction(), n);
    const double hn = QOR::dot(rel, n);
    // Measures the gap between the two curves at the hit's own parameters, since the midpoint
    // stored in the hit would show only half of it.
    auto on_ellipse = [&](const hit& h) {
        return QOR::distance(e.eval_position(h.t2),
                             l.root_point() + l.direction() * (h.t1 * l.param_scale())) <= tol;
    };
    // The line leaves the ellipse's plane, so it can meet it in one point only. The signed height
    // hn + s * dn is 0 there: with hn = 4 and dn = -0.5, s is 8.
    if (std::abs(dn) > QOR::get_resnor()) {
        const hit h = make_hit(l, e, -hn / dn);
        return on_ellipse(h) ? hit_list{h} : hit_list{};
    }
    // From here the line runs parallel to the plane, and a height above the tolerance rules out a
    // meeting.
    if (std::abs(hn) > tol) {
        return hit_list{};
    }
    const QOR::unit_vector x = QOR::normalise(e.major_axis());
    const QOR::vector y = QOR::cross(n, x);
    const double a2 = e.major_radius() * e.major_radius();
    const double b2 = e.minor_radius() * e.minor_radius();
    const double px = QOR::dot(rel, x);
    const double py = QOR::dot(rel, y);
    const double dx = QOR::dot(l.direction(), x);
    const double dy = QOR::dot(l.direction(), y);
    // Coefficients of the ellipse's equation in s, with the line written in the axes x and y about
    // the centre. For radii 2 and 1 and a line along the major axis through the centre, qa is
    // 0.25, qb is 0 and qc is -1. Then disc is 1, mid is 0 and half is 2, so the hits are at s =
    // -2 and s = 2.
    const double qa = dx * dx / a2 + dy * dy / b2;
    const double qb = 2.0 * (px * dx / a2 + py * dy / b2);
    const double qc = px * px / a2 + py * py / b2 - 1.0;
    const double disc = qb * qb - 4.0 * qa * qc;
    const double mid = -qb / (2.0 * qa);
    // A negative discriminant is treated like a zero one. A line that misses the ellipse by less
    // than the tolerance has no real roots, but it still gets its chance as a tangent at mid,
    // where on_ellipse decides.
    const double half = disc > 0.0 ? std::sqrt(disc) / (2.0 * qa) : 0.0;
    if (half <= tol) {
        // A tangent line touches at the middle of its chord.
        const hit h = make_hit(l, e, mid);
        return on_ellipse(h) ? hit_list{h} : hit_list{};
    }
    return hit_list{make_hit(l, e, mid - half), make_hit(l, e, mid + half)};
}

// Circles in one plane meet on their common chord; circles in two planes
// where the line of the planes crosses both.
hit_list circle_circle(const ellipse& e1, const ellipse& e2, double tol) {
    const QOR::unit_vector& n1 = e1.normal();
    const QOR::vector across = QOR::cross(n1, e2.normal());
    const QOR::vector between = e2.centre() - e1.centre();
    hit_list hits;
    // Projects a proposed point onto both circles and keeps it only when the two feet agree within
    // the tolerance. Both branches below can therefore propose points without proving that they
    // lie on the second circle.
    auto add = [&](const QOR::position& p) {
        double t1 = 0.0;
        double t2 = 0.0;
        QOR::position f1;
        QOR::position f2;
        e1.point_perp(p, &f1, nullptr, nullptr, nullptr, &t1);
        e2.point_perp(p, &f2, nullptr, nullptr, nullptr, &t2);
        if (QOR::distance(f1, f2) <= tol) {
            hits.push_back({QOR::midpoint(f1, f2), t1, t2});
        }
    };
    // The normals are parallel or opposite, so the planes either coincide within the tolerance or
    // never meet.
    if (across.len() < QOR::get_resnor()) {
        if (std::abs(QOR::dot(between, n1)) > tol) {
            return hits;
        }
        // Any small offset along the normal is removed, so that the distance handed to
        // chord_of_circles is measured within the plane.
        const QOR::vector in_plane = between - n1 * QOR::dot(between, n1);
        double a = 0.0;
        double h = 0.0;
        if (!intersect_internal::chord_of_circles(e1.major_radius(), e2.major_radius(),
                                                  in_plane.len(), tol, a, h)) {
            return hits;
        }
        // The chord crosses the line of centres at distance a from the first centre and reaches h
        // to either side. For radii 5 and 5 with centres 8 apart, a is 4 and h is 3.
        const QOR::unit_vector u = QOR::normalise(in_plane);
        const QOR::position mid = e1.centre() + u * a;
        const QOR::vector w = QOR::cross(n1, u) * h;
        add(mid - w);
        // With h within the tolerance both chord ends are the same touching point, which has been
        // added already.
        if (h > tol) {
            add(mid + w);
        }
        return hits;
    }
    // The line of the two planes, then its meetings with the first circle.
    const double h1 = QOR::dot(n1, e1.centre() - QOR::position());
    // The root is the point common to both planes that lies nearest the origin. For the planes z =
    // 3 and x = 5, h1 is 3, h2 is 5, k is 0 and d2 is 1, which gives (5, 0, 3).
    const double h2 = QOR::dot(e2.normal(), e2.centre() - QOR::position());
    const double k = QOR::dot(n1, e2.normal());
    const double d2 = across.len_sq();
    const QOR::position root =
        QOR::position() + (n1 * (h1 - h2 * k) + e2.normal() * (h2 - h1 * k)) / d2;
    const straight common(root, QOR::normalise(across));
    // Only the first circle is intersected with the common line. The add call then rejects the
    // points that are not on the second.
    const hit_list on_first = straight_ellipse(common, e1, tol).value_or(hit_list{});
    for (const hit& h : on_first) {
        add(h.point);
    }
    return hits;
}

// An engaged result is final for the caller even when its list is empty, whereas nullopt sends the
// pair to engine_hits. The answer is for the uncut curves, so hits may lie outside the pieces. Two
// ellipses that are not both circles get nullopt.
std::optional<hit_list> closed_form(const curve& c1, const curve& c2, double tol) {
    if (CUR_is_circle(&c1) && CUR_is_circle(&c2)) {
        return circle_circle(static_cast<const ellipse&>(c1), static_cast<const ellipse&>(c2), tol);
    }
    if (c1.type() == curve_type::straight && c2.type() == curve_type::straight) {
        return straight_straight(static_cast<const straight&>(c1), static_cast<const straight&>(c2),
                                 tol);
    }
    if (c1.type() == curve_type::straight && c2.type() == curve_type::ellipse) {
        return straight_ellipse(static_cast<const straight&>(c1), static_cast<const ellipse&>(c2),
                                tol);
    }
    if (c1.type() == curve_type::ellipse && c2.type() == curve_type::straight) {
        auto swapped = straight_ellipse(static_cast<const straight&>(c2),
                                        static_cast<const ellipse&>(c1), tol);
        // The optional can be read unchecked because straight_ellipse returns a list on each of
        // its paths. Only the parameters need exchanging, as the midpoint is the same from either
        // side.
        for (hit& h : *swapped) {
            std::swap(h.t1, h.t2);
        }
        return swapped;
    }
    return std::nullopt;
}

// -------- the engine road --------

// A hit where an end of one piece lies on the other curve (the engine's
// extrema miss ends that touch).
void add_end_hits(const curve& c1, const piece_list& pieces1, const curve& c2,
                  const piece_list& pieces2, double tol, bool swapped, hit_list& hits) {
    // The ends include those made by cutting to the box. When the curves run along each other, the
    // ends of the shared stretch are found here. Hits already known from the other searches are
    // added again and left for ordered_unique to merge.
    for (const QOR::interval& piece : pieces1) {
        for (double t : {piece.low(), piece.high()}) {
            const QOR::position p = c1.eval_position(t);
            QOR::position foot;
            double t2 = 0.0;
            c2.point_perp(p, &foot, nullptr, nullptr, nullptr, &t2);
            if (QOR::distance(p, foot) <= tol && settle_in_pieces(c2, pieces2, t2)) {
                // When swapped is set, c1 here is the caller's second curve, so the parameters are
                // put back into the caller's order.
                hits.push_back(swapped ? hit{QOR::midpoint(p, foot), t2, t}
                                       : hit{QOR::midpoint(p, foot), t, t2});
            }
        }
    }
}

// Points and params run in parallel: params[i] is the curve parameter of points[i], and segment i
// joins points i and i + 1.
struct polyline {
    qstd::qor_vector<QOR::position> points;
    qstd::qor_vector<double> params;
};

// Cuts the piece into 48 equal parameter steps, plus 8 for each discontinuity reported on an
// intcurve. Three discontinuities give 72 segments and 73 points. Both ends of the piece are
// sampled, and there are at least 49 points, which runs_of relies on when it subtracts one from
// the size.
polyline sampled(const curve& c, const QOR::interval& piece) {
    int n = 48;
    if (c.type() == curve_type::intcurve) {
        int discs = 0;
        static_cast<const intcurve&>(c).discontinuities(discs, 1);
        n += 8 * discs;
    }
    polyline out;
    for (int i = 0; i <= n; ++i) {
        const double t = piece.interpolate(static_cast<double>(i) / n);
        out.points.push_back(c.eval_position(t));
        out.params.push_back(t);
    }
    return out;
}

// A possible meeting that serves as a start value for the local search; t1 and t2 are interpolated
// along the segments, so they only approximate the curve parameters.
struct candidate {
    double distance;
    double t1;
    double t2;
    QOR::position near;  // the closest point on the first polyline
    double reach;        // the size of the two segments
};

// Runs of segments with their box and longest segment, so that far apart
// runs are passed over without looking at their segments.
struct segment_run {
    std::size_t first;
    std::size_t end;
    QOR::box bound;
    double longest = 0.0;
};

// The 48 segments of a plain piece make 6 runs, so a pair of such pieces costs 36 box tests before
// any of its 2304 segment pairs is looked at.
constexpr std::size_t run_length = 8;

qstd::qor_vector<segment_run> runs_of(const polyline& line) {
    qstd::qor_vector<segment_run> runs;
    // Runs hold segment indices, so neighbouring runs share a point but no segment, and the last
    // point never starts a segment.
    const std::size_t segments = line.points.size() - 1;
    for (std::size_t first = 0; first < segments; first += run_length) {
        segment_run run{first, std::min(first + run_length, segments), {}, 0.0};
        for (std::size_t i = run.first; i < run.end; ++i) {
            run.bound |= QOR::box(line.points[i], line.points[i + 1]);
            run.longest = std::max(run.longest, QOR::distance(line.points[i], line.points[i + 1]));
        }
        runs.push_back(run);
    }
    return runs;
}

// Pairs of polyline segments close enough to hide a meeting between their
// curves: their distance is within the tolerance plus a share of their
// lengths, which bounds how far a curve strays from its chord.
void add_candidates(const polyline& a, const polyline& b, double tol,
                    qstd::qor_vector<candidate>& out) {
    const auto runs_a = runs_of(a);
    const auto runs_b = runs_of(b);
    for (const segment_run& ra : runs_a) {
        intersect_poll_interrupt();
        for (const segment_run& rb : runs_b) {
            // The margin uses the longest segment of each run, so it is at least as wide as the
            // margin applied below to any pair in the two runs. A change to one factor of 0.25 has
            // to be made to the other too, or runs could be skipped that hold valid candidates.
            if (!ra.bound.overlaps(rb.bound, tol + 0.25 * (ra.longest + rb.longest))) {
                continue;
            }
            for (std::size_t i = ra.first; i < ra.end; ++i) {
                const double len_a = QOR::distance(a.points[i], a.points[i + 1]);
                for (std::size_t j = rb.first; j < rb.end; ++j) {
                    const double len_b = QOR::distance(b.points[j], b.points[j + 1]);
                    double s = 0.0;
                    double t = 0.0;
                    const double d = intersect_internal::segment_closest(
                        a.points[i], a.points[i + 1], b.points[j], b.points[j + 1], s, t);
                    // Segments of lengths 0.4 and 0.6 qualify up to a distance of 0.25 plus the
                    // tolerance.
                    if (d <= tol + 0.25 * (len_a + len_b)) {
                        out.push_back({d, a.params[i] + s * (a.params[i + 1] - a.params[i]),
                                       b.params[j] + t * (b.params[j + 1] - b.params[j]),
                                       a.points[i] + (a.points[i + 1] - a.points[i]) * s,
                                       len_a + len_b});
                    }
                }
            }
        }
    }
}

// Candidates refined by the engine's local search between the two curves;
// at most this many of the closest are refined.
constexpr std::size_t max_refinements = 256;

// Parameters in the result belong to the whole curves. The search is started from within the
// pieces but is given no piece limits, so it may settle outside them, and int_cur_cur has to
// filter the hits afterwards.
hit_list engine_hits(const curve& c1, const piece_list& pieces1, const curve& c2,
                     const piece_list& pieces2, double tol) {
    qstd::qor_vector<candidate> candidates;
    for (const QOR::interval& p1 : pieces1) {
        const polyline a = sampled(c1, p1);
        for (const QOR::interval& p2 : pieces2) {
            add_candidates(a, sampled(c2, p2), tol, candidates);
        }
    }
    // The closest pairs come first, so they survive the cut to max_refinements and get refined
    // before their neighbours. The stable sort keeps equally distant pairs in sampling order,
    // which makes the result repeatable.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const candidate& x, const candidate& y) { return x.distance < y.distance; });
    if (candidates.size() > max_refinements) {
        candidates.resize(max_refinements);
    }
    hit_list hits;
    const Handle(Geom_Curve) e1 = intersect_internal::engine_curve_of(c1);
    const Handle(Geom_Curve) e2 = intersect_internal::engine_curve_of(c2);
    intersect_guarded("int_cur_cur", [&] {
        GeomAdaptor_Curve a1(e1);
        GeomAdaptor_Curve a2(e2);
        for (const candidate& k : candidates) {
            // Neighbouring segment pairs of a meeting already found lead
            // back to it.
            const bool known = std::any_of(hits.begin(), hits.end(), [&](const hit& h) {
                // With segments of 0.4 and 0.6 the reach is 1, so a candidate within 1 of a hit
                // already found is not searched again.
                return QOR::distance(h.point, k.near) <= k.reach;
            });
            if (known) {
                continue;
            }
            Extrema_LocateExtCC local(a1, a2, engine_param(c1, k.t1), engine_param(c2, k.t2));
            // The local search finds a nearest approach, not necessarily a meeting, so its
            // distance still has to pass the tolerance. The engine gives that distance squared.
            if (!local.IsDone() || std::sqrt(local.SquareDistance()) > tol) {
                continue;
            }
            Extrema_POnCurv q1;
            Extrema_POnCurv q2;
            local.Point(q1, q2);
            const gp_XYZ m = (q1.Value().XYZ() + q2.Value().XYZ()) * 0.5;
            hits.push_back({QOR::position(m.X(), m.Y(), m.Z()), value_param(c1, q1.Parameter()),
                            value_param(c2, q2.Parameter())});
        }
    });
    return hits;
}

// -------- assembly --------

double gap_at(const curve& c1, const curve& c2, const hit& h) {
    return QOR::distance(c1.eval_position(h.t1), c2.eval_position(h.t2));
}

// Two hits are one contact when they are closer than tol, or when they lie
// on one short stretch where the first curve stays within tol of the second
// (a tangent contact, where the searches settle at different points of one
// touching stretch). Farther apart they are the ends of an overlap.
constexpr double contact_stretch = 1e4;

bool one_contact(const curve& c1, const curve& c2, const hit& a, const hit& b, double tol) {
    const double apart = QOR::distance(a.point, b.point);
    if (apart <= tol) {
        return true;
    }
    if (apart > contact_stretch * tol) {
        return false;
    }
    const QOR::position mid = c1.eval_position(0.5 * (a.t1 + b.t1));
    double guess = 0.5 * (a.t2 + b.t2);
    QOR::position foot;
    c2.point_perp(mid, &foot, nullptr, nullptr, &guess, nullptr);
    return QOR::distance(mid, foot) <= tol;
}

// Sorted along the first curve, one hit per contact: the one where the
// curves come closest.
hit_list ordered_unique(const curve& c1, const curve& c2, hit_list hits, double tol) {
    // Each hit is compared only with the last one kept, so hits of one contact must be neighbours,
    // which sorting by t1 provides.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const hit& a, const hit& b) { return a.t1 < b.t1; });
    hit_list out;
    for (const hit& h : hits) {
        if (!out.empty() && one_contact(c1, c2, out.back(), h, tol)) {
            // The comparison is strict, so of two hits with equal gaps the one with the lower t1
            // stays.
            if (gap_at(c1, c2, h) < gap_at(c1, c2, out.back())) {
                out.back() = h;
            }
            continue;
        }
        out.push_back(h);
    }
    return out;
}

// The length of the cross product is the sine of the angle between the two directions, so curves
// that run in opposite directions also count as tangent.
curve_curve_rel relation_at(const curve& c1, const curve& c2, const hit& h) {
    const QOR::vector t1 = c1.eval_direction(h.t1);
    const QOR::vector t2 = c2.eval_direction(h.t2);
    return QOR::cross(t1, t2).len() < 1e5 * QOR::get_resabs() ? curve_curve_rel::tangent
                                                              : curve_curve_rel::crossing;
}

}  // namespace

void sweep_curve_curve_ints(curve_curve_int*& list) {
    intersect_internal::sweep_list(list);
}

int count_curve_curve_ints(const curve_curve_int* list) {
    return intersect_internal::count_list(list);
}

// Returns null when the curves have no meeting in the region. The nodes are allocated here and
// passed to the caller, who can release the list through sweep_curve_curve_ints.
curve_curve_int* int_cur_cur(const curve& c1, const curve& c2, const QOR::box& region,
                             const intersect_options& options) {
    const double tol = intersect_internal::resolved_tolerance(options);
    const piece_list pieces1 = clip_to_box(c1, c1.param_range(), region, tol);
    const piece_list pieces2 = clip_to_box(c2, c2.param_range(), region, tol);
    if (pieces1.empty() || pieces2.empty()) {
        return nullptr;
    }
    hit_list candidates;
    if (auto exact = closed_form(c1, c2, tol)) {
        candidates = std::move(*exact);
    } else {
        candidates = engine_hits(c1, pieces1, c2, pieces2, tol);
    }
    // The second call exchanges the curves to test the ends of the other one. Both run before the
    // filter below, so end hits pass the same tests as the rest.
    add_end_hits(c1, pieces1, c2, pieces2, tol, false, candidates);
    add_end_hits(c2, pieces2, c1, pieces1, tol, true, candidates);
    hit_list kept;
    const QOR::box grown = region.widened(tol);
    for (hit& h : candidates) {
        // Closed forms and the engine work on whole curves, so hits outside the cut pieces are
        // dropped here. The call also rewrites h.t1 and h.t2 to the branch of the piece, and the
        // sort by t1 depends on that.
        if (!settle_in_pieces(c1, pieces1, h.t1) || !settle_in_pieces(c2, pieces2, h.t2)) {
            continue;
        }
        if (intersect_internal::is_clipping_box(region) && !grown.contains(h.point)) {
            continue;
        }
        kept.push_back(h);
    }
    curve_curve_int* head = nullptr;
    // Holds the address of the link to fill next, so nodes are appended in the order of t1 without
    // a special case for the first.
    curve_curve_int** tail = &head;
    for (const hit& h : ordered_unique(c1, c2, std::move(kept), tol)) {
        auto* node = QOR_NEW curve_curve_int;
        node->int_point = h.point;
        node->param1 = h.t1;
        node->param2 = h.t2;
        node->relation = relation_at(c1, c2, h);
        *tail = node;
        tail = &node->next;
    }
    return head;
}
