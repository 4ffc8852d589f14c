// bs2 and bs3 spline functions: array round trips, limits and splitting,
// ownership rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geom_fixtures.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/memory.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/pcurve.hpp"

using namespace geom_test;
using QOR::par_pos;
using QOR::position;

namespace {

// The gap is the largest distance over an 11 by 11 grid that includes both ends of the range, with
// both surfaces evaluated at the same uv. It compares parametrisation as well as shape: two
// surfaces that cover the same points at different parameters show a gap. The result is a sampled
// maximum, not a bound between the samples.
double surface_gap(const bs3_surf_def* a, const bs3_surf_def* b, const QOR::par_box& range) {
    double worst = 0.0;
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
            const par_pos uv(range.u_range().interpolate(i / 10.0),
                             range.v_range().interpolate(j / 10.0));
            worst = std::max(
                worst, QOR::distance(bs3_surface_position(uv, a), bs3_surface_position(uv, b)));
        }
    }
    return worst;
}

// A rational, u-periodic surface: a full circle of radius 2 swept
// linearly along z.
bs3_surface periodic_rational_tube() {
    // The tests below rely on this tube having u from 0 to 4 for one turn, so that u = 1 is a
    // quarter turn, and v from 0 to 1 covering z from 0 to 3.
    return periodic_ring_sweep(2.0);
}

// The array of a surface is used to build a second surface, whose own array must match the first
// exactly. The periodic row matters because a closed direction has to survive being unwrapped into
// a plain array and read back.
TEST(bs3_array, round_trip_gives_the_same_surface_and_is_u_major) {
    struct row {
        const char* name;
        // A lambda without captures converts to this plain function pointer, so lambdas and named
        // functions can share the table. Every call makes a new surface, which the caller has to
        // own.
        bs3_surface (*make)();
    };
    const row rows[] = {
        {"open bicubic", [] { return bicubic_patch(5); }},
        {"periodic rational", &periodic_rational_tube},
    };
    for (const row& r : rows) {
        bs3_surface_owner s(r.make());
        const bs3_surface_array a = bs3_surface_to_array(s.get());
        // A spline needs one knot per control point plus degree + 1 more. The 5 by 5 cubic net
        // therefore has 5 + 3 + 1 = 9 knots in each direction, and the periodic row must satisfy
        // the same count in its unwrapped form.
        EXPECT_EQ(a.knots_u.size(), static_cast<std::size_t>(a.num_u + a.degree_u + 1)) << r.name;
        EXPECT_EQ(a.knots_v.size(), static_cast<std::size_t>(a.num_v + a.degree_v + 1)) << r.name;
        bs3_surface_owner back(bs3_surface_from_ctrlpts(a));
        const bs3_surface_array b = bs3_surface_to_array(back.get());
        // Bit-exact arrays: a saver and a restorer can rely on them.
        EXPECT_EQ(a.ctrlpts.size(), b.ctrlpts.size()) << r.name;
        for (std::size_t i = 0; i < a.ctrlpts.size(); ++i) {
            EXPECT_TRUE(a.ctrlpts[i] == b.ctrlpts[i]) << r.name << " point " << i;
        }
        EXPECT_EQ(a.weights, b.weights) << r.name;
        EXPECT_EQ(a.knots_u, b.knots_u) << r.name;
        EXPECT_EQ(a.knots_v, b.knots_v) << r.name;
        EXPECT_EQ(a.form_u, b.form_u) << r.name;
        EXPECT_EQ(a.rational_u, b.rational_u) << r.name;
        // Exactly zero is expected, not a small tolerance, because equal arrays lead to the same
        // arithmetic at the same parameters.
        EXPECT_EQ(surface_gap(s.get(), back.get(), bs3_surface_range(s.get())), 0.0) << r.name;
        // u-major: point (iu, iv) at iu * num_v + iv.
        int nu = 0;
        int nv = 0;
        const auto pts = bs3_surface_control_points(s.get(), nu, nv);
        EXPECT_EQ(nu, a.num_u);
        EXPECT_EQ(nv, a.num_v);
        EXPECT_TRUE(pts[1] == a.ctrlpts[1]) << r.name;
    }
    bs3_surface_owner patch(bicubic_patch(5));
    int nu = 0;
    int nv = 0;
    const auto pts = bs3_surface_control_points(patch.get(), nu, nv);
    // The fixture walks y fastest: index 1 is (0, 0.5) of the 5 x 5 net.
    EXPECT_DOUBLE_EQ(pts[1].x(), 0.0);
    EXPECT_DOUBLE_EQ(pts[1].y(), 0.5);
    // Index nv is the first point of the second u row. The net steps 0.75 in x but 0.5 in y, so
    // swapping the two directions would put 0.75 in the x of index 1 and fail the checks above.
    EXPECT_DOUBLE_EQ(pts[static_cast<std::size_t>(nv)].x(), 0.75);
}

TEST(bs3_array, periodic_array_form_evaluates_like_its_open_form) {
    // The unwrapped arrays read as an open (unclamped) spline describe the
    // same surface over the periodic range: the array form has one meaning.
    bs3_surface_owner tube(periodic_rational_tube());
    bs3_surface_array a = bs3_surface_to_array(tube.get());
    // Only the label changes; points, weights and knots stay as they were. The surface built from
    // them no longer wraps, so it is compared over the tube's own range only.
    a.form_u = bs3_form::open;
    bs3_surface_owner open(bs3_surface_from_ctrlpts(a));
    EXPECT_LE(surface_gap(tube.get(), open.get(), bs3_surface_range(tube.get())), 1e-12);
    // And it is the circle of radius 2.
    for (double u = 0.0; u < 4.0; u += 0.37) {
        // The values of u run from 0 to 3.70 in steps of 0.37, and after 0 none is a whole number,
        // so the radius is checked away from the quarter-turn points.
        const position p = bs3_surface_position({u, 0.5}, tube.get());
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 2.0, 1e-12);
    }
    // The radius check cannot see where the circle starts, which way it turns or how high it lies.
    // These two points settle that: u = 0 is on the x axis at z = 0, and u = 1 with v = 1 is on
    // the y axis at z = 3.
    EXPECT_LE(QOR::distance(bs3_surface_position({0, 0}, tube.get()), {2, 0, 0}), 1e-15);
    EXPECT_LE(QOR::distance(bs3_surface_position({1, 1}, tube.get()), {0, 2, 3}), 1e-15);
}

TEST(bs3_array, curves_and_bs2_curves_round_trip_too) {
    bs3_curve_owner c(cubic_curve());
    const bs3_curve_array a = bs3_curve_to_array(c.get());
    bs3_curve_owner back(bs3_curve_from_array(a));
    EXPECT_TRUE(bs3_curve_same(c.get(), back.get(), 0.0));
    const bs3_curve_array b = bs3_curve_to_array(back.get());
    EXPECT_EQ(a.knots, b.knots);
    const par_pos pts[4] = {{0, 0}, {1, 2}, {2, 2}, {3, 0}};
    const double knots[7] = {0, 0, 0, 0.5, 1, 1, 1};
    const double weights[4] = {1, 0.5, 2, 1};
    // Four points of degree 2 take 4 + 2 + 1 = 7 knots. The unequal weights make the curve truly
    // rational, so a round trip that dropped them would change its shape.
    bs2_curve_owner p(bs2_curve_from_ctrlpts(2, true, 0, 0, 4, pts, weights, 1e-6, 7, knots));
    bs2_curve_owner p_back(bs2_curve_from_array(bs2_curve_to_array(p.get())));
    EXPECT_TRUE(bs2_curve_same(p.get(), p_back.get(), 0.0));
    EXPECT_EQ(bs2_curve_knots(p.get()).size(), 7u);
}

TEST(bs3_array, bad_arrays_raise_a_clear_error) {
    const position pts[3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    const double short_knots[4] = {0, 0, 1, 1};
    try {
        // Three points of degree 2 need 3 + 2 + 1 = 6 knots, and only 4 are passed.
        bs3_curve_from_ctrlpts(2, false, bs3_form::open, 3, pts, nullptr, 0.0, 4, short_knots);
        // FAIL returns from the test, so this line is reached only when the call did not raise.
        FAIL() << "accepted a wrong knot count";
    } catch (const obri_exception& e) {
        EXPECT_EQ(e.error_number(), geom_error_code(geom_error::INVALID_ARGUMENT));
        EXPECT_NE(std::string(e.info()->message()).find("bs3_curve_from_ctrlpts"),
                  std::string::npos);
    }
    // The count of 6 is right here, so the call can only be refused for the order: the knots drop
    // from 1 to 0.5.
    const double falling[6] = {0, 0, 0, 1, 0.5, 1};
    EXPECT_THROW(bs3_curve_from_ctrlpts(2, false, bs3_form::open, 3, pts, nullptr, 0.0, 6, falling),
                 obri_exception);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    // Count and order are both valid in this case, which leaves the zero weight in the middle as
    // the reason for the refusal.
    const double zero_weight[3] = {1, 0, 1};
    EXPECT_THROW(
        bs3_curve_from_ctrlpts(2, true, bs3_form::open, 3, pts, zero_weight, 0.0, 6, knots),
        obri_exception);
}

// Splitting cuts the surface in place: the object keeps the upper part and the lower part is
// returned as a new spline. Neither part is reparametrised, so a curve in uv made for the whole
// surface can still be evaluated on whichever part holds its point.
TEST(spline_limits, split_keeps_parameter_values) {
    spline s(bicubic_patch(6));
    const spline whole(s);
    // A pcurve on the whole surface: a diagonal line in uv.
    pcurve diagonal(bs2_curve_make_line({0.1, 0.1}, {0.9, 0.9}, 0.0), 0.0, whole);
    // The returned part belongs to the caller, hence the unique_ptr.
    std::unique_ptr<spline> below(s.split_u(0.4));
    ASSERT_NE(below->sur(), nullptr);
    EXPECT_EQ(below->param_range_u(), QOR::interval(0.0, 0.4));
    EXPECT_EQ(s.param_range_u(), QOR::interval(0.4, 1.0));
    // The copy made before the split still shares nothing it can lose.
    EXPECT_EQ(whole.param_range_u(), QOR::interval(0.0, 1.0));
    for (double t : {0.0, 0.2, 0.5, 0.8, 1.0}) {
        const par_pos uv = diagonal.eval_position(t);
        // The parts meet at u = 0.4, which both ranges contain; this choice gives the boundary
        // itself to the upper part. A point at u = 0.26 is evaluated on the lower part and one at
        // u = 0.5 on the upper.
        const spline& part = uv.u() < 0.4 ? *below : s;
        EXPECT_LE(QOR::distance(part.eval_position(uv), whole.eval_position(uv)), 1e-12) << t;
    }
    std::unique_ptr<spline> lower_v(s.split_v(0.7));
    EXPECT_EQ(lower_v->param_range_v(), QOR::interval(0.0, 0.7));
    EXPECT_EQ(s.param_range_v(), QOR::interval(0.7, 1.0));
    // After the first split s covers u from 0.4 to 1 only, so 0.2 lies outside it and raises,
    // although it was valid on the original surface.
    EXPECT_THROW(s.split_u(0.2), obri_exception);
}

TEST(spline_limits, split_then_join_moves_the_seam_of_a_periodic_surface) {
    bs3_surface_owner w(periodic_rational_tube());
    // The split and the join both change w in place, so the reference for the final comparison has
    // to be copied first.
    bs3_surface_owner original(bs3_surface_copy(w.get()));
    bs3_surface_owner piece(bs3_surface_split_u(w.get(), 1.5));
    EXPECT_EQ(bs3_surface_range_u(piece.get()), QOR::interval(0.0, 1.5));
    EXPECT_EQ(bs3_surface_range_u(w.get()), QOR::interval(1.5, 4.0));
    // The piece is attached at the high end of w. Its range has length 1.5 and is shifted to start
    // where w ends, so 0 to 1.5 becomes 4 to 5.5 and w covers one full period again.
    ASSERT_TRUE(bs3_surface_join_u(w.get(), piece.get()));
    EXPECT_EQ(bs3_surface_range_u(w.get()), QOR::interval(1.5, 5.5));
    // The join leaves an open surface whose two ends coincide; making it periodic is a separate
    // step and needs the full turn that the join has just restored.
    ASSERT_TRUE(bs3_surface_set_periodic_u(w.get()));
    EXPECT_TRUE(bs3_surface_periodic_u(w.get()));
    // The same surface with its seam at 1.5.
    for (double u = 1.5; u < 5.5; u += 0.3) {
        // Parameters past the old seam belong to the moved piece, one period of 4 above their
        // original values: u = 4.2 is compared with 0.2 on the original, while 3.9 is compared
        // with itself.
        const double back = u >= 4.0 ? u - 4.0 : u;
        for (double v : {0.0, 0.6, 1.0}) {
            EXPECT_LE(QOR::distance(bs3_surface_position({u, v}, w.get()),
                                    bs3_surface_position({back, v}, original.get())),
                      1e-12);
        }
    }
    // Boundaries that do not meet are refused and change nothing.
    bs3_surface_owner other(bicubic_patch());
    const bs3_surface_array before = bs3_surface_to_array(w.get());
    // A refused join is reported by the return value and not by an exception, so callers have to
    // check it.
    EXPECT_FALSE(bs3_surface_join_u(w.get(), other.get()));
    EXPECT_EQ(bs3_surface_to_array(w.get()).knots_u, before.knots_u);
}

TEST(spline_limits, curve_limit_subset_and_split) {
    bs3_curve_owner c(cubic_curve());
    // The subset is a new curve that keeps the parameter values of its source: 0.5 gives the same
    // point on both, and c itself is left whole for the checks that follow.
    bs3_curve_owner part(bs3_curve_subset(c.get(), {0.2, 0.7}));
    ASSERT_NE(part.get(), c.get());
    EXPECT_EQ(bs3_curve_range(part.get()), QOR::interval(0.2, 0.7));
    EXPECT_LE(QOR::distance(bs3_curve_position(0.5, part.get()), bs3_curve_position(0.5, c.get())),
              1e-12);
    // The whole range still gives a new object.
    bs3_curve_owner whole(bs3_curve_subset(c.get(), {0.0, 1.0}));
    EXPECT_NE(whole.get(), c.get());
    bs3_curve_owner before(bs3_curve_copy(c.get()));
    // This split works in place and discards the other side. The flag selects what stays: true
    // keeps the part below the parameter, false the part above. That is why both calls run on
    // copies of c.
    bs3_curve_split(before.get(), 0.6, true);
    EXPECT_EQ(bs3_curve_range(before.get()), QOR::interval(0.0, 0.6));
    bs3_curve_owner after(bs3_curve_copy(c.get()));
    bs3_curve_split(after.get(), 0.6, false);
    EXPECT_EQ(bs3_curve_range(after.get()), QOR::interval(0.6, 1.0));
    EXPECT_THROW(bs3_curve_split(after.get(), 0.3, true), obri_exception);
    // Reversal negates the range and keeps the points.
    bs3_curve_owner rev(bs3_curve_copy(c.get()));
    // A range of 0 to 1 becomes -1 to 0, so the point formerly at 0.3 is now found at -0.3.
    bs3_curve_reverse(rev.get());
    EXPECT_EQ(bs3_curve_range(rev.get()), QOR::interval(-1.0, 0.0));
    EXPECT_LE(QOR::distance(bs3_curve_position(-0.3, rev.get()), bs3_curve_position(0.3, c.get())),
              1e-12);
    // Stretching the range from length 1 to length 4 changes the speed of the curve but not its
    // points, so the arc length must stay the same.
    bs3_curve_reparam(rev.get(), 2.0, 6.0);
    EXPECT_EQ(bs3_curve_range(rev.get()), QOR::interval(2.0, 6.0));
    EXPECT_NEAR(bs3_curve_length(rev.get()), bs3_curve_length(c.get()), 1e-9);
    // A limited intcurve clamps feet into its limit.
    intcurve ic(bs3_curve_copy(c.get()));
    ic.limit({0.2, 0.4});
    EXPECT_NEAR(ic.param(bs3_curve_position(0.9, c.get())), 0.4, 1e-12);
    // The limit did not trim the spline for good: once it is lifted, the foot at 0.9 is found
    // again.
    ic.unlimit();
    EXPECT_NEAR(ic.param(bs3_curve_position(0.9, c.get())), 0.9, 1e-9);
}

// Callers ask for as few derivatives as they need; the values must not
// depend on how many were asked for, or a result would change with the
// caller. Checked on a plain cubic and a rational quadratic (a quarter
// circle), at knots and between them.
TEST(spline_evaluation, fewer_derivatives_give_the_same_bits) {
    const QOR::position arc_pts[3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // A middle weight of sqrt(0.5), the cosine of 45 degrees, makes this quadratic an exact
    // quarter circle from (1, 0, 0) to (0, 1, 0).
    const double arc_weights[3] = {1.0, std::sqrt(0.5), 1.0};
    const double arc_knots[6] = {0, 0, 0, 1, 1, 1};
    bs3_curve_owner cubic(cubic_curve());
    bs3_curve_owner arc(bs3_curve_from_ctrlpts(2, true, bs3_form::open, 3, arc_pts, arc_weights,
                                               0.0, 6, arc_knots));
    for (const bs3_curve_def* c : {cubic.get(), arc.get()}) {
        for (int i = 0; i <= 30; ++i) {
            const double t = i / 30.0;
            QOR::position full_p;
            QOR::vector full[3];
            bs3_curve_evaluate(t, c, full_p, full, 3);
            // Requests for 0, 1 and 2 derivatives are compared with the full request for 3. Entry
            // k holds the derivative of order k + 1, and with nd = 0 only the position is
            // compared.
            for (int nd = 0; nd < 3; ++nd) {
                QOR::position p;
                QOR::vector d[3];
                bs3_curve_evaluate(t, c, p, d, nd);
                EXPECT_EQ(p, full_p) << "t " << t << " nd " << nd;
                for (int k = 0; k < nd; ++k) {
                    EXPECT_EQ(d[k], full[k]) << "t " << t << " nd " << nd << " order " << k + 1;
                }
            }
        }
    }
}

// The parameter at a given arc length from a base, forwards and backwards,
// on a spline whose speed varies enough that the linear first estimate is
// far off: the length from the base to the answer is the one asked for.
TEST(spline_evaluation, length_param_reaches_the_length_asked_for) {
    const intcurve c(cubic_curve());
    const double whole = c.length(0.0, 1.0);
    for (const double base : {0.0, 0.3, 1.0}) {
        for (const double share : {-0.9, -0.25, 0.05, 0.5, 0.95}) {
            const double wanted = share * whole;
            const double before = c.length(0.0, base);
            // Targets that fall off the curve are skipped. From base 0 the negative shares drop
            // out, and from base 1 the positive ones, which leaves the backward cases to be tested
            // from there.
            if (before + wanted < 0.0 || before + wanted > whole) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "base " << base << " length " << wanted);
            const double t = c.length_param(base, wanted);
            // Length is measured from the lower to the higher parameter, so for an answer below
            // the base the arguments are swapped and the sign restored to match the negative
            // length asked for.
            const double reached = t >= base ? c.length(base, t) : -c.length(t, base);
            EXPECT_NEAR(reached, wanted, 1e-9);
        }
    }
}

// The middle by length over a range splits its length in two halves, also
// where the curve runs slowly at one end and fast at the other.
TEST(spline_evaluation, length_middle_halves_the_length) {
    const intcurve c(cubic_curve());
    for (const QOR::interval r : {QOR::interval(0.0, 1.0), QOR::interval(0.2, 0.9),
                                  QOR::interval(0.0, 0.05), QOR::interval(0.6, 1.0)}) {
        SCOPED_TRACE(testing::Message() << "range " << r.start_pt() << " " << r.end_pt());
        const double t = c.length_middle(r.start_pt(), r.end_pt());
        EXPECT_GE(t, r.start_pt());
        EXPECT_LE(t, r.end_pt());
        EXPECT_NEAR(c.length(r.start_pt(), t), c.length(t, r.end_pt()), 1e-9);
    }
    // An empty range has no length to halve; its single parameter comes back exactly.
    EXPECT_EQ(c.length_middle(0.5, 0.5), 0.5);
}

TEST(spline_ownership, a_failed_intcurve_construction_leaves_the_spline_with_the_caller) {
    // A raw pointer is held here on purpose: an owner would free the spline a second time once the
    // intcurve has taken it.
    bs3_curve bs = cubic_curve();
    // The counters are read after the spline is made, so its own blocks are part of the baseline.
    // That lets the same number serve both checks: equal after the failure, lower once the spline
    // has been freed.
    const memory_counters before = get_memory_counters();
    // The curve runs from 0 to 1, so this range misses it entirely and the construction has to
    // fail.
    const QOR::interval outside(5.0, 6.0);
    intcurve* made = nullptr;
    const outcome result = error_trap(
        [&] { made = new intcurve(bs, 0.0, nullptr, nullptr, nullptr, nullptr, &outside); });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(made, nullptr);
    // Nothing was freed or kept: the caller's spline is whole and usable.
    EXPECT_EQ(get_memory_counters().live_blocks, before.live_blocks);
    EXPECT_NO_THROW(bs3_curve_position(0.5, bs));
    {
        const intcurve taken(bs);  // success: the intcurve owns it now
        EXPECT_EQ(taken.cur(), bs);
    }
    // The inner scope has ended and the intcurve has freed the spline with it, so bs must not be
    // used from here on.
    EXPECT_LT(get_memory_counters().live_blocks, before.live_blocks);
}

TEST(spline_ownership, connect_failure_leaves_both_usable_and_success_copies) {
    bs3_curve_owner a(cubic_curve());
    bs3_curve_owner far(cubic_curve());
    // Moving the second curve by 10 along x leaves a gap between the ends, and the connection
    // answers null.
    bs3_curve_transform(far.get(), QOR::translate_transf({10, 0, 0}));
    EXPECT_EQ(bs3_curve_connect(a.get(), far.get(), true), nullptr);
    EXPECT_NO_THROW(bs3_curve_position(0.5, a.get()));
    EXPECT_NO_THROW(bs3_curve_position(0.5, far.get()));
    bs3_curve_owner b(cubic_curve());
    // The shift carries the origin to the end of a. The cubic starts at the origin, so b then
    // starts exactly where a ends.
    bs3_curve_transform(b.get(), QOR::translate_transf(bs3_curve_end(a.get()) - QOR::position()));
    bs3_curve_owner joined(bs3_curve_connect(a.get(), b.get(), true));
    ASSERT_NE(joined.get(), nullptr);
    EXPECT_LE(QOR::distance(bs3_curve_start(joined.get()), bs3_curve_start(a.get())), 1e-12);
    EXPECT_LE(QOR::distance(bs3_curve_end(joined.get()), bs3_curve_end(b.get())), 1e-12);
    // The two parameter ranges of length 1 are laid end to end, so the joined curve ends at 2.
    EXPECT_NEAR(bs3_curve_range(joined.get()).high(), 2.0, 1e-12);
    EXPECT_NO_THROW(bs3_curve_position(0.5, b.get()));
}

TEST(spline_ownership, add_knot_outside_the_range_answers_false_without_raising) {
    bs3_surface_owner s(bicubic_patch());
    const std::size_t knots_before = bs3_surface_knots_u(s.get()).size();
    // Starting from true shows that the false below was really answered by the call.
    bool answer = true;
    EXPECT_EQ(trapped_call([&] { answer = bs3_surface_add_knot(s.get(), 1.7, 1, 0, -1.0); }), 1);
    EXPECT_FALSE(answer);
    EXPECT_FALSE(bs3_surface_add_knot(s.get(), -0.2, 1, 1, -1.0));
    EXPECT_EQ(bs3_surface_knots_u(s.get()).size(), knots_before);
    // Adding a knot changes the surface in place, so a copy is kept. The extra knot refines the
    // control net without moving the surface, which the comparison with the copy confirms.
    bs3_surface_owner before(bs3_surface_copy(s.get()));
    EXPECT_TRUE(bs3_surface_add_knot(s.get(), 0.3, 1, 0, -1.0));
    EXPECT_EQ(bs3_surface_knots_u(s.get()).size(), knots_before + 1);
    EXPECT_LE(surface_gap(s.get(), before.get(), bs3_surface_range(s.get())), 1e-12);
}

TEST(spline_ownership, shared_definitions_split_before_a_change) {
    const intcurve a(cubic_curve());
    intcurve b(a);
    EXPECT_EQ(a.get_int_cur(), b.get_int_cur());
    EXPECT_EQ(a.get_int_cur()->use_count(), 2);
    // Copying an intcurve only shares the definition, which is why the use count is 2 above.
    // Transforming b first gives it a definition of its own; without that step a would move as
    // well.
    b *= QOR::translate_transf({0, 0, 1});
    EXPECT_NE(a.get_int_cur(), b.get_int_cur());
    EXPECT_NEAR(b.eval_position(0.5).z() - a.eval_position(0.5).z(), 1.0, 1e-12);
    // A deep copy has its own spline at once, without waiting for a change, yet still compares
    // equal to its source.
    std::unique_ptr<curve> deep(a.deep_copy());
    EXPECT_NE(static_cast<intcurve*>(deep.get())->cur(), a.cur());
    EXPECT_TRUE(*deep == a);
}

TEST(spline_checks, knot_tolerance_facets_and_smoothness) {
    EXPECT_LT(bs3_curve_knottol(), 1e-4);
    EXPECT_EQ(bs3_curve_knottol(), bs3_surface_knottol());
    EXPECT_EQ(bs3_curve_knottol(), bs2_curve_knottol());
    bs3_curve_owner c(cubic_curve());
    qstd::qor_vector<position> pts;
    qstd::qor_vector<double> params;
    const int n = bs3_curve_facet(c.get(), 0.0, 1.0, 1e-3, 500, pts, params);
    EXPECT_GT(n, 2);
    EXPECT_LT(n, 500);
    // With so tight a tolerance the limit of 500 points is reached, and the call returns that
    // count instead of raising. The size check also shows that the second call replaces the points
    // of the first rather than adding to them.
    EXPECT_EQ(bs3_curve_facet(c.get(), 0.0, 1.0, 1e-9, 500, pts, params), 500);
    EXPECT_EQ(pts.size(), 500u);
    // A knot of full multiplicity (degree) breaks the first derivative.
    const position corner[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 2, 0}};
    // The double knot at 0.5 makes the curve pass through its third control point, (1, 1, 0). It
    // arrives along (0, 1, 0) and leaves along (1, 1, 0), so the direction really jumps there.
    const double knots[8] = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
    bs3_curve_owner kinked(
        bs3_curve_from_ctrlpts(2, false, bs3_form::open, 5, corner, nullptr, 0.0, 8, knots));
    const auto found = bs3_curve_check_smoothness(kinked.get(), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, 0);
    EXPECT_DOUBLE_EQ(found[0].param, 0.5);
    EXPECT_TRUE(bs3_curve_check_smoothness(c.get(), 1).empty());
    int count = 0;
    const intcurve ic(bs3_curve_copy(kinked.get()));
    const double* d = ic.discontinuities(count, 1);
    ASSERT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(d[0], 0.5);
    QOR::unit_vector dir;
    const position line_pts[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    const double line_knots[6] = {0, 0, 0, 1, 1, 1};
    bs3_curve_owner straight_spline(
        bs3_curve_from_ctrlpts(2, false, bs3_form::open, 3, line_pts, nullptr, 0.0, 6, line_knots));
    // The dimension is 1 for a straight curve, 2 for a planar one and 3 otherwise. For the line,
    // dir receives its direction; the last call shows that this argument may be left out.
    EXPECT_EQ(bs3_curve_dimension(straight_spline.get(), 1e-6, &dir), 1);
    EXPECT_NEAR(QOR::dot(dir, QOR::normalise(QOR::vector(1, 1, 1))), 1.0, 1e-12);
    EXPECT_EQ(bs3_curve_dimension(kinked.get(), 1e-6, &dir), 2);
    EXPECT_EQ(bs3_curve_dimension(c.get(), 1e-6), 3);
}

TEST(spline_building, interpolation_and_approximation_meet_their_points) {
    const position pts[4] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
    const QOR::vector start(1, 0, 0);
    bs3_curve_owner c(bs3_curve_interp(4, pts, &start, nullptr));
    for (const position& p : pts) {
        // The tolerance of 1e-3 passed to the inversion does not loosen the test: the point at the
        // parameter found must still be within 1e-9.
        double t = bs3_curve_invert(p, 1e-3, c.get());
        EXPECT_LE(QOR::distance(bs3_curve_position(t, c.get()), p), 1e-9);
    }
    // Only the start direction was given, the end being null, so the tangent is checked at the low
    // end alone.
    EXPECT_NEAR(QOR::dot(bs3_curve_tangent(bs3_curve_range(c.get()).low(), c.get()),
                         QOR::unit_vector(1, 0, 0)),
                1.0, 1e-9);
    const ellipse circle({0, 0, 0}, QOR::z_axis, {2, 0, 0});
    double fit = 0.0;
    bs3_curve_owner approx(bs3_curve_make_cur(circle, 0.0, 2.0, 1e-6, &fit));
    EXPECT_LE(fit, 1e-6);
    EXPECT_LE(std::abs(QOR::distance(bs3_curve_position(1.3, approx.get()), {0, 0, 0}) - 2.0),
              1e-6);
    const straight line({1, 0, 0}, QOR::y_axis);
    bs3_curve_owner exact(bs3_curve_make_str(line, -1.0, 2.0));
    // The spline keeps the parameters of the line: 0.5 lies half a unit along y from the root
    // point (1, 0, 0).
    EXPECT_LE(QOR::distance(bs3_curve_position(0.5, exact.get()), {1, 0.5, 0}), 1e-15);
    const par_pos uv[3] = {{0, 0}, {0.5, 0.3}, {1, 0}};
    bs2_curve_owner p(bs2_curve_interp(3, uv, {1, 0}, {1, 0}));
    ASSERT_NE(p.get(), nullptr);
    // One point is too few to interpolate, and the answer is null rather than an exception.
    EXPECT_EQ(bs2_curve_interp(1, uv, {}, {}), nullptr);
    bs3_curve_owner planar(bs3_curve_from_bs2(p.get()));
    EXPECT_EQ(bs3_curve_dimension(planar.get(), 1e-9), 2);
}

}  // namespace
