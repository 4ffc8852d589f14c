// The solver context and its motions: ZM_Trans products and inverses, the
// step solves at their limits, the combiners' table, and the context's copy
// from and write-back to the body's analytic aggregate.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/torus.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using QOR::position;
using QOR::unit_vector;
using QOR::vector;

constexpr double pi = 3.14159265358979323846;

// Healing is switched on before a test and off after it. The ASSERT makes a failed start skip the
// test body, while TearDown still runs. Tests that build a body use this fixture; the purely
// numeric suites above do without it.
class SnapSolver : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

double gap(const position& a, const position& b) {
    return QOR::distance(a, b);
}

TEST(ZmTrans, ProductAppliesTheLeftOperandFirstAndMultipliesTheScales) {
    // One point is enough to tell the two orders apart: turning first would leave the origin in
    // place, and the shift would then end at (1,0,0). The scales multiply pairwise, 2.0 * 0.5 =
    // 1.0 and 2.0 * 3.0 = 6.0.
    const ZM_Trans shift(QOR::translate_transf(vector(1, 0, 0)), 2.0, 2.0);
    const ZM_Trans turn(QOR::rotate_transf(pi / 2, vector(0, 0, 1)), 0.5, 3.0);
    const ZM_Trans both = shift * turn;
    // (0,0,0) shifted to (1,0,0), then turned to (0,1,0).
    EXPECT_LT(gap(both.transform().apply(position(0, 0, 0)), position(0, 1, 0)), 1e-12);
    EXPECT_DOUBLE_EQ(both.get_minor_scale(), 1.0);
    EXPECT_DOUBLE_EQ(both.get_major_scale(), 6.0);
    const ZM_Trans by_pointer = shift * &turn;
    EXPECT_EQ(by_pointer.transform(), both.transform());
    // A null right operand counts as no motion, so the product keeps the transform of the left
    // one.
    EXPECT_EQ((shift * static_cast<const ZM_Trans*>(nullptr)).transform(), shift.transform());
}

TEST(ZmTrans, InverseUndoesTheTransformAndKeepsAZeroScaleAtZero) {
    struct row {
        double minor, major, inverse_minor, inverse_major;
    };
    // Inverse scales are reciprocals with the sign kept, so -2 gives -0.5. Zero has no reciprocal
    // and must come back as 0, not as an infinity.
    const std::vector<row> rows = {
        {2.0, 0.0, 0.5, 0.0}, {0.0, 4.0, 0.0, 0.25}, {1.0, 1.0, 1.0, 1.0}, {-2.0, 0.5, -0.5, 2.0}};
    // Rotation, translation and scaling are mixed so that the inverse has to undo all three, and
    // in the reverse order.
    const QOR::transf motion = QOR::rotate_transf(0.3, vector(1, 2, 3)) *
                               QOR::translate_transf(vector(0.5, -1, 2)) * QOR::scale_transf(1.5);
    for (const row& r : rows) {
        const ZM_Trans t(motion, r.minor, r.major);
        const ZM_Trans inv = t.inverse();
        EXPECT_DOUBLE_EQ(inv.get_minor_scale(), r.inverse_minor);
        EXPECT_DOUBLE_EQ(inv.get_major_scale(), r.inverse_major);
        const position p(0.7, -0.2, 3.1);
        // The left operand acts first, so t moves p away and inv has to bring it back.
        EXPECT_LT(gap((t * inv).transform().apply(p), p), 1e-12);
    }
}

TEST(ZmTrans, ATorusTakesTheTwoScalesAndOtherSurfacesIgnoreThem) {
    const ZM_Trans t(QOR::translate_transf(vector(0, 0, 1)), 2.0, 3.0);
    // The motion is a pure shift, so the radii can change only through the two scales: the major
    // one takes 10 to 30 and the minor one takes 1 to 2.
    torus tor(position(0, 0, 0), QOR::z_axis, 10.0, 1.0);
    zm_transform_surface(tor, t);
    EXPECT_DOUBLE_EQ(tor.major_radius(), 30.0);
    EXPECT_DOUBLE_EQ(tor.minor_radius(), 2.0);
    EXPECT_LT(gap(tor.centre(), position(0, 0, 1)), 1e-12);
    sphere sph(position(0, 0, 0), 4.0);
    // Here the transform itself scales by 0.5 and takes the radius from 4 to 2. Were 2.0 or 3.0
    // applied as well, the result would be 4 or 6.
    zm_transform_surface(sph, ZM_Trans(QOR::scale_transf(0.5), 2.0, 3.0));
    EXPECT_DOUBLE_EQ(sph.radius(), 2.0);
}

// -------- step solves --------

unit_vector tilted(double angle) {
    // The result lies in the xz plane, turned by the angle from +z towards +x, so its angle to the
    // z axis is known exactly.
    return unit_vector(std::sin(angle), 0.0, std::cos(angle));
}

// The angle between the lines through two directions.
double line_angle(const vector& a, const vector& b) {
    // The absolute value drops the direction along the line, which keeps the answer between 0 and
    // pi/2. Rounding can lift the quotient just above 1, where acos gives NaN, hence the min.
    const double c = std::abs(QOR::dot(a, b)) / (a.len() * b.len());
    return std::acos(std::min(c, 1.0));
}

TEST(StepSolves, RotationReachesTheWantedAngleWithinItsLimits) {
    struct row {
        const char* name;
        unit_vector u;
        vector v;
        double wanted;
        snap expected;
    };
    // This repeats the max_angle that a context without an aggregate starts with; the rows are
    // laid out around it and must change if that default does.
    const double max_angle = 0.001;
    // What counts is the turn still needed between the two lines. A direction at pi - 0.0005 is
    // only 0.0005 from the z line, and pi/2 - 0.0007 is 0.0007 short of a right angle, so both
    // move. The factor 1 - 1e-9 keeps rounding from lifting the limit row over 0.001. In the last
    // row the directions agree, and only the length, 0.002 off that of u, stops the solve.
    const std::vector<row> rows = {
        {"equal directions", QOR::z_axis, QOR::z_axis, 0.0, SNAP_HOLDS},
        {"opposite directions are parallel lines", QOR::z_axis, -QOR::z_axis, 0.0, SNAP_HOLDS},
        {"a small tilt", tilted(0.0005), QOR::z_axis, 0.0, SNAP_MOVED},
        {"an obtuse small tilt", tilted(pi - 0.0005), QOR::z_axis, 0.0, SNAP_MOVED},
        {"exactly the maximum angle", tilted(max_angle * (1 - 1e-9)), QOR::z_axis, 0.0, SNAP_MOVED},
        {"beyond the maximum angle", tilted(0.002), QOR::z_axis, 0.0, SNAP_UNREACHABLE},
        {"near a right angle", tilted(pi / 2 - 0.0007), QOR::z_axis, pi / 2, SNAP_MOVED},
        {"a right angle wanted of parallel lines", QOR::z_axis, QOR::z_axis, pi / 2,
         SNAP_UNREACHABLE},
        {"v too long", QOR::z_axis, vector(0, 0, 1.002), 0.0, SNAP_UNREACHABLE},
    };
    const ZM_Snap_Solver solver(nullptr);
    for (const row& r : rows) {
        ZM_Trans out;
        EXPECT_EQ(solver.solve_rotation(r.u, r.v, r.wanted, &out), r.expected) << r.name;
        // Only a move may write a turn. For a hold or a failure the output has to stay the
        // identity it was constructed with, so that no partial turn leaks out.
        if (r.expected == SNAP_MOVED) {
            const vector moved = r.u * out.transform();
            EXPECT_NEAR(line_angle(moved, r.v), r.wanted, 1e-9) << r.name;
        } else {
            EXPECT_TRUE(out.transform().is_identity()) << r.name;
        }
    }
}

TEST(StepSolves, RotationAboutTheFallbackNeedsAnAxis) {
    ZM_Snap_Solver solver(nullptr);
    // A quarter turn is about 1.571, far over the default limit of 0.001. Raising the limit leaves
    // the choice of axis as the only thing that can fail here.
    solver.max_angle = 2.0;
    ZM_Trans out;
    // u = v: the turn is about u x fallback.
    ASSERT_EQ(solver.solve_rotation(QOR::z_axis, QOR::z_axis, pi / 2, &out), SNAP_MOVED);
    EXPECT_NEAR(line_angle(QOR::z_axis * out.transform(), QOR::z_axis), pi / 2, 1e-9);
    // u, v and the fallback parallel: there is no axis.
    ZM_Trans none;
    // The last argument replaces the default fallback. With all three along x both cross products
    // vanish, so the solve has to give up and leave the output alone, even though the angle is
    // within the limit.
    EXPECT_EQ(solver.solve_rotation(QOR::x_axis, QOR::x_axis, pi / 2, &none, QOR::x_axis),
              SNAP_UNREACHABLE);
    EXPECT_TRUE(none.transform().is_identity());
}

TEST(StepSolves, ScaleAndTranslationAtTheirLimits) {
    const ZM_Snap_Solver solver(nullptr);
    struct scale_row {
        double a, b;
        snap expected;
    };
    // Signs are ignored, so -2 to 2 already holds and -3 to 2.9995 is a small shrink. Zero cannot
    // be scaled to anything else. A change of 0.001 is still made, one of 0.0011 is not.
    const std::vector<scale_row> scales = {
        {0.0, 1.0, SNAP_UNREACHABLE}, {-2.0, 2.0, SNAP_HOLDS},         {1.0, 1.0005, SNAP_MOVED},
        {1.0, 1.001, SNAP_MOVED},     {1.0, 1.0011, SNAP_UNREACHABLE}, {-3.0, 2.9995, SNAP_MOVED},
    };
    for (const scale_row& r : scales) {
        ZM_Trans out;
        EXPECT_EQ(solver.solve_scale(r.a, r.b, &out), r.expected) << r.a << " to " << r.b;
        if (r.expected == SNAP_MOVED) {
            // The scaling found is positive, so it maps magnitudes and does not turn the sign of a
            // into that of b.
            EXPECT_NEAR(std::abs(r.a) * out.transform().scaling(), std::abs(r.b), 1e-12);
        }
    }
    struct move_row {
        position p, q;
        double wanted;
        snap expected;
    };
    // The move needed is the difference between the present and the wanted distance: 2 to 1.995
    // takes 0.005, and 3 to 3.008 moves the points apart by 0.008. Going from 2 to 1.99 takes
    // 0.01, the default max_move, and is refused. A negative distance cannot be met, and
    // coincident points give no direction to part along, even for 0.005.
    const std::vector<move_row> moves = {
        {position(0, 0, 0), position(0, 0, 0), -1.0, SNAP_UNREACHABLE},
        {position(0, 0, 0), position(0, 0, 2), 2.0, SNAP_HOLDS},
        {position(0, 0, 0), position(0, 0, 2), 1.995, SNAP_MOVED},
        {position(0, 0, 0), position(0, 3, 0), 3.008, SNAP_MOVED},
        {position(0, 0, 0), position(0, 0, 2), 1.99, SNAP_UNREACHABLE},
        {position(1, 1, 1), position(1, 1, 1), 0.005, SNAP_UNREACHABLE},
    };
    for (const move_row& r : moves) {
        ZM_Trans out;
        EXPECT_EQ(solver.solve_translation(r.p, r.q, r.wanted, &out), r.expected) << r.wanted;
        if (r.expected == SNAP_MOVED) {
            // Only p is carried by the result; q stays where it is.
            EXPECT_NEAR(gap(out.transform().apply(r.p), r.q), r.wanted, 1e-12);
        }
    }
}

// -------- combiners --------

TEST(Combiners, FollowTheirTable) {
    // The shifts run along different axes, so the image of the origin shows which transform came
    // out: (1,0,0), (0,2,0) or, for the product, (1,2,0). Translations commute, so the table does
    // not pin down the order of the product.
    const ZM_Trans t1(QOR::translate_transf(vector(1, 0, 0)), 1.0, 1.0);
    const ZM_Trans t2(QOR::translate_transf(vector(0, 2, 0)), 1.0, 1.0);
    enum pick : int { none, first, second, product };
    struct expectation {
        snap code;
        pick transform;
    };
    struct row {
        snap a, b;
        expectation ok_first, pick_first, compose, lenient;
    };
    const snap x = SNAP_UNREACHABLE;
    const snap z = SNAP_NO_RULE;
    // Reading the columns: the first prefers a hold, then the first move; the second prefers a
    // move, the first before the second, then a hold. The third needs both results to be good and
    // multiplies two moves. The fourth does the same but passes over a failed operand. When
    // nothing usable is left the code is SNAP_UNREACHABLE, also where an operand was SNAP_NO_RULE.
    const std::vector<row> rows = {
        {SNAP_HOLDS,
         SNAP_HOLDS,
         {SNAP_HOLDS, none},
         {SNAP_HOLDS, none},
         {SNAP_HOLDS, none},
         {SNAP_HOLDS, none}},
        {SNAP_MOVED,
         SNAP_MOVED,
         {SNAP_MOVED, first},
         {SNAP_MOVED, first},
         {SNAP_MOVED, product},
         {SNAP_MOVED, product}},
        {SNAP_MOVED,
         SNAP_HOLDS,
         {SNAP_HOLDS, none},
         {SNAP_MOVED, first},
         {SNAP_MOVED, first},
         {SNAP_MOVED, first}},
        {SNAP_HOLDS,
         SNAP_MOVED,
         {SNAP_HOLDS, none},
         {SNAP_MOVED, second},
         {SNAP_MOVED, second},
         {SNAP_MOVED, second}},
        {SNAP_MOVED, z, {SNAP_MOVED, first}, {SNAP_MOVED, first}, {x, none}, {SNAP_MOVED, first}},
        {SNAP_MOVED, x, {SNAP_MOVED, first}, {SNAP_MOVED, first}, {x, none}, {SNAP_MOVED, first}},
        {x,
         SNAP_MOVED,
         {SNAP_MOVED, second},
         {SNAP_MOVED, second},
         {x, none},
         {SNAP_MOVED, second}},
        {SNAP_HOLDS, z, {SNAP_HOLDS, none}, {SNAP_HOLDS, none}, {x, none}, {SNAP_HOLDS, none}},
        {x, SNAP_HOLDS, {SNAP_HOLDS, none}, {SNAP_HOLDS, none}, {x, none}, {SNAP_HOLDS, none}},
        {z, x, {x, none}, {x, none}, {x, none}, {x, none}},
    };
    using combiner = snap (*)(snap, const ZM_Trans*, snap, const ZM_Trans*, ZM_Trans*);
    const position origin(0, 0, 0);
    // For none the origin itself is returned, since an output that was not written is still the
    // identity.
    const auto moved_to = [&](pick p) {
        switch (p) {
            case first:
                return position(1, 0, 0);
            case second:
                return position(0, 2, 0);
            case product:
                return position(1, 2, 0);
            case none:
                break;
        }
        return origin;
    };
    for (const row& r : rows) {
        // The order here has to match the order of the expectations in a row, as the column number
        // in a failure message counts from 0 along this list.
        const std::pair<combiner, expectation> cases[] = {
            {zm_pick_solve_result_ok_first, r.ok_first},
            {zm_pick_solve_result, r.pick_first},
            {zm_compose_solve_results, r.compose},
            {zm_compose_solve_results_lenient, r.lenient},
        };
        int column = 0;
        for (const auto& [combine, want] : cases) {
            // A fresh output for each combiner keeps a transform left by the one before from
            // hiding a missing write.
            ZM_Trans out;
            EXPECT_EQ(combine(r.a, &t1, r.b, &t2, &out), want.code)
                << "column " << column << " for " << r.a << ", " << r.b;
            EXPECT_LT(gap(out.transform().apply(origin), moved_to(want.transform)), 1e-12)
                << "column " << column << " for " << r.a << ", " << r.b;
            ++column;
        }
    }
}

// -------- the context and the aggregate --------

TEST_F(SnapSolver, WithoutAnAggregateTheContextTakesTheDefaultsAndLeavesNothing) {
    BODY* body = kernel_test::make_block_with_geometry();
    // A null body and a body without an aggregate must give the same defaults.
    for (BODY* b : {static_cast<BODY*>(nullptr), body}) {
        ZM_Snap_Solver solver(b);
        EXPECT_EQ(solver.max_angle, 0.001);
        EXPECT_EQ(solver.max_scale, 0.001);
        EXPECT_EQ(solver.max_move, 0.01);
        EXPECT_EQ(solver.tol, 0.01);
        // The three sameness tolerances are a tenth of the platform's own, so they are stricter
        // than its usual comparisons.
        EXPECT_EQ(solver.same_point_tol, QOR::get_resabs() / 10);
        EXPECT_EQ(solver.same_angle_tol, QOR::get_resnor() / 10);
        EXPECT_EQ(solver.same_scale_tol, QOR::get_resmch() / 10);
        EXPECT_EQ(solver.do_tangent_snapping, 1);
        // The count is changed on purpose: when the context ends there is no aggregate to receive
        // it, and the check after the loop shows that none was created for it.
        solver.coincident_count = 5;
    }
    EXPECT_EQ(find_aggr_analytic(body), nullptr);
    kernel_test::delete_model(body);
}

TEST_F(SnapSolver, TheContextWritesBackCountsAndFlagsButNotItsLimits) {
    BODY* body = kernel_test::make_block_with_geometry();
    auto* aggregate = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    ASSERT_EQ(find_aggr_analytic(body), aggregate);
    // A value other than the default 0.001 shows that the context really reads the aggregate.
    aggregate->set_rot_tol(0.002);
    {
        ZM_Snap_Solver solver(body);
        // With an aggregate the scale limit starts at 0.01, ten times the 0.001 used without one.
        EXPECT_EQ(solver.max_scale, 0.01);
        EXPECT_EQ(solver.max_angle, 0.002);
        // Clamping to 0 brings the angle, the move and the tolerance down to 0, but only in this
        // context.
        solver.clamp_to_node_tol(0.0);
        EXPECT_EQ(solver.max_angle, 0.0);
        EXPECT_EQ(solver.max_move, 0.0);
        EXPECT_EQ(solver.tol, 0.0);
        // This too changes the context alone; the aggregate is still expected to answer 0.002
        // below.
        solver.set_rot_tol(0.5);
        solver.coincident_count += 2;
        solver.stage = 23;
        solver.do_unstable = 0;
    }
    // The write-back happens when the context goes out of scope, so these checks have to stand
    // after its closing brace.
    EXPECT_EQ(aggregate->solver_globals().coincident_count, 2);
    EXPECT_EQ(aggregate->solver_globals().stage, 23);
    EXPECT_EQ(aggregate->do_unstable(), 0);
    EXPECT_EQ(aggregate->solver_globals().max_move, 0.01);
    EXPECT_EQ(aggregate->solver_globals().max_scale, 0.01);
    EXPECT_EQ(aggregate->get_rot_tol(), 0.002);
    EXPECT_EQ(aggregate->tol(), 0.01);
    {
        ZM_Snap_Solver solver(body);
        // A negative tolerance is ignored and the limits stay as read. The stage of 23 shows that
        // a later context picks up what an earlier one wrote back.
        solver.clamp_to_node_tol(-1.0);
        EXPECT_EQ(solver.max_angle, 0.002);
        EXPECT_EQ(solver.max_move, 0.01);
        EXPECT_EQ(solver.stage, 23);
    }
    kernel_test::delete_model(body);
}

TEST_F(SnapSolver, NestedContextsKeepEveryCount) {
    BODY* body = kernel_test::make_block_with_geometry();
    auto* aggregate = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    {
        // Both contexts are alive at once and start from an aggregate count of 0. If each simply
        // stored its own value, the inner would write 3 and the outer would then overwrite it with
        // 2 and reset vertex_count to 0. The changes have to add up instead: 1 + 3 + 1 = 5.
        ZM_Snap_Solver outer(body);
        outer.coincident_count += 1;
        {
            ZM_Snap_Solver inner(body);
            inner.coincident_count += 3;
            inner.vertex_count += 1;
        }
        outer.coincident_count += 1;
    }
    EXPECT_EQ(aggregate->solver_globals().coincident_count, 5);
    EXPECT_EQ(aggregate->solver_globals().vertex_count, 1);
    kernel_test::delete_model(body);
}

TEST_F(SnapSolver, AnUnwindingErrorStillWritesBackAndAFailedFrameUndoesIt) {
    BODY* body = kernel_test::make_block_with_geometry();
    auto* aggregate = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    const outcome kept = api_frame(bb_type::api, [&] {
        // The error is caught inside the frame, so the frame itself succeeds. The context is
        // destroyed on the way to the handler, and its count of 4 must be stored by then.
        try {
            ZM_Snap_Solver solver(body);
            solver.coincident_count += 4;
            sys_error(kernel_api_error_code(kernel_api_error::API_FAILED), "unwinding");
        } catch (const obri_exception&) {
        }
    });
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(aggregate->solver_globals().coincident_count, 4);
    // This time the error leaves the lambda and the frame fails. Whatever the context stored while
    // unwinding is rolled back, so the 4 from the first frame remains and the stage is still 0.
    const outcome failed = api_frame(bb_type::api, [&] {
        ZM_Snap_Solver solver(body);
        solver.coincident_count += 7;
        solver.stage = 1;
        sys_error(kernel_api_error_code(kernel_api_error::API_FAILED), "failing");
    });
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(aggregate->solver_globals().coincident_count, 4);
    EXPECT_EQ(aggregate->solver_globals().stage, 0);
    kernel_test::delete_model(body);
}

}  // namespace
