/*
 * Exercises three things: starting and stopping the intersectors, building a curve from a spline
 * and two surfaces, and lengthening curves beyond their ends. The start count and the failure hook
 * are shared by the whole process, so the first test has to balance its calls and switch the hook
 * off again. The building tests hand the same kind of spline to MAKE_CURVE with different surfaces
 * and look at which kind of curve comes out. The lengthening tests compare a curve before and
 * after extend_curve and then check which targets raise.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/error_trap.hpp"
#include "platform/intersect/curve_building.hpp"
#include "platform/intersect/intersect_errors.hpp"
#include "platform/intersect/intersectors.hpp"
#include "tests/platform/intersect/intersect_fixtures.hpp"

using namespace intersect_test;

TEST(Intersectors, StartsNestAndTheHookFailsTheStart) {
    EXPECT_EQ(initialize_intersectors(), 1);
    EXPECT_EQ(initialize_intersectors(), 1);
    // Starts are counted: after two starts the first stop only lowers the count, and the
    // intersectors stay up until the second.
    EXPECT_EQ(terminate_intersectors(), 1);
    EXPECT_TRUE(intersectors_started());
    EXPECT_EQ(terminate_intersectors(), 1);
    EXPECT_FALSE(intersectors_started());
    // A stop without a matching start answers 0 and must not push the count below zero.
    EXPECT_EQ(terminate_intersectors(), 0);
    TEST_fail_intersector_start(true);
    EXPECT_EQ(initialize_intersectors(), 0);
    EXPECT_FALSE(intersectors_started());
    TEST_fail_intersector_start(false);
    // A normal start after the failed one shows that the failure left nothing half started.
    EXPECT_EQ(initialize_intersectors(), 1);
    EXPECT_EQ(terminate_intersectors(), 1);
}

namespace {

// Turns the stretch of the line from t0 to t1 into a spline. The owner takes over the raw pointer
// and frees it.
bs3_curve_owner spline_of(const straight& line, double t0, double t1) {
    return bs3_curve_owner(bs3_curve_make_str(line, t0, t1));
}

}  // namespace

TEST(MakeCurve, KindFollowsWhereTheSplineLies) {
    const straight x_axis_line({0, 0, 0}, QOR::x_axis);
    // Runs from (0, 0, 0) to (2, 0, 0), which lies in both the floor z = 0 and the wall y = 0 but
    // is 5 away from the far wall y = 5.
    const bs3_curve_owner on_x = spline_of(x_axis_line, 0.0, 2.0);
    const plane floor({0, 0, 0}, QOR::z_axis);
    const plane wall({0, 0, 0}, QOR::y_axis);
    const plane far_wall({0, 5, 0}, QOR::y_axis);
    {
        MAKE_CURVE builder(on_x.get(), &floor, &wall);
        // The built curve belongs to the caller, so it goes straight into a unique_ptr.
        std::unique_ptr<curve> made(builder.make_curve());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(builder.result_subtype(), int_cur_kind::int_int);
        const auto& ic = static_cast<const intcurve&>(*made);
        ASSERT_NE(ic.surf1(), nullptr);
        EXPECT_EQ(ic.surf1()->type(), surface_kind::plane);
    }
    {
        MAKE_CURVE builder(on_x.get(), &floor, &far_wall);
        std::unique_ptr<curve> made(builder.make_curve());
        ASSERT_NE(made, nullptr);
        // The spline misses one surface, so it cannot stand as their intersection and is kept as
        // an exact curve. The deviation is its distance of 5 from the far wall.
        EXPECT_EQ(builder.result_subtype(), int_cur_kind::exact);
        EXPECT_NEAR(builder.deviation(), 5.0, 1e-9);
    }
    {
        MAKE_CURVE builder(on_x.get(), &floor, &far_wall);
        // With the exact form ruled out, nothing fits a spline that is off one surface: the result
        // is null and the subtype 0.
        builder.allow_exact = false;
        EXPECT_EQ(builder.make_curve(), nullptr);
        EXPECT_EQ(builder.result_subtype(), 0);
    }
    {
        MAKE_CURVE builder(nullptr, &floor, &wall);
        EXPECT_EQ(builder.make_curve(), nullptr);
    }
}

TEST(MakeCurve, ASplineAlongAParameterLineBecomesThatLine) {
    const spline sheet(bumpy_patch());
    const bs3_curve_owner line(bs3_curve_u_param_line(sheet.sur(), 0.25));
    // Far off the patch, so the spline can only be recognised by its place on the sheet, as a line
    // of constant parameter.
    const plane far_away({0, 0, 50}, QOR::z_axis);
    MAKE_CURVE builder(line.get(), &sheet, &far_away);
    std::unique_ptr<curve> made(builder.make_curve());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(builder.result_subtype(), int_cur_kind::par);
    const QOR::interval range = made->param_range();
    // Both ends are compared in order, so a curve running the opposite way would fail.
    EXPECT_LT(QOR::distance(made->eval_position(range.low()), bs3_curve_start(line.get())), 1e-6);
    EXPECT_LT(QOR::distance(made->eval_position(range.high()), bs3_curve_end(line.get())), 1e-6);
}

TEST(ExtendCurve, ASplineGrowsAtBothEndsAndKeepsItsOldPart) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        std::unique_ptr<intcurve> c(curve_through({{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}}));
        if (reversed) {
            c->negate();
        }
        // Read after the negation, which may change the parameter range; the target has to be
        // built from the range in force.
        const QOR::interval old_range = c->param_range();
        const double mid = old_range.mid_pt();
        const QOR::position before = c->eval_position(mid);
        const QOR::vector end_dir = c->eval_direction(old_range.high());
        const QOR::interval target = old_range.widened(0.25 * old_range.length());
        extension_info info;
        extend_curve(*c, target, true, &info);
        EXPECT_TRUE(info.extended_low);
        EXPECT_TRUE(info.extended_high);
        EXPECT_TRUE(c->param_range().contains(target, 1e-9));
        // Lengthening must not shift the parameters of the old part: the same parameter still
        // gives the same point.
        EXPECT_LT(QOR::distance(c->eval_position(mid), before), 1e-9);
        // The new end continues the old direction.
        EXPECT_GT(QOR::dot(c->eval_direction(old_range.high()), end_dir), 1.0 - 1e-6);
        // Looser than at the joint, because the added piece may bend: a dot product of 0.5 allows
        // up to 60 degrees.
        EXPECT_GT(QOR::dot(c->eval_direction(target.high()), end_dir), 0.5);
    }
}

TEST(ExtendCurve, LimitsWidenAndBadTargetsRaise) {
    straight line;
    line.limit({0.0, 1.0});
    extend_curve(line, {-1.0, 2.0});
    EXPECT_EQ(line.param_range(), QOR::interval(-1.0, 2.0));
    ellipse arc;
    arc.limit({0.0, 1.0});
    extend_curve(arc, {0.5, 2.0});
    // The result is the union of old range and target: [0, 1] with [0.5, 2] gives [0, 2], so a
    // target that starts later does not cut the low end.
    EXPECT_EQ(arc.param_range(), QOR::interval(0.0, 2.0));

    std::unique_ptr<intcurve> c(curve_through({{0, 0, 0}, {1, 1, 0}, {2, 0, 1}}));
    // A spline has to be given new data for the added length, so an infinite target cannot be met
    // and raises.
    const outcome unbounded = error_trap([&] { extend_curve(*c, QOR::interval::infinite()); });
    EXPECT_EQ(unbounded.error_number(), intersect_error_code(intersect_error::INVALID_ARGUMENT));
    const outcome empty = error_trap([&] { extend_curve(*c, QOR::interval()); });
    EXPECT_FALSE(empty.ok());
    intcurve no_data;
    const outcome none = error_trap([&] { extend_curve(no_data, {0.0, 1.0}); });
    // The target is fine here, but the curve has no spline to extend, which is reported under a
    // different code from a bad argument.
    EXPECT_EQ(none.error_number(), intersect_error_code(intersect_error::EXTENSION_FAILED));
}
