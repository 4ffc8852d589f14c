// Bend knots of spline surfaces and the respacing that smooths them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "heal/veviruza/stitch/geom_utl.hpp"
#include "platform/geom/bs3_surface.hpp"

namespace {

// A surface of degree 3 in u and v whose u knots hold full-multiplicity
// (C0) knots; v is one cubic span over [0, 1]. The control rows along u run
// with legs of length `step_before(row)` along x up to the first C0 control
// point and `step_after(row)` after it, climbing with `slope(row)`, so that
// each row turns there by about the slope (and again at the second kink).
// An empty function stands for its default: steps of 0.25, slope 0.01.
struct kinked_net {
    std::vector<double> knots_u;
    int kink_index;  // control point index of the first C0 knot
    std::function<double(int)> step_before = {};
    std::function<double(int)> step_after = {};
    std::function<double(int)> slope = {};
    int second_kink = -1;  // where the rows turn again, as much again
};

double value_of(const std::function<double(int)>& f, int row, double otherwise) {
    return f ? f(row) : otherwise;
}

bs3_surface_owner make_surface(const kinked_net& net) {
    bs3_surface_array a;
    a.degree_u = 3;
    a.degree_v = 3;
    a.num_u = static_cast<int>(net.knots_u.size()) - 4;
    a.num_v = 4;
    for (int iu = 0; iu < a.num_u; ++iu) {
        for (int iv = 0; iv < a.num_v; ++iv) {
            const int before = std::min(iu, net.kink_index);
            const int after = iu - before;
            const double step_before = value_of(net.step_before, iv, 0.25);
            const double step_after = value_of(net.step_after, iv, 0.25);
            // The legs after the kink keep their length whatever the slope.
            const double slope = value_of(net.slope, iv, 0.01);
            const double along = step_after / std::sqrt(1.0 + slope * slope);
            const double x = before * step_before + after * along;
            const int after_second = net.second_kink < 0 ? 0 : std::max(0, iu - net.second_kink);
            const double z = (after + after_second) * along * slope;
            a.ctrlpts.push_back({x, iv / 3.0, z});
        }
    }
    for (double k : net.knots_u) {
        a.knots_u.push_back(k);
    }
    a.knots_v = {0, 0, 0, 0, 1, 1, 1, 1};
    return bs3_surface_owner(bs3_surface_from_ctrlpts(a));
}

const std::vector<double> one_c0_knot = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2};
const std::vector<double> c0_knot_between_simple_ones = {0, 0, 0, 0, 0.5, 1, 1, 1, 1.5, 2, 2, 2, 2};
const std::vector<double> two_c0_knots = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3};

TEST(BendKnots, ListsTheKnotsAtWhichEveryRowBendsSlightly) {
    constexpr double angle_tol = 0.1;
    // The deviation of the C0 point from its chord in the surface with
    // simple knots beside the C0 knot: half the rise of the next leg.
    const double deviation = 0.5 * 0.25 * 0.01;
    struct row {
        const char* name;
        kinked_net net;
        double dist_tol;
        std::vector<double> listed;
        int knots_added;
    };
    const std::vector<row> rows = {
        {"a slight bend in every row", {one_c0_knot, 3}, 1.0, {1.0}, 0},
        {"every row straight", {one_c0_knot, 3, {}, {}, [](int) { return 0.0; }}, 1.0, {}, 0},
        {"one row turns beyond the angle",
         {one_c0_knot, 3, {}, {}, [](int r) { return r == 0 ? 1.0 : 0.01; }},
         1.0,
         {},
         0},
        {"a deep bend adds knots inside the domain",
         {c0_knot_between_simple_ones, 4},
         deviation / 1.5,
         {1.0},
         2},
        {"a deeper bend's knots would fall outside the domain",
         {c0_knot_between_simple_ones, 4},
         deviation / 3.0,
         {1.0},
         0},
        // The insertions change the net at the second knot before it is
        // analysed; how many knots it adds depends on that net.
        {"two bend knots, the first adding a knot beyond the second",
         {two_c0_knots, 3, {}, {}, [](int) { return 0.01; }, 6},
         deviation / 1.5,
         {1.0, 2.0},
         -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bs3_surface_owner s = make_surface(r.net);
        ASSERT_NE(s, nullptr);
        const std::size_t knots_before = bs3_surface_knots_u(s.get()).size();
        qstd::qor_vector<double> ku;
        qstd::qor_vector<double> kv;
        zm_bs3_surface_bend_knots(s.get(), 1, 1, ku, kv, r.dist_tol, angle_tol);
        ASSERT_EQ(ku.size(), r.listed.size());
        for (std::size_t i = 0; i < ku.size(); ++i) {
            EXPECT_NEAR(ku[i], r.listed[i], 1e-12);
        }
        EXPECT_TRUE(kv.empty()) << "v has no interior knot";
        const qstd::qor_vector<double> after = bs3_surface_knots_u(s.get());
        if (r.knots_added >= 0) {
            EXPECT_EQ(after.size(), knots_before + static_cast<std::size_t>(r.knots_added));
        } else {
            EXPECT_GT(after.size(), knots_before);
        }
        for (double k : after) {
            EXPECT_GE(k, 0.0);
            EXPECT_LE(k, after.back());
        }
    }
    bs3_surface_owner s = make_surface({one_c0_knot, 3});
    qstd::qor_vector<double> ku;
    qstd::qor_vector<double> kv;
    zm_bs3_surface_bend_knots(s.get(), 0, 1, ku, kv, 1.0, angle_tol);
    EXPECT_TRUE(ku.empty()) << "u not wanted";
}

TEST(RespaceBendKnots, ScalesTheLaterIntervalsByTheLegRatio) {
    constexpr double angle_tol = 0.1;
    const auto ratio_two = [](int) { return 0.125; };
    struct row {
        const char* name;
        kinked_net net;
        bool changes;
    };
    const std::vector<row> rows = {
        {"leg ratio 2 in every row halves the later intervals",
         {one_c0_knot, 3, {}, ratio_two},
         true},
        {"one row already has leg ratio 1",
         {one_c0_knot, 3, {}, [](int r) { return r == 2 ? 0.25 : 0.125; }},
         false},
        {"every row straight", {one_c0_knot, 3, {}, ratio_two, [](int) { return 0.0; }}, false},
        {"one row turns beyond the angle",
         {one_c0_knot, 3, {}, ratio_two, [](int r) { return r == 1 ? 1.0 : 0.01; }},
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bs3_surface_owner s = make_surface(r.net);
        bs3_surface_owner out;
        zm_bs3_surface_respace_bend_knots(s.get(), out, angle_tol, 1, 1);
        EXPECT_EQ(out != nullptr, r.changes);
        if (!out) {
            continue;
        }
        const qstd::qor_vector<double> k = bs3_surface_knots_u(out.get());
        const std::vector<double> expected = {0, 0, 0, 0, 1, 1, 1, 1.5, 1.5, 1.5, 1.5};
        ASSERT_EQ(k.size(), expected.size());
        for (std::size_t i = 0; i < k.size(); ++i) {
            EXPECT_NEAR(k[i], expected[i], 1e-12) << i;
        }
        EXPECT_EQ(bs3_surface_knots_v(out.get()).size(), 8u);
        // The u derivative runs on across the knot line at one speed now.
        for (double v : {0.0, 0.5, 1.0}) {
            QOR::position p;
            QOR::vector left[2];
            QOR::vector right[2];
            bs3_surface_eval({1.0 - 1e-9, v}, out.get(), p, left);
            bs3_surface_eval({1.0 + 1e-9, v}, out.get(), p, right);
            EXPECT_NEAR(left[0].len() / right[0].len(), 1.0, 1e-6) << v;
        }
    }
}

}  // namespace
