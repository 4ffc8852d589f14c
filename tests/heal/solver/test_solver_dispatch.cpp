// The dispatchers and the sequential solve: type rows without a rule,
// re-anchoring on the moving surface's reference point, and the entry
// points' answers for splines, missing neighbours and missing geometry.

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using QOR::position;
using QOR::unit_vector;
using QOR::vector;

class SolverDispatch : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

TEST_F(SolverDispatch, ReAnchoringKeepsTheReferencePointOfEveryKind) {
    std::vector<std::pair<std::unique_ptr<surface>, position>> kinds;
    kinds.emplace_back(std::make_unique<plane>(position(1, 2, 3), QOR::z_axis), position(1, 2, 3));
    kinds.emplace_back(
        std::make_unique<cone>(position(4, 0, 1), QOR::z_axis, vector(2, 0, 0), 1.0, 0.0, 1.0),
        position(4, 0, 1));
    kinds.emplace_back(std::make_unique<sphere>(position(-1, 5, 0), 2.0), position(-1, 5, 0));
    kinds.emplace_back(std::make_unique<torus>(position(0, 3, 3), QOR::x_axis, 5.0, 1.0),
                       position(0, 3, 3));
    const ZM_Snap_Solver solver(nullptr);
    for (const auto& [s, reference] : kinds) {
        ZM_Trans turn(QOR::rotate_transf(0.3, vector(1, 1, 0)) * QOR::scale_transf(1.01), 1.0, 1.0);
        solver.anchor_rotation(*s, &turn);
        EXPECT_LT(QOR::distance(turn.transform().apply(reference), reference), 1e-12)
            << s->type_name();
        // Still the same turn: directions map as before.
        const vector d = vector(0, 0, 1) * turn.transform();
        const vector expected =
            vector(0, 0, 1) * (QOR::rotate_transf(0.3, vector(1, 1, 0)) * QOR::scale_transf(1.01));
        EXPECT_LT((d - expected).len(), 1e-12) << s->type_name();
    }
}

TEST_F(SolverDispatch, TypesWithoutARuleAnswerNoRuleAndLeaveTheOutput) {
    const sphere ball(position(0, 0, 0), 1.0);
    const plane floor(position(0, 0, -1), QOR::z_axis);
    const cone cyl(position(0, 0, 0), QOR::z_axis, vector(1, 0, 0), 1.0, 0.0, 1.0);
    ZM_Snap_Solver solver(nullptr);
    ZM_Trans out;
    EXPECT_EQ(solver.rotate_against_one(ball, floor, &out), SNAP_NO_RULE);
    EXPECT_EQ(solver.rotate_against_one(ball, cyl, &out), SNAP_NO_RULE);
    EXPECT_EQ(solver.scale_against_one(floor, floor, &out), SNAP_NO_RULE);
    EXPECT_EQ(solver.translate_against_one(ball, floor, &out), SNAP_NO_RULE);
    EXPECT_EQ(solver.rotate_against_two(ball, floor, floor, &out), SNAP_NO_RULE);
    EXPECT_EQ(solver.rotate_against_three_planes(cyl, floor, ball, floor, &out), SNAP_NO_RULE);
    EXPECT_EQ(solver.scale_against_three_planes(floor, floor, floor, floor, &out), SNAP_NO_RULE);
    EXPECT_TRUE(out.transform().is_identity());
}

TEST_F(SolverDispatch, EntryPointsRefuseSplinesMissingNeighboursAndMissingGeometry) {
    auto* flat = new PLANE(position(0, 0, 0), QOR::z_axis);
    auto* ball = new SPHERE(position(0, 0, 2), 1.0);
    auto* patch = new SPLINE(spline(kernel_test::make_bicubic_patch()));
    ZM_Snap_Solver solver(nullptr);
    ZM_Trans out;
    EXPECT_EQ(solver.snap_to_surface(flat, patch, &out), SNAP_UNREACHABLE);
    EXPECT_EQ(solver.snap_to_surface(patch, flat, &out), SNAP_UNREACHABLE);
    EXPECT_EQ(solver.snap_to_two_surfaces(flat, flat, patch, &out), SNAP_UNREACHABLE);
    EXPECT_EQ(solver.snap_to_surface(flat, nullptr, &out), SNAP_UNREACHABLE);
    // A sphere against a plane has no rule in any of the three steps.
    EXPECT_EQ(solver.snap_to_surface(ball, flat, &out), SNAP_NO_RULE);
    ENTITY_LIST none;
    EXPECT_EQ(solver.snap_to_faces(flat, none, &out), SNAP_UNREACHABLE);
    ENTITY_LIST with_spline;
    with_spline.add(patch);
    EXPECT_EQ(solver.snap_to_faces(flat, with_spline, &out), SNAP_UNREACHABLE);
    EXPECT_EQ(solver.snap_two_faces(nullptr, nullptr, &out), SNAP_UNREACHABLE);
    EXPECT_TRUE(out.transform().is_identity());
    EXPECT_EQ(flat->equation(), plane(position(0, 0, 0), QOR::z_axis));
    for (SURFACE* s :
         {static_cast<SURFACE*>(flat), static_cast<SURFACE*>(ball), static_cast<SURFACE*>(patch)}) {
        s->lose();
    }
}

}  // namespace
