/*
 * Checks the functions that join two B-spline curves meeting at or near a point P into one, and
 * those that extend a curve to a point or flatten it to the parameter plane. Small builders make
 * curves with known ends and headings, and the tests hand them over in owners that a successful
 * call leaves empty. What a later check needs from an input is therefore copied or noted before
 * the call. Results are judged mainly by geometry: samples of the inputs are projected onto the
 * result, and its ends are compared. A zero answer alone does not tell who holds the inputs: a
 * rejected P leaves them with the caller, a failed fit uses them up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "heal/veviruza/stitch/bs3merge.hpp"
#include "platform/base/interval.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"

namespace {

using QOR::position;

// Builds a non-rational open spline. The knot vector is written out in full, so it needs points +
// degree + 1 entries: 8 points at degree 3 take 12 knots.
bs3_curve_owner spline(int degree, const std::vector<position>& points,
                       const std::vector<double>& knots) {
    return bs3_curve_owner(bs3_curve_from_ctrlpts(
        degree, false, bs3_form::open, static_cast<int>(points.size()), points.data(), nullptr,
        1e-10, static_cast<int>(knots.size()), knots.data()));
}

// Equal end points are allowed and give a curve of zero length, which the point-curve test relies
// on.
bs3_curve_owner segment(const position& from, const position& to) {
    return spline(1, {from, to}, {0, 0, 1, 1});
}

// The quarter circle from (1, 0, 0) to (0, 1, 0) about the origin: a
// rational quadratic whose middle weight differs from its end weights.
bs3_curve_owner quarter_circle() {
    const std::vector<position> points = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // The middle weight is cos 45°, which makes the curve an exact circle: at parameter 0.5 both
    // coordinates are (0.25 + 0.5 * 0.7071) / (0.5 + 0.5 * 0.7071) = 0.7071.
    const double weights[3] = {1.0, std::sqrt(0.5), 1.0};
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    return bs3_curve_owner(bs3_curve_from_ctrlpts(2, true, bs3_form::open, 3, points.data(),
                                                  weights, 1e-10, 6, knots));
}

// Ends at (2, 1, 0) heading along x.
bs3_curve_owner quadratic() {
    return spline(2, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}}, {0, 0, 0, 1, 1, 1});
}

// Starts at `start` heading along `dir`.
bs3_curve_owner cubic_from(const position& start, const QOR::vector& dir) {
    // The second control point fixes the heading, as the derivative at the start is 3 * dir. The
    // last two points are put at z = 0, so the curve is planar only when start and dir are too.
    const position p1 = start + dir;
    return spline(3, {start, p1, {p1.x() + 1, p1.y() - 1, 0}, {p1.x() + 2, p1.y() - 1, 0}},
                  {0, 0, 0, 0, 1, 1, 1, 1});
}

// Ends at (2, 1, 0) heading along x, in two spans.
bs3_curve_owner two_span_cubic() {
    return spline(3, {{-1, 0, 0}, {0, 0.5, 0}, {0.5, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                  {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
}

bool near(const position& a, const position& b, double tol) {
    return (a - b).len() <= tol;
}

// Picks the end farther from p, which is the one that must survive a join at p; a tie gives the
// end point.
position far_end(const bs3_curve_def* bs, const position& p) {
    const position s = bs3_curve_start(bs);
    const position e = bs3_curve_end(bs);
    return (s - p).len() > (e - p).len() ? s : e;
}

// Every sample of the curve lies within tol of the joined spline.
void expect_covers(const bs3_curve_def* joined, const bs3_curve_def* part, double tol) {
    // The check runs one way only: it shows that the part is followed, not that the joined curve
    // has nothing beyond it. The 21 samples include both ends of the range.
    const QOR::interval r = bs3_curve_range(part);
    for (int i = 0; i <= 20; ++i) {
        const position q = bs3_curve_position(r.interpolate(i / 20.0), part);
        position foot;
        bs3_curve_perp(q, joined, &foot);
        EXPECT_LE((foot - q).len(), tol) << "sample " << i;
    }
}

TEST(Bs3Join, JoinsAsATable) {
    // The rows hold factories rather than curves because a join empties the owners passed to it.
    const auto smooth_after = [] { return cubic_from({2, 1, 0}, {1, 0, 0}); };
    // This start lies 0.0004 above the end of quadratic(), and the row puts P halfway, 0.0002 from
    // each, so P need not lie exactly on either curve.
    const auto smooth_past_gap = [] { return cubic_from({2, 1.0004, 0}, {1, 0, 0}); };
    // The arc reaches (0, 1, 0) heading along -x and this line goes on the same way, so only the
    // offset of 0.0004 has to be absorbed. The expected degree is the arc's 2, with the line
    // raised from 1.
    const auto line_past_arc_gap = [] { return segment({0, 1.0004, 0}, {-2, 1.0004, 0}); };
    const auto unit_line = [] { return segment({0, 0, 0}, {1, 0, 0}); };
    const auto line_on = [] { return segment({1, 0, 0}, {3, 0, 0}); };
    const auto line_up = [] { return segment({1, 0, 0}, {1, 2, 0}); };
    // Here the heading turns by 90 degrees across the same small gap, which no fit within the
    // tolerance is expected to bridge.
    const auto kinked_past_gap = [] { return cubic_from({2, 1.0004, 0}, {0, 1, 0}); };
    struct row {
        const char* name;
        std::function<bs3_curve_owner()> first, second;
        position p;
        int joined;          // expected result
        int degree;          // of the joined spline, 0 when not checked
        int control_points;  // of the joined spline, 0 when not checked
    };
    const std::vector<row> rows = {
        {"same degree, touching", two_span_cubic, smooth_after, {2, 1, 0}, 1, 3, 0},
        {"quadratic then cubic", quadratic, smooth_after, {2, 1, 0}, 1, 3, 0},
        {"given in the other order", smooth_after, quadratic, {2, 1, 0}, 1, 3, 0},
        {"a tangent gap at the joint", quadratic, smooth_past_gap, {2, 1.0002, 0}, 1, 3, 0},
        {"a kinked gap fails the fit", quadratic, kinked_past_gap, {2, 1.0002, 0}, 0, 0, 0},
        {"a rational arc, a gap, then a line",
         quarter_circle,
         line_past_arc_gap,
         {0, 1.0002, 0},
         1,
         2,
         0},
        {"collinear lines", unit_line, line_on, {1, 0, 0}, 1, 1, 2},
        {"bent lines stay bent", unit_line, line_up, {1, 0, 0}, 1, 1, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bs3_curve_owner a = r.first();
        bs3_curve_owner b = r.second();
        // The copies stand in for the inputs in the later checks, since a and b are empty after
        // the call.
        const bs3_curve_owner a_copy(bs3_curve_copy(a.get()));
        const bs3_curve_owner b_copy(bs3_curve_copy(b.get()));
        bs3_curve_owner out;
        ASSERT_EQ(zm_bs3_join_curves(a, b, out, r.p), r.joined);
        EXPECT_FALSE(a || b);  // consumed either way
        if (r.joined == 0) {
            EXPECT_FALSE(out);
            continue;
        }
        ASSERT_TRUE(out);
        if (r.degree != 0) {
            EXPECT_EQ(bs3_curve_degree(out.get()), r.degree);
        }
        // Two lines sharing their joint have 3 control points. The middle one is redundant when
        // they are collinear, which leaves 2, but it carries the corner when they bend.
        if (r.control_points != 0) {
            EXPECT_EQ(bs3_curve_num_ctlpts(out.get()), r.control_points);
        }
        const double gap = (bs3_curve_end(a_copy.get()) - bs3_curve_start(b_copy.get())).len();
        const double tol = zm_bs3_join_fit_tolerance(gap);
        expect_covers(out.get(), a_copy.get(), tol);
        expect_covers(out.get(), b_copy.get(), tol);
        // The joined spline runs from the far end of one to the far end of
        // the other.
        const position s = bs3_curve_start(out.get());
        const position e = bs3_curve_end(out.get());
        const position a_far = far_end(a_copy.get(), r.p);
        const position b_far = far_end(b_copy.get(), r.p);
        // Either direction is accepted, because the inputs may be given in either order around P.
        EXPECT_TRUE((near(s, a_far, 1e-6) && near(e, b_far, 1e-6)) ||
                    (near(s, b_far, 1e-6) && near(e, a_far, 1e-6)));
    }
}

TEST(Bs3Join, MergeRaisesTheDegreeAndKeepsTheFirstStart) {
    bs3_curve_owner a = quadratic();
    // Moving the range to [2, 3] makes the start parameter differ from b's 0, so the check for 2.0
    // below shows that the first curve's start was kept.
    bs3_curve_reparam(a.get(), 2.0, 3.0);
    // The headings agree at the joint but the speeds do not: a ends with derivative 2 along x and
    // b starts with 3. A smooth joint therefore needs one parameter span rescaled against the
    // other.
    bs3_curve_owner b = cubic_from({2, 1, 0}, {1, 0, 0});
    const bs3_curve_owner a_copy(bs3_curve_copy(a.get()));
    const bs3_curve_owner b_copy(bs3_curve_copy(b.get()));
    bs3_curve_owner out;
    ASSERT_EQ(zm_bs3_merge_curves(a, b, out, {2, 1, 0}), 1);
    EXPECT_FALSE(a || b);
    EXPECT_EQ(bs3_curve_degree(out.get()), 3);
    EXPECT_DOUBLE_EQ(bs3_curve_range(out.get()).low(), 2.0);
    // One smooth joint: a knot of multiplicity 2, not 3, between the spans.
    EXPECT_EQ(bs3_curve_num_ctlpts(out.get()), 3 + 4 - 1);
    expect_covers(out.get(), a_copy.get(), 1e-6);
    expect_covers(out.get(), b_copy.get(), 1e-6);
    // A cubic has 3 - 2 = 1 continuous derivative at a knot of multiplicity 2, so order 1 is the
    // highest that the double knot guarantees.
    EXPECT_TRUE(bs3_curve_check_smoothness(out.get(), 1).empty());
}

TEST(Bs3Join, MergeWithAPointCurveAnswersTheOther) {
    bs3_curve_owner point = segment({2, 1, 0}, {2, 1, 0});
    bs3_curve_owner b = cubic_from({2, 1, 0}, {1, 0, 0});
    // The address is noted before the call to show that the very same spline is handed on, not a
    // copy of it.
    const bs3_curve_def* kept = b.get();
    bs3_curve_owner out;
    ASSERT_EQ(zm_bs3_merge_curves(point, b, out, {2, 1, 0}), 1);
    EXPECT_EQ(out.get(), kept);
    EXPECT_FALSE(point || b);

    bs3_curve_owner p1 = segment({2, 1, 0}, {2, 1, 0});
    bs3_curve_owner p2 = segment({2, 1, 0}, {2, 1, 0});
    // Two point curves leave nothing to answer. The owner still holds the previous result here, so
    // the next check also shows that a failure clears it.
    EXPECT_EQ(zm_bs3_merge_curves(p1, p2, out, {2, 1, 0}), 0);
    EXPECT_FALSE(out);
}

TEST(Bs3Join, APointOffEitherCurveConsumesNothing) {
    bs3_curve_owner a = quadratic();
    bs3_curve_owner b = cubic_from({2, 1, 0}, {1, 0, 0});
    bs3_curve_owner out;
    // P is far from both curves, so the calls are refused before anything is taken. This is why
    // the same a and b can serve three calls in a row.
    EXPECT_EQ(zm_bs3_join_curves(a, b, out, {9, 9, 9}), 0);
    EXPECT_EQ(zm_bs3_join_curves_with_bridge(a, b, out, {9, 9, 9}, 0.01), 0);
    EXPECT_EQ(zm_bs3_absorb_curve(a, b, out, {9, 9, 9}), 0);
    EXPECT_TRUE(a && b);
    EXPECT_FALSE(out);
}

TEST(Bs3Join, ExtensionMovesTheEndPointsByFallingShares) {
    std::vector<position> points;
    std::vector<double> knots = {0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        points.push_back({static_cast<double>(i), 0, 0});
    }
    // Four inner knots at 0.2, 0.4, 0.6 and 0.8, with four equal knots at each end, make the 12
    // that 8 cubic control points need.
    for (int i = 1; i <= 4; ++i) {
        knots.push_back(i / 5.0);
    }
    knots.insert(knots.end(), {1, 1, 1, 1});
    bs3_curve_owner a = spline(3, points, knots);
    bs3_curve_owner out;
    ASSERT_EQ(zm_bs3_extend_curve_to_point(a, out, {7, 1, 0}), 1);
    EXPECT_FALSE(a);
    const auto moved = bs3_curve_control_points(out.get());
    // The end moves from (7, 0, 0) to (7, 1, 0), so each y is that point's share of the offset.
    // The last three points move in full, which keeps the end's first and second derivatives; the
    // two before them take 2/3 and 1/3, and the rest stay.
    const double shares[8] = {0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(moved[static_cast<std::size_t>(i)].y(), shares[i], 1e-12) << "point " << i;
        EXPECT_DOUBLE_EQ(moved[static_cast<std::size_t>(i)].x(), i);
    }
}

TEST(Bs3Join, AbsorbingAShortCurveExtendsTheLongOneToItsFarEnd) {
    bs3_curve_owner shorter = segment({0, 0, 0}, {0.02, 0.01, 0});
    bs3_curve_owner longer = cubic_from({0, 0, 0}, {1, 0, 0});
    bs3_curve_reverse(longer.get());  // now ends at the origin
    // The longer curve has only four control points, so an unchanged start also shows that moving
    // its end does not reach the first of them.
    const position far_start = bs3_curve_start(longer.get());
    bs3_curve_owner out;
    ASSERT_EQ(zm_bs3_absorb_curve(shorter, longer, out, {0, 0, 0}), 1);
    EXPECT_FALSE(shorter || longer);
    EXPECT_TRUE(near(bs3_curve_end(out.get()), {0.02, 0.01, 0}, 1e-12));
    EXPECT_TRUE(near(bs3_curve_start(out.get()), far_start, 1e-12));
}

TEST(Bs3Join, BridgeCutsNearTheJointByTheLimit) {
    // Lengths 10 and 5 along x, then a kink: the bridge between 9.99 and
    // 10.01 must smooth the corner within 0.01 of P.
    bs3_curve_owner a = segment({0, 0, 0}, {10, 0, 0});
    bs3_curve_owner b = segment({10, 0, 0}, {10, 5, 0});
    bs3_curve_owner out;
    ASSERT_EQ(zm_bs3_join_curves_with_bridge(a, b, out, {10, 0, 0}, 0.01), 1);
    EXPECT_FALSE(a || b);
    EXPECT_TRUE(near(bs3_curve_start(out.get()), {0, 0, 0}, 1e-9));
    EXPECT_TRUE(near(bs3_curve_end(out.get()), {10, 5, 0}, 1e-9));
    position foot;
    // The points where the bridge begins and ends, 0.01 before and after the corner, must still
    // lie on the result.
    bs3_curve_perp({9.99, 0, 0}, out.get(), &foot);
    EXPECT_LE((foot - position(9.99, 0, 0)).len(), 1e-6);
    bs3_curve_perp({10, 0.01, 0}, out.get(), &foot);
    EXPECT_LE((foot - position(10, 0.01, 0)).len(), 1e-6);
    bs3_curve_perp({10, 0, 0}, out.get(), &foot);
    // A straight cut between those two points would pass 0.01 / sqrt(2), about 0.007, from the
    // corner, so 1e-4 tells a rounded corner from a kept one.
    EXPECT_GT((foot - position(10, 0, 0)).len(), 1e-4);  // the corner is cut
}

TEST(Bs3Join, PlanarSplineBackToTheParameterPlane) {
    bs3_curve_owner s = quadratic();
    const bs2_curve_owner flat = zm_bs3_to_bs2_curve(s.get());
    ASSERT_TRUE(flat);
    EXPECT_TRUE(s);
    // The curve lies in z = 0, so u and v must equal x and y at the same parameter: at 0.5 both
    // give (1, 0.75).
    const QOR::par_pos uv = bs2_curve_position(0.5, flat.get());
    const position xyz = bs3_curve_position(0.5, s.get());
    EXPECT_NEAR(uv.u(), xyz.x(), 1e-12);
    EXPECT_NEAR(uv.v(), xyz.y(), 1e-12);
}

}  // namespace
