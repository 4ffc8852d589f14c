#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/base/tolerances.hpp"
#include "platform/intersect/checks.hpp"
#include "tests/platform/intersect/intersect_fixtures.hpp"

using namespace intersect_test;

namespace {

const check_status_list strict_curve_request = {
    check_self_intersects,  check_no_spline_data, check_coincident_ctrlpts, check_degenerate,
    check_bad_par_intcurve, check_bad_closure,    check_close_knots,        check_bad_range,
    check_irregular,        check_not_g1};

}  // namespace

TEST(CheckStatusList, AddsEachStatusOnceInOrder) {
    check_status_list list;
    list.add_error(check_not_g1)->add_error(check_irregular)->add_error(check_not_g1);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.status(0), check_not_g1);
    EXPECT_EQ(list.status(1), check_irregular);
    EXPECT_TRUE(list.contains(check_irregular));
    EXPECT_FALSE(list.contains(check_degenerate));
}

TEST(ZkSfCheck, ReportsACreaseOnlyOnTheCreasedSheet) {
    const spline smooth(folded_sheet(false));
    const spline creased(folded_sheet(true));
    const spline lumpy(bumpy_patch());
    for (double tol : {1e-12, 0.785 * 0.785}) {
        SCOPED_TRACE(tol);
        EXPECT_TRUE(zk_sf_check(smooth, {check_not_g1}, tol).empty());
        EXPECT_TRUE(zk_sf_check(lumpy, {check_not_g1}, tol).empty());
        EXPECT_TRUE(zk_sf_check(plane(), {check_not_g1}, tol).empty());
    }
    // The fold turns the normal by 2 atan(1/2), about 53 degrees: above both
    // tolerances.
    const check_status_list found = zk_sf_check(creased, {check_not_g1}, 1e-12);
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(found.status(0), check_not_g1);
    EXPECT_EQ(zk_sf_check(creased, {check_not_g1}, 0.785 * 0.785).count(), 1);
    // A status not asked for is not looked for.
    EXPECT_TRUE(zk_sf_check(creased, {check_surface_degenerate}, 1e-12).empty());
    EXPECT_TRUE(
        zk_sf_check(spline(), {check_no_spline_data}, 1e-12).contains(check_no_spline_data));
}

TEST(SurfaceNormalDiscs, FindTheFoldInUOnly) {
    qstd::qor_vector<double> values;
    EXPECT_EQ(get_surface_normal_discs(spline(folded_sheet(true)), 0, 1e-6, values), 1);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(values[0], 0.5, 1e-12);
    EXPECT_EQ(get_surface_normal_discs(spline(folded_sheet(true)), 1, 1e-6, values), 0);
    EXPECT_EQ(get_surface_normal_discs(spline(folded_sheet(false)), 0, 1e-6, values), 0);
    EXPECT_EQ(get_surface_normal_discs(sphere(), 0, 1e-6, values), 0);
}

TEST(StrictCuCheck, PassesCleanCurvesAndFailsADoublingBackOne) {
    std::unique_ptr<intcurve> clean(curve_through({{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}}));
    EXPECT_TRUE(strict_cu_check(*clean, strict_curve_request).empty());
    // The same shape ten thousand times smaller is still clean.
    std::unique_ptr<intcurve> tiny(
        curve_through({{0, 0, 0}, {1e-4, 1e-4, 0}, {2e-4, 0, 1e-4}, {3e-4, 1e-4, 1e-4}}));
    EXPECT_TRUE(strict_cu_check(*tiny, strict_curve_request).empty());
    EXPECT_TRUE(strict_cu_check(straight(), strict_curve_request).empty());
    EXPECT_TRUE(strict_cu_check(ellipse(), strict_curve_request).empty());

    std::unique_ptr<intcurve> back(doubling_back_curve());
    const check_status_list found = strict_cu_check(*back, strict_curve_request);
    EXPECT_TRUE(found.contains(check_self_intersects));
    // Asked only for statuses it does not show, it passes.
    EXPECT_TRUE(strict_cu_check(*back, {check_bad_par_intcurve, check_bad_closure}).empty());
    EXPECT_TRUE(strict_cu_check(intcurve(), {check_no_spline_data}).contains(check_no_spline_data));
}

// Crossings between parts of the curve far apart along it and along its
// longest extent, and near misses that stay clean: a loop that returns
// across its first leg, the same loop lifted off it, and a circle closed on
// itself, whose first and last pieces meet without crossing.
TEST(StrictCuCheck, FindsACrossingFarAlongTheCurve) {
    struct row {
        const char* name;
        std::initializer_list<QOR::position> points;
        bool crosses;
    };
    const row rows[] = {
        {"loop back across the first leg",
         {{0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {4, 2, 0}, {3, 1, 0}, {3, -1, 0}},
         true},
        {"loop passing over the first leg",
         {{0, 0, 0}, {4, 0, 0}, {5, 1, 0}, {4, 2, 0.5}, {3, 1, 1}, {3, -1, 1}},
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<intcurve> c(curve_through(r.points));
        EXPECT_EQ(strict_cu_check(*c, {check_self_intersects}).contains(check_self_intersects),
                  r.crosses);
    }
    const double s = std::sqrt(0.5);
    std::unique_ptr<intcurve> circle(curve_through({{1, 0, 0},
                                                    {s, s, 0},
                                                    {0, 1, 0},
                                                    {-s, s, 0},
                                                    {-1, 0, 0},
                                                    {-s, -s, 0},
                                                    {0, -1, 0},
                                                    {s, -s, 0},
                                                    {1, 0, 0}}));
    EXPECT_FALSE(strict_cu_check(*circle, {check_self_intersects}).contains(check_self_intersects));
}

TEST(StrictCuCheck, FindsAKinkAsNotG1) {
    // Two straight cubic legs meeting at a right angle at a full knot.
    const QOR::position pts[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0},
                                 {3, 1, 0}, {3, 2, 0}, {3, 3, 0}};
    const auto knots = cubic_knots(2, 3);
    intcurve kinked(bs3_curve_from_ctrlpts(3, false, 0, 7, pts, nullptr, 0.0,
                                           static_cast<int>(knots.size()), knots.data()));
    const check_status_list found = strict_cu_check(kinked, {check_not_g1, check_irregular});
    EXPECT_TRUE(found.contains(check_not_g1));
    EXPECT_FALSE(found.contains(check_irregular));
}

TEST(StrictCuCheck, ParIntcurveOffItsSurface) {
    const spline sheet(bumpy_patch());
    std::unique_ptr<intcurve> line(sheet.u_param_line(0.5));
    EXPECT_TRUE(strict_cu_check(*line, {check_bad_par_intcurve}).empty());
}

TEST(CheckGap, MeasuresTheLargerOneWayDistance) {
    straight a({0, 0, 0}, QOR::x_axis);
    straight b({0, 1e-4, 0}, QOR::x_axis);
    double gap = -1.0;
    double deviation = -1.0;
    EXPECT_TRUE(check_gap(a, b, {0, 1}, {0, 1}, 1e-3, gap, deviation, 0, false));
    EXPECT_NEAR(gap, 1e-4, 1e-9);
    EXPECT_EQ(gap, deviation);
    gap = deviation = -1.0;
    EXPECT_FALSE(check_gap(a, b, {0, 1}, {0, 1}, 1e-5, gap, deviation, 0, false));
    EXPECT_NEAR(gap, 1e-4, 1e-9);
    // A range that stops short leaves the rest of the other curve uncovered.
    EXPECT_FALSE(check_gap(a, b, {0, 1}, {0, 0.5}, 1e-3, gap, deviation));
    EXPECT_NEAR(gap, 0.5, 1e-6);
    // A circle against its own arc in two halves across the seam.
    const ellipse circle;
    EXPECT_TRUE(
        check_gap(circle, circle, {-1.0, 1.0}, {2 * pi - 1.0, 2 * pi + 1.0}, 1e-6, gap, deviation));
}
