// The dispatchers and the sequential solve: type rows without a rule,
// re-anchoring on the moving surface's reference point, and the entry
// points' answers for splines, missing neighbours and missing geometry.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/torus.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using QOR::position;
using QOR::unit_vector;
using QOR::vector;

// Every test runs between one start and one end of healing. When the start does not answer 1, the
// fatal assertion skips the test body, and gtest still calls TearDown.
class SolverDispatch : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

// Each surface is paired with the point that has to stay fixed, written out by hand so that the
// check does not depend on the solver's own choice of point.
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
        // Built about the origin, this transform would move all four reference points, since none
        // of them lies there. The factor 1.01 makes the correction depend on scale as well as on
        // the turn: the shift has to be the point minus its fully transformed image.
        ZM_Trans turn(QOR::rotate_transf(0.3, vector(1, 1, 0)) * QOR::scale_transf(1.01), 1.0, 1.0);
        solver.anchor_rotation(*s, &turn);
        EXPECT_LT(QOR::distance(turn.transform().apply(reference), reference), 1e-12)
            << s->type_name();
        // Still the same turn: directions map as before.
        const vector d = vector(0, 0, 1) * turn.transform();
        // Vectors are not affected by the translation part, so comparing them shows that
        // re-anchoring changed only the shift and left the turn and the scale as they were.
        const vector expected =
            vector(0, 0, 1) * (QOR::rotate_transf(0.3, vector(1, 1, 0)) * QOR::scale_transf(1.01));
        EXPECT_LT((d - expected).len(), 1e-12) << s->type_name();
    }
}

// All seven calls write to the same output, so the one identity check at the end covers each of
// them. A rule added for any of these type pairs has to be taken out of this list.
TEST_F(SolverDispatch, TypesWithoutARuleAnswerNoRuleAndLeaveTheOutput) {
    const sphere ball(position(0, 0, 0), 1.0);
    const plane floor(position(0, 0, -1), QOR::z_axis);
    const cone cyl(position(0, 0, 0), QOR::z_axis, vector(1, 0, 0), 1.0, 0.0, 1.0);
    ZM_Snap_Solver solver(nullptr);
    ZM_Trans out;
    EXPECT_EQ(solver.rotate_against_one(ball, floor, &out), SNAP_NO_RULE);
    EXPECT_EQ(solver.rotate_against_one(ball, cyl, &out), SNAP_NO_RULE);
    // The step matters as well as the types: two planes have a rule for turning and for shifting,
    // but none for scaling, as a plane has no size.
    EXPECT_EQ(solver.scale_against_one(floor, floor, &out), SNAP_NO_RULE);
    EXPECT_EQ(solver.translate_against_one(ball, floor, &out), SNAP_NO_RULE);
    EXPECT_EQ(solver.rotate_against_two(ball, floor, floor, &out), SNAP_NO_RULE);
    // In this call one of the three neighbours is a sphere. In the next all three are planes, but
    // the moving surface is one too, and that has no rule either.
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
    // A spline is refused in either role, as the neighbour here and as the moving surface in the
    // next call. The call after that puts it in the second neighbour's place.
    EXPECT_EQ(solver.snap_to_surface(flat, patch, &out), SNAP_UNREACHABLE);
    EXPECT_EQ(solver.snap_to_surface(patch, flat, &out), SNAP_UNREACHABLE);
    EXPECT_EQ(solver.snap_to_two_surfaces(flat, flat, patch, &out), SNAP_UNREACHABLE);
    EXPECT_EQ(solver.snap_to_surface(flat, nullptr, &out), SNAP_UNREACHABLE);
    // A sphere against a plane has no rule in any of the three steps.
    EXPECT_EQ(solver.snap_to_surface(ball, flat, &out), SNAP_NO_RULE);
    ENTITY_LIST none;
    // An empty list gets the same answer as a null neighbour, not the no-rule answer, which is
    // kept for surfaces that are present but whose types do not combine.
    EXPECT_EQ(solver.snap_to_faces(flat, none, &out), SNAP_UNREACHABLE);
    ENTITY_LIST with_spline;
    with_spline.add(patch);
    EXPECT_EQ(solver.snap_to_faces(flat, with_spline, &out), SNAP_UNREACHABLE);
    EXPECT_EQ(solver.snap_two_faces(nullptr, nullptr, &out), SNAP_UNREACHABLE);
    EXPECT_TRUE(out.transform().is_identity());
    // The solver reports a move through its output and leaves the surface entity itself unchanged.
    EXPECT_EQ(flat->equation(), plane(position(0, 0, 0), QOR::z_axis));
    for (SURFACE* s :
         {static_cast<SURFACE*>(flat), static_cast<SURFACE*>(ball), static_cast<SURFACE*>(patch)}) {
        s->lose();
    }
}

// -------- the promised property of each row, measured after the move --------

unit_vector tilted_z(double angle) {
    // Returns a unit vector leaning from z towards x by the angle in radians. For 0.0006 it is
    // about (0.0006, 0, 1); for 1.5702 it lies almost along x, about 0.0006 short of a right angle
    // to z.
    return unit_vector(std::sin(angle), 0.0, std::cos(angle));
}

// The root point is kept off the z axis so that a turn about the origin would show. With a tilt of
// 0.0006 such a turn shifts the root by about 0.3 * 0.0006 = 0.00018, far above the 1e-9 allowed
// for the reference point.
std::shared_ptr<surface> flat(double height, double tilt = 0.0) {
    return std::make_shared<plane>(position(0.3, 0.2, height), tilted_z(tilt));
}

// The radius is passed as the length of a vector at right angles to the axis, so any perpendicular
// direction will do.
std::shared_ptr<surface> pipe(const position& centre, const unit_vector& axis, double radius) {
    return std::make_shared<cone>(centre, axis, perpendicular_unit_vector(axis) * radius, 1.0, 0.0,
                                  1.0);
}

std::shared_ptr<surface> ring(const position& centre, const unit_vector& axis, double major,
                              double minor) {
    return std::make_shared<torus>(centre, axis, major, minor);
}

// This cast and the three below are unchecked. The caller must know the real type of the surface,
// either from the row it wrote or from a test of type().
const plane& as_plane(const surface& s) {
    return static_cast<const plane&>(s);
}
const cone& as_cone(const surface& s) {
    return static_cast<const cone&>(s);
}
const torus& as_torus(const surface& s) {
    return static_cast<const torus&>(s);
}
const sphere& as_sphere(const surface& s) {
    return static_cast<const sphere&>(s);
}

// Zero for parallel and for opposite directions, so a flipped normal still counts as aligned. Near
// zero the sine grows in step with the angle, whereas the cosine of 0.0006 differs from 1 by only
// about 1.8e-7 and would hide small errors.
double sine_between(const vector& a, const vector& b) {
    return QOR::cross(QOR::normalise(a), QOR::normalise(b)).len();
}
// Zero at a right angle, whichever way the vectors point. An axis at 1.5702 from the normal gives
// about 0.0006.
double cosine_between(const vector& a, const vector& b) {
    return std::abs(QOR::dot(QOR::normalise(a), QOR::normalise(b)));
}
// Distance from the point to the endless line, whatever its position along it. From (0.004, 0, 3)
// to the z axis it is 0.004.
double to_line(const position& p, const position& root, const vector& dir) {
    return QOR::cross(p - root, QOR::normalise(dir)).len();
}
// Unsigned, so a plane on the wrong side at the right distance also passes. The result is a length
// because the normal is a unit vector.
double to_plane(const position& p, const plane& q) {
    return std::abs(QOR::dot(p - q.root_point(), q.normal()));
}

// The reference point of a surface, which a rotation keeps in place.
position reference_of(const surface& s) {
    // Anything that is not a plane, cone or sphere is taken to be a torus, so another kind needs
    // its own case before it can be used in a row.
    switch (s.type()) {
        case surface_kind::plane:
            return as_plane(s).root_point();
        case surface_kind::cone:
            return as_cone(s).root_point();
        case surface_kind::sphere:
            return as_sphere(s).centre();
        default:
            return as_torus(s).centre();
    }
}

enum motion { rotation, scaling, translation };

// One row of the table below. The kind and the presence of b together select the solver method,
// and miss judges the result without using any solver code.
struct dispatch_case {
    const char* name;
    motion kind;
    std::shared_ptr<surface> s, a, b;  // b null: against one neighbour
    // The relation measured on the moved copy of s, 0 when it holds.
    std::function<double(const surface& moved, const surface& a, const surface* b)> miss;
};

// Each row starts slightly off its relation, is solved, and is measured again on a moved copy. A
// new rule needs only a new row with a measure that is zero when the relation holds.
TEST_F(SolverDispatch, EveryRowEstablishesItsRelationOnTheMovedCopy) {
    const position origin(0, 0, 0);
    // In radians, and above the 1e-4 by which every row must be off at the start.
    const double tilt = 0.0006;
    std::vector<dispatch_case> rows = {
        {"plane parallel to plane", rotation, flat(0, tilt), flat(1), nullptr,
         [](const surface& m, const surface& a, const surface*) {
             return sine_between(as_plane(m).normal(), as_plane(a).normal());
         }},
        {"plane along a cylinder", rotation, flat(0, tilt), pipe(origin, QOR::x_axis, 1), nullptr,
         [](const surface& m, const surface& a, const surface*) {
             // A plane runs along a cylinder when its normal is at right angles to the axis, hence
             // the cosine here and the sine for parallel directions.
             return cosine_between(as_plane(m).normal(), as_cone(a).direction());
         }},
        {"cylinder along a plane (swapped)", rotation, pipe(position(0, 0, 2), tilted_z(1.5702), 1),
         flat(0), nullptr,
         [](const surface& m, const surface& a, const surface*) {
             return cosine_between(as_cone(m).direction(), as_plane(a).normal());
         }},
        {"cylinder along a cylinder", rotation, pipe(origin, tilted_z(tilt), 1),
         pipe(position(3, 0, 0), QOR::z_axis, 2), nullptr,
         [](const surface& m, const surface& a, const surface*) {
             return sine_between(as_cone(m).direction(), as_cone(a).direction());
         }},
        {"plane across a torus axis", rotation, flat(1, tilt), ring(origin, QOR::z_axis, 5, 1),
         nullptr,
         [](const surface& m, const surface& a, const surface*) {
             return sine_between(as_plane(m).normal(), as_torus(a).normal());
         }},
        {"torus axis along a plane normal (swapped)", rotation,
         ring(position(0, 0, 1), tilted_z(tilt), 5, 1), flat(0), nullptr,
         [](const surface& m, const surface& a, const surface*) {
             return sine_between(as_torus(m).normal(), as_plane(a).normal());
         }},
        {"torus along a torus", rotation, ring(origin, tilted_z(tilt), 5, 1),
         ring(position(12, 0, 0), QOR::z_axis, 5, 1), nullptr,
         [](const surface& m, const surface& a, const surface*) {
             return sine_between(as_torus(m).normal(), as_torus(a).normal());
         }},
        {"plane along two cylinders", rotation, flat(1, tilt), pipe(origin, QOR::x_axis, 1),
         pipe(position(0, 4, 0), QOR::x_axis, 1),
         [](const surface& m, const surface& a, const surface*) {
             // Both cylinders run along x, so measuring against the first one covers the second.
             return cosine_between(as_plane(m).normal(), as_cone(a).direction());
         }},
        {"cylinder along two planes", rotation, pipe(position(0, 0, 1), tilted_z(1.5702), 1),
         flat(0), std::make_shared<plane>(position(0, 5, 0), QOR::y_axis),
         [](const surface& m, const surface& a, const surface* b) {
             // Neither term can be negative, so the sum is zero only if the axis lies along both
             // planes. With normals z and y that leaves the x direction.
             return cosine_between(as_cone(m).direction(), as_plane(a).normal()) +
                    cosine_between(as_cone(m).direction(), as_plane(*b).normal());
         }},
        {"sphere sized to a cylinder", scaling, std::make_shared<sphere>(origin, 1.0004),
         pipe(origin, QOR::z_axis, 1), nullptr,
         [](const surface& m, const surface&, const surface*) {
             // The radius has to go from 1.0004 to the cylinder's 1, a starting miss of 0.0004,
             // the smallest in the table.
             return std::abs(std::abs(as_sphere(m).radius()) - 1.0);
         }},
        {"plane onto plane", translation, flat(0.005), flat(0), nullptr,
         [](const surface& m, const surface& a, const surface*) {
             return to_plane(as_plane(m).root_point(), as_plane(a));
         }},
        {"plane onto a cylinder", translation, flat(1.004), pipe(origin, QOR::x_axis, 1), nullptr,
         [](const surface& m, const surface&, const surface*) {
             // The cylinder's axis passes through the origin, so a touching plane lies one radius,
             // 1, from it. It starts at 1.004.
             return std::abs(to_plane(position(0, 0, 0), as_plane(m)) - 1.0);
         }},
        {"cylinder onto a plane (swapped)", translation,
         pipe(position(0, 0, 1.004), QOR::x_axis, 1), flat(0), nullptr,
         [](const surface& m, const surface& a, const surface*) {
             return std::abs(to_plane(as_cone(m).root_point(), as_plane(a)) - 1.0);
         }},
        {"cylinder onto a cylinder", translation, pipe(position(3.005, 0, 0), QOR::z_axis, 1),
         pipe(origin, QOR::z_axis, 2), nullptr,
         [](const surface& m, const surface& a, const surface*) {
             // Two cylinders touching from outside have their axes apart by the sum of the radii,
             // 1 + 2 = 3. They start 3.005 apart.
             return std::abs(
                 to_line(as_cone(m).root_point(), as_cone(a).root_point(), as_cone(a).direction()) -
                 3.0);
         }},
        {"plane onto a torus", translation, flat(1.003), ring(origin, QOR::z_axis, 5, 1), nullptr,
         [](const surface& m, const surface&, const surface*) {
             // A plane across the torus axis touches the tube at the minor radius from the centre,
             // so the distance wanted is 1 and the major radius 5 plays no part.
             return std::abs(to_plane(position(0, 0, 0), as_plane(m)) - 1.0);
         }},
        {"torus onto a plane (swapped)", translation,
         ring(position(0, 0, 1.003), QOR::z_axis, 5, 1), flat(0), nullptr,
         [](const surface& m, const surface& a, const surface*) {
             return std::abs(to_plane(as_torus(m).centre(), as_plane(a)) - 1.0);
         }},
        {"sphere onto a cylinder axis", translation,
         std::make_shared<sphere>(position(0.004, 0, 3), 1.0), pipe(origin, QOR::z_axis, 1),
         nullptr,
         [](const surface& m, const surface& a, const surface*) {
             // Only the distance from the axis counts. The sphere's height of 3 along the cylinder
             // is not checked.
             return to_line(as_sphere(m).centre(), as_cone(a).root_point(), as_cone(a).direction());
         }},
        {"plane between two cylinders", translation, flat(1.004), pipe(origin, QOR::x_axis, 1),
         pipe(position(0, 4, 0.004), QOR::x_axis, 1),
         [](const surface& m, const surface&, const surface*) {
             // The mean of the two moves: 0.004 and 0 from the plane at 1.
             return std::abs(to_plane(position(0, 0, 0), as_plane(m)) - 1.002);
         }},
    };
    ZM_Snap_Solver solver(nullptr);
    for (const dispatch_case& r : rows) {
        ZM_Trans out;
        snap result = SNAP_NO_RULE;
        if (r.b == nullptr) {
            result = r.kind == rotation  ? solver.rotate_against_one(*r.s, *r.a, &out)
                     : r.kind == scaling ? solver.scale_against_one(*r.s, *r.a, &out)
                                         : solver.translate_against_one(*r.s, *r.a, &out);
        } else {
            result = r.kind == rotation  ? solver.rotate_against_two(*r.s, *r.a, *r.b, &out)
                     : r.kind == scaling ? solver.scale_against_two(*r.s, *r.a, *r.b, &out)
                                         : solver.translate_against_two(*r.s, *r.a, *r.b, &out);
        }
        // A fatal check: the first row with another answer ends the test, and the rows after it
        // are not run.
        ASSERT_EQ(result, SNAP_MOVED) << r.name;
        // Keeps a row from passing without any work done. As it measures the original after the
        // solve, it also fails if the solver moved the surface it was given.
        EXPECT_GT(r.miss(*r.s, *r.a, r.b.get()), 1e-4) << r.name << ": the fixture must be off";
        const std::unique_ptr<surface> moved(r.s->make_copy());
        zm_transform_surface(*moved, out);
        EXPECT_LT(r.miss(*moved, *r.a, r.b.get()), 1e-9) << r.name;
        // Only turns are held to this, since a translation has to shift the reference point.
        if (r.kind == rotation) {
            EXPECT_LT(QOR::distance(reference_of(*moved), reference_of(*r.s)), 1e-9)
                << r.name << ": turned about its reference point";
        }
    }
}

// Runs the full solve on a plane that is both tilted and too high, so the one output has to hold
// the turn and the shift together.
TEST_F(SolverDispatch, APlaneTiltedAndOffsetSnapsOntoItsNeighbour) {
    auto* moving = new PLANE(position(0.2, 0.1, 0.005), tilted_z(0.0005));
    auto* fixed = new PLANE(position(0, 0, 0), QOR::z_axis);
    const plane before = moving->equation();
    ZM_Snap_Solver solver(nullptr);
    ZM_Trans out;
    ASSERT_EQ(solver.snap_to_surface(moving, fixed, &out), SNAP_MOVED);
    EXPECT_EQ(moving->equation(), before);
    plane moved = before;
    zm_transform_surface(moved, out);
    EXPECT_LT(sine_between(moved.normal(), QOR::z_axis), 1e-12);
    // With the normals already parallel, one point of the moved plane lying on the fixed plane
    // means that the two coincide.
    EXPECT_LT(to_plane(moved.root_point(), fixed->equation()), 1e-12);
    // Snapped again, it holds.
    auto* snapped = new PLANE(moved);
    ZM_Trans again;
    EXPECT_EQ(solver.snap_to_surface(snapped, fixed, &again), SNAP_HOLDS);
    EXPECT_TRUE(again.transform().is_identity());
    for (SURFACE* s : {static_cast<SURFACE*>(moving), static_cast<SURFACE*>(fixed),
                       static_cast<SURFACE*>(snapped)}) {
        s->lose();
    }
}

// Compares the list entry point with the direct calls for two surfaces and three planes, to show
// which neighbours take part in the solve.
TEST_F(SolverDispatch, NeighbourCountsChooseTheSolve) {
    auto* moving = new PLANE(position(0, 0, 1.004), tilted_z(0.0004));
    auto* cyl_a = new CONE(position(0, 0, 0), QOR::x_axis, vector(0, 1, 0), 1.0, 0.0, 1.0);
    auto* cyl_b = new CONE(position(0, 4, 0), QOR::x_axis, vector(0, 1, 0), 1.0, 0.0, 1.0);
    auto* floor = new PLANE(position(0, 0, 0), QOR::z_axis);
    ZM_Snap_Solver solver(nullptr);
    // A plane against a cylinder and a plane: the rotation step has a rule,
    // the translation step none, so the solve has none either.
    ZM_Trans turned;
    EXPECT_EQ(solver.snap_to_two_surfaces(moving, cyl_a, floor, &turned), SNAP_NO_RULE);
    // The turn already found stays in the output although the answer is no rule. Callers therefore
    // have to check the answer before they use the transform.
    EXPECT_FALSE(turned.transform().is_identity());
    // Four neighbours: the first two decide.
    ENTITY_LIST four;
    // The order of adding matters: the two cylinders must come first for the result to equal the
    // direct call with cyl_a and cyl_b.
    four.add(cyl_a);
    four.add(cyl_b);
    four.add(floor);
    four.add(new PLANE(position(0, 0, 9), QOR::z_axis));
    ZM_Trans from_faces;
    ZM_Trans from_two;
    EXPECT_EQ(solver.snap_to_faces(moving, four, &from_faces), SNAP_MOVED);
    EXPECT_EQ(solver.snap_to_two_surfaces(moving, cyl_a, cyl_b, &from_two), SNAP_MOVED);
    // Compared exactly, with no tolerance, because both calls should run the same solve on the
    // same input.
    EXPECT_EQ(from_faces.transform(), from_two.transform());
    // A cylinder against three planes it cannot reach falls back to the
    // first two.
    auto* tube = new CONE(position(0, 0, 1.004), QOR::x_axis, vector(0, 1, 0), 1.0, 0.0, 1.0);
    ENTITY_LIST planes;
    // The tube has radius 1, while the planes at y = 1.004 and y = -3 are 4.004 apart. A tube
    // touching both would need a gap of 2, so no small move can satisfy all three planes.
    planes.add(floor);
    planes.add(new PLANE(position(0, 1.004, 0), -QOR::y_axis));
    planes.add(new PLANE(position(0, -3, 0), QOR::y_axis));
    ZM_Trans alone;
    // Establishes that the three-plane solve fails on this input. Without it, the comparison below
    // could agree without the fallback having been used.
    ASSERT_EQ(solver.snap_to_three_planes(tube, static_cast<SURFACE*>(planes[0]),
                                          static_cast<SURFACE*>(planes[1]),
                                          static_cast<SURFACE*>(planes[2]), &alone),
              SNAP_UNREACHABLE);
    ZM_Trans against_planes;
    ZM_Trans against_two;
    const snap three = solver.snap_to_faces(tube, planes, &against_planes);
    const snap two = solver.snap_to_two_surfaces(tube, static_cast<SURFACE*>(planes[0]),
                                                 static_cast<SURFACE*>(planes[1]), &against_two);
    EXPECT_EQ(three, two);
    // The test does not fix what the two-plane solve answers, only that both paths agree, so the
    // transforms are compared only when there is a move.
    if (two == SNAP_MOVED) {
        EXPECT_EQ(against_planes.transform(), against_two.transform());
    }
    // The floor is in both lists but may be lost only once, which relies on the list holding each
    // entity a single time. Two planes in four and planes have no other handle left, so they are
    // reached through the lists.
    ENTITY_LIST all;
    all.add(moving);
    all.add(four);
    all.add(planes);
    all.add(tube);
    for (int i = 0; i < all.count(); ++i) {
        all[i]->lose();
    }
}

// Solves the same pair at stage 0 and at stage 1 and looks at whether the surface's node took over
// the result.
TEST_F(SolverDispatch, InTheTangentStageAMoveIsRecordedInTheSurfaceNode) {
    BODY* body = kernel_test::make_block_with_geometry();
    auto* aggregate = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    auto* moving = new PLANE(position(0.2, 0.1, 0.005), tilted_z(0.0005));
    auto* fixed = new PLANE(position(0, 0, 0), QOR::z_axis);
    // The same geometry as the moving plane but with no node attached, to show that the solve does
    // not need one.
    auto* without_node = new PLANE(position(0.2, 0.1, 0.005), tilted_z(0.0005));
    ENTITY_LIST neighbours;
    neighbours.add(fixed);
    const outcome result = api_frame(bb_type::api, [&](outcome& out) {
        // Created inside the frame so that the failed outcome below undoes it. The test never
        // deletes it itself.
        auto* node = new ZM_SurfSnap(moving);
        for (int stage : {0, 1}) {
            aggregate->solver_globals_for_change().stage = stage;
            // Built after the stage is written, so each pass starts with a solver made for that
            // stage.
            ZM_Snap_Solver solver(body);
            ZM_Trans found;
            // A failure here leaves only the lambda, so the clean-up after the frame still runs.
            ASSERT_EQ(solver.snap_to_faces(moving, neighbours, &found), SNAP_MOVED);
            // Checks both directions: at stage 1 the node has to hold the found transform, and at
            // stage 0 it must not.
            EXPECT_EQ(node->get_transformation().transform() == found.transform(), stage == 1)
                << "stage " << stage;
            ZM_Trans elsewhere;
            EXPECT_EQ(solver.snap_to_faces(without_node, neighbours, &elsewhere), SNAP_MOVED);
        }
        // Ends the frame as a failure on purpose, which rolls back the changes made within it.
        out = kernel_api_failure();
    });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(ATTRIB_ZM_SURFACE_SNAP::get_snap_node(moving), nullptr);
    // These planes were made before the frame began, so the rollback leaves them in place and they
    // have to be lost by hand.
    for (SURFACE* s : {static_cast<SURFACE*>(moving), static_cast<SURFACE*>(fixed),
                       static_cast<SURFACE*>(without_node)}) {
        s->lose();
    }
    kernel_test::delete_model(body);
}

}  // namespace
