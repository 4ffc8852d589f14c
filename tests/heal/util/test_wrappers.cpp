/*
 * Checks wrappers that run a geometric evaluation under an error trap and answer 1 or 0 in place
 * of an ordinary exception. Failures are provoked by a line that raises a chosen error, by curves
 * without a spline, by null splines and by requests that cannot be met. The pending error is state
 * shared by all calls, so the tests check that a trapped failure leaves none and clear it
 * themselves after an error that passes through. The last tests settle what the output pointers
 * hold after each answer and who deletes the result.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/kernel/api_frame.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// A straight line whose projection raises the error it is given.
class failing_straight : public straight {
  public:
    explicit failing_straight(err_mess_type error) : error_(error) {}
    void point_perp(const QOR::position&, QOR::position*, QOR::unit_vector*, QOR::vector*,
                    const double*, double*, bool) const override {
        sys_error(error_, "injected projection failure");
    }

  private:
    err_mess_type error_;
};

// Stands for the errors a trap may absorb, being neither the interrupt nor the unrecoverable
// error.
err_mess_type ordinary_error() {
    return base_error_code(base_error::INVALID_CONSTRUCTION);
}

// An ordinary error becomes 0 with nothing pending, so the caller's next
// frame succeeds; an interrupt and the unrecoverable error pass the trap.
TEST(HealWrappers, TrapAgainstEachKindOfError) {
    struct row {
        const char* what;
        err_mess_type error;
        bool passes;
    };
    const row rows[] = {
        {"ordinary", ordinary_error(), false},
        {"interrupt", interrupt_error_number(), true},
        {"unrecoverable", unrecoverable_error_number(), true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        failing_straight line(r.error);
        QOR::position foot;
        double t = 0.0;
        if (r.passes) {
            try {
                zm_wrap_curve_point_perp(line, {1, 1, 0}, &foot, nullptr, nullptr, &t, 0);
                // Reached only if the wrapper returns. This failure is not fatal, so the remaining
                // rows still run.
                ADD_FAILURE() << "the error did not pass the trap";
            } catch (const obri_exception& e) {
                EXPECT_EQ(e.error_number(), r.error);
            }
            // The exception went past the wrapper, so the test clears the pending error before the
            // frame below and the next row.
            set_pending_error(no_pending_error);
        } else {
            EXPECT_EQ(zm_wrap_curve_point_perp(line, {1, 1, 0}, &foot, nullptr, nullptr, &t, 0), 0);
            // The line overrides only its projection, and the parameter wrapper is expected to
            // fail on it as well.
            EXPECT_EQ(zm_wrap_curve_param(line, &t, {1, 1, 0}, nullptr), 0);
            EXPECT_EQ(get_pending_error(), no_pending_error);
        }
        // The frame does no work of its own, so it can fail only through state left behind by the
        // calls above.
        EXPECT_TRUE(api_frame(bb_type::api, [] {}).ok());
    }
}

TEST(HealWrappers, InterruptInsideATrapReachesTheCallersFrame) {
    failing_straight line(interrupt_error_number());
    // Tells the two outcomes apart: had the wrapper turned the interrupt into a 0, the lambda
    // would run on and set this flag.
    bool frame_body_ended = false;
    try {
        // The frame does not turn the interrupt into a failed outcome either, so the exception has
        // to come out of this call.
        api_frame(bb_type::api, [&] {
            double t = 0.0;
            zm_wrap_curve_param(line, &t, {0, 1, 0}, nullptr);
            frame_body_ended = true;
        });
        ADD_FAILURE() << "the frame did not pass the interrupt on";
    } catch (const obri_exception& e) {
        EXPECT_EQ(e.error_number(), interrupt_error_number());
    }
    EXPECT_FALSE(frame_body_ended);
    set_pending_error(no_pending_error);
}

// Each evaluation on good geometry answers 1 with its result, and on
// geometry it cannot evaluate answers 0.
TEST(HealWrappers, EvaluationsOnGoodAndBadGeometry) {
    const straight x_axis({0, 0, 0}, {1, 0, 0});
    // Built without a spline, this curve gives the wrappers nothing to evaluate.
    const intcurve no_spline;
    const plane xy({0, 0, 0}, {0, 0, 1});
    // The owners keep the splines for the whole test, and the wrappers only borrow them through
    // get().
    bs3_curve_owner cubic(make_cubic_curve());
    bs3_surface_owner patch(make_bicubic_patch());

    // Starts at a value no call below should give, so an output left unwritten would show.
    // Projecting (0.25, 3, 0) onto the x axis drops the 3 and gives t = 0.25.
    double t = -1.0;
    EXPECT_EQ(zm_wrap_curve_param(x_axis, &t, {0.25, 3, 0}, nullptr), 1);
    EXPECT_DOUBLE_EQ(t, 0.25);
    EXPECT_EQ(zm_wrap_curve_param(no_spline, &t, {0.25, 3, 0}, nullptr), 0);
    QOR::position p;
    EXPECT_EQ(zm_wrap_curve_eval_position(x_axis, 2.0, &p), 1);
    EXPECT_DOUBLE_EQ(p.x(), 2.0);
    EXPECT_EQ(zm_wrap_curve_eval_position(no_spline, 0.5, &p), 0);

    QOR::par_pos uv;
    QOR::position foot;
    QOR::unit_vector normal;
    EXPECT_EQ(zm_wrap_surface_param(xy, &uv, {0.5, 0.25, 7}, nullptr), 1);
    EXPECT_EQ(zm_wrap_surface_point_perp(xy, {0.5, 0.25, 7}, &foot, &normal, nullptr, &uv, 0), 1);
    EXPECT_DOUBLE_EQ(foot.z(), 0.0);
    EXPECT_DOUBLE_EQ(normal.z(), 1.0);

    const QOR::position on_cubic = bs3_curve_position(0.3, cubic.get());
    EXPECT_EQ(zm_wrap_bs3_curve_invert(&t, on_cubic, 1e-6, cubic.get()), 1);
    EXPECT_NEAR(t, 0.3, 1e-6);
    // Inversion needs a point on the curve to within the tolerance. Five units above it is far
    // outside 1e-6, so the answer is 0.
    EXPECT_EQ(zm_wrap_bs3_curve_invert(&t, on_cubic + QOR::vector(0, 0, 5), 1e-6, cubic.get()), 0);
    EXPECT_EQ(zm_wrap_bs3_curve_perp({0.5, 1, 0}, cubic.get(), &foot, nullptr, nullptr, &t), 1);
    EXPECT_EQ(zm_wrap_bs3_curve_perp({0.5, 1, 0}, nullptr, &foot, nullptr, nullptr, &t), 0);
    EXPECT_EQ(zm_wrap_bs3_surface_invert(&uv, {0.5, 0.5, 0.2}, patch.get()), 1);
    EXPECT_EQ(zm_wrap_bs3_surface_invert(&uv, {0.5, 0.5, 0.2}, nullptr), 0);
    EXPECT_EQ(zm_wrap_bs3_surface_perp({0.5, 0.5, 1}, patch.get(), &foot, &normal), 1);
    EXPECT_EQ(zm_wrap_bs3_surface_perp({0.5, 0.5, 1}, nullptr, &foot, &normal), 0);
    // One check covers all the failures above: none of them may leave an error pending.
    EXPECT_EQ(get_pending_error(), no_pending_error);
}

TEST(HealWrappers, PcurveEvaluation) {
    const QOR::par_pos ends[] = {{0.0, 0.0}, {1.0, 2.0}};
    const double knots[] = {0.0, 0.0, 1.0, 1.0};
    bs2_curve line = bs2_curve_from_ctrlpts(1, false, 0, 0, 2, ends, nullptr, 0.0, 4, knots);
    ASSERT_NE(line, nullptr);
    const pcurve on_plane(line, 0.0, plane({0, 0, 0}, {0, 0, 1}));
    QOR::par_pos uv;
    const double half = 0.5;
    // The given parameter decides the result, not the model point: halfway along the line from (0,
    // 0) to (1, 2) lies (0.5, 1).
    EXPECT_EQ(zm_wrap_pcurve_eval_position(on_plane, &uv, {0, 0, 0}, &half), 1);
    EXPECT_DOUBLE_EQ(uv.u(), 0.5);
    EXPECT_DOUBLE_EQ(uv.v(), 1.0);
    const pcurve no_curve;
    EXPECT_EQ(zm_wrap_pcurve_eval_position(no_curve, &uv, {0, 0, 0}, &half), 0);
    EXPECT_EQ(get_pending_error(), no_pending_error);
}

TEST(HealWrappers, SubsetAndConstructionGiveNullOnFailure) {
    bs3_curve_owner cubic(make_cubic_curve());
    bs3_curve piece = nullptr;
    EXPECT_EQ(zm_wrap_bs3_curve_subset(piece, cubic.get(), {0.25, 0.75}, 0.0), 1);
    ASSERT_NE(piece, nullptr);
    // A successful subset is a new spline that the caller has to delete.
    bs3_curve_delete(piece);
    // Starts from a live pointer so that the failing call has to overwrite it with null. The range
    // 0.5 to 0.5 has no length, and the spline stays with its owner.
    piece = cubic.get();
    EXPECT_EQ(zm_wrap_bs3_curve_subset(piece, cubic.get(), {0.5, 0.5}, 0.0), 0);
    EXPECT_EQ(piece, nullptr);

    intcurve* made = nullptr;
    EXPECT_EQ(zm_wrap_make_intcurve(made, nullptr, 0.0, nullptr, nullptr), 0);
    EXPECT_EQ(made, nullptr);
    bs3_curve spline = make_cubic_curve();
    EXPECT_EQ(zm_wrap_make_intcurve(made, spline, 1e-6, nullptr, nullptr), 1);
    ASSERT_NE(made, nullptr);
    // The intcurve holds the very spline it was given, not a copy, so deleting the intcurve is all
    // the cleaning up that is done here.
    EXPECT_EQ(made->cur(), spline);
    delete made;
}

// The extended copy is the caller's on both answers: it reaches over the
// interval with its old part unchanged, and a request the curve cannot meet
// (a spline cannot reach an unbounded range) leaves it as it was.
TEST(HealWrappers, ExtendIntcurve) {
    const intcurve forward(make_cubic_curve());
    const intcurve backward = -forward;
    // Both senses are tried because a reversed intcurve counts its parameter against that of its
    // spline.
    for (const intcurve* ic : {&forward, &backward}) {
        SCOPED_TRACE(ic == &forward ? "forward" : "reversed");
        const QOR::interval inside = ic->param_range();
        // Widening moves both ends, as 0..1 would become -1..2, so the curve has to grow at its
        // start as well as at its end.
        const QOR::interval wider = inside.widened(1.0);
        curve* copy = nullptr;
        EXPECT_EQ(zm_wrap_extend_intcurve(*ic, copy, wider), 1);
        ASSERT_NE(copy, nullptr);
        // The copy may reach further than asked, but not less far.
        EXPECT_LE(copy->param_range().low(), wider.low());
        EXPECT_GE(copy->param_range().high(), wider.high());
        for (double t : {inside.low(), inside.mid_pt(), inside.high()}) {
            EXPECT_NEAR((copy->eval_position(t) - ic->eval_position(t)).len(), 0.0, 1e-9);
        }
        delete copy;
        // Reset so that the check after the failing call shows that the call itself supplied a
        // copy. A caller that deletes only on answer 1 would leak it.
        copy = nullptr;
        EXPECT_EQ(zm_wrap_extend_intcurve(*ic, copy, QOR::interval::infinite()), 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->param_range().low(), inside.low());
        EXPECT_EQ(copy->param_range().high(), inside.high());
        delete copy;
    }
}

// Without a spline there is nothing to copy: 0 at once in every behaviour
// version, the older included, and no copy.
TEST(HealWrappers, ExtendWithoutSplineAnswersZeroInEveryVersion) {
    const intcurve no_spline;
    for (int version : {bv::latest, bv::v2130000 - 1}) {
        scoped_behaviour_version older(version);
        // A marker that is neither null nor ever dereferenced: finding null afterwards proves that
        // the wrapper wrote it.
        curve* copy = reinterpret_cast<curve*>(1);
        EXPECT_EQ(zm_wrap_extend_intcurve(no_spline, copy, {0.0, 1.0}), 0) << version;
        EXPECT_EQ(copy, nullptr);
    }
}

}  // namespace
