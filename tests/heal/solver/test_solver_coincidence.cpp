// Coincidence of two surfaces by their types, and a face taking the SURFACE
// of a coincident neighbour (also inside a failing frame, which undoes it).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using QOR::position;
using QOR::unit_vector;
using QOR::vector;

// The angle tilts the normal from +z towards +x, and the offset is the height at which the plane
// cuts the z axis.
std::unique_ptr<surface> tilted_plane(double angle, double offset) {
    return std::make_unique<plane>(position(0, 0, offset),
                                   unit_vector(std::sin(angle), 0.0, std::cos(angle)));
}

// A cylinder is a cone with sine 0. The sign of the cosine chooses the side: 1 points the normal
// outwards, -1 inwards. The radius is the length of the major vector, which may point in any
// direction perpendicular to the axis.
std::unique_ptr<surface> cylinder(double radius, const unit_vector& axis = QOR::z_axis,
                                  double cosine = 1.0, const position& at = position(0, 0, 0)) {
    return std::make_unique<cone>(at, axis, perpendicular_unit_vector(axis) * radius, 1.0, 0.0,
                                  cosine);
}

// The apex lies base_radius / tan(half_angle) from the base along the axis, so a change of angle
// at a fixed base moves the apex too.
std::unique_ptr<surface> circular_cone(double base_radius, double half_angle,
                                       const position& at = position(0, 0, 0)) {
    return std::make_unique<cone>(at, QOR::z_axis, vector(base_radius, 0, 0), 1.0,
                                  std::sin(half_angle), std::cos(half_angle));
}

TEST(SolverCoincidence, SurfacePairsByType) {
    struct row {
        const char* name;
        std::unique_ptr<surface> a, b;
        snap expected;
        int reversed;
    };
    // The rows own their surfaces through unique_ptr and cannot be copied, which rules out a
    // braced initializer list; they are pushed one by one.
    std::vector<row> rows;
    rows.push_back({"equal planes", tilted_plane(0, 0), tilted_plane(0, 0), SNAP_HOLDS, 0});
    // Both deviations are within the default limits, 0.001 for the angle and 0.01 for the move.
    // The next two rows exceed one limit each, with 0.02 and 0.002.
    rows.push_back({"planes tilted 0.0005 and 0.005 apart", tilted_plane(0.0005, 0.005),
                    tilted_plane(0, 0), SNAP_MOVED, 0});
    rows.push_back(
        {"planes 0.02 apart", tilted_plane(0, 0.02), tilted_plane(0, 0), SNAP_UNREACHABLE, 0});
    rows.push_back(
        {"planes tilted 0.002", tilted_plane(0.002, 0), tilted_plane(0, 0), SNAP_UNREACHABLE, 0});
    rows.push_back({"opposite planes", tilted_plane(0, 0),
                    std::make_unique<plane>(position(0, 0, 0.001), -QOR::z_axis), SNAP_MOVED, 1});
    // Turning the axis round leaves a cylinder where it is. The cosine of -1 is what turns the
    // normal inwards and makes the pair reversed.
    rows.push_back({"coaxial equal cylinders facing opposite ways", cylinder(2.0),
                    cylinder(2.0, -QOR::z_axis, -1.0), SNAP_HOLDS, 1});
    // The radii differ by a factor of 1.00025, inside the scale limit of 0.001; in the next row
    // the factor is 1.25.
    rows.push_back(
        {"cylinders of slightly different radius", cylinder(2.0), cylinder(2.0005), SNAP_MOVED, 0});
    rows.push_back(
        {"cylinders of different radius", cylinder(2.0), cylinder(2.5), SNAP_UNREACHABLE, 0});
    rows.push_back(
        {"a cylinder and a cone", cylinder(1.0), circular_cone(1.0, 0.3), SNAP_UNREACHABLE, 0});
    // The apex and side tests of two cones answer a move, never a hold.
    rows.push_back(
        {"equal cones", circular_cone(1.0, 0.3), circular_cone(1.0, 0.3), SNAP_MOVED, 0});
    // With base radius 1 the apexes lie about 3.23 and 3.12 from the base. That gap of 0.11 is far
    // over the move limit of 0.01, and the angles differ by 0.01 against a limit of 0.001.
    rows.push_back({"cones with apexes apart", circular_cone(1.0, 0.3), circular_cone(1.0, 0.31),
                    SNAP_UNREACHABLE, 0});
    rows.push_back({"equal spheres", std::make_unique<sphere>(position(1, 2, 3), 2.0),
                    std::make_unique<sphere>(position(1, 2, 3), 2.0), SNAP_HOLDS, 0});
    rows.push_back({"spheres off by 0.003", std::make_unique<sphere>(position(1, 2, 3), 2.0),
                    std::make_unique<sphere>(position(1, 2, 3.003), 2.0), SNAP_MOVED, 0});
    // A negative radius describes the same points with the normal turned inwards, so the pair
    // holds without a move but is reversed.
    rows.push_back({"spheres of opposite sense", std::make_unique<sphere>(position(0, 0, 0), 2.0),
                    std::make_unique<sphere>(position(0, 0, 0), -2.0), SNAP_HOLDS, 1});
    rows.push_back({"equal tori", std::make_unique<torus>(position(0, 0, 0), QOR::z_axis, 5.0, 1.0),
                    std::make_unique<torus>(position(0, 0, 0), QOR::z_axis, 5.0, 1.0), SNAP_HOLDS,
                    0});
    rows.push_back({"tori of different minor radius",
                    std::make_unique<torus>(position(0, 0, 0), QOR::z_axis, 5.0, 1.0),
                    std::make_unique<torus>(position(0, 0, 0), QOR::z_axis, 5.0, 1.1),
                    SNAP_UNREACHABLE, 0});
    // Without a body the default limits apply, and the rows are chosen around them.
    ZM_Snap_Solver solver(nullptr);
    for (const row& r : rows) {
        int reversed = 0;
        snap result = SNAP_NO_RULE;
        // Only the type of the first surface picks the routine, and anything that is not a plane,
        // cone or sphere goes to the torus routine. A new kind of surface in the table needs a
        // case of its own.
        switch (r.a->type()) {
            case surface_kind::plane:
                result = solver.coincide_plane_plane(*r.a, *r.b, &reversed);
                break;
            case surface_kind::cone:
                result = solver.coincide_cone_cone(*r.a, *r.b, &reversed);
                break;
            case surface_kind::sphere:
                result = solver.coincide_sphere_sphere(*r.a, *r.b, &reversed);
                break;
            default:
                result = solver.coincide_torus_torus(*r.a, *r.b, &reversed);
                break;
        }
        EXPECT_EQ(result, r.expected) << r.name;
        // The orientation has a meaning only when the surfaces can coincide, so it is not compared
        // for the other results.
        if (result == SNAP_HOLDS || result == SNAP_MOVED) {
            EXPECT_EQ(reversed, r.reversed) << r.name;
        }
    }
}

// The fixture owns the body, and f and g point into it. Healing is started before the body is
// built, and the body is deleted before healing ends.
class SolverCoincidentFaces : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(initialize_healing(), 1);
        // Two unit squares side by side, each on a plane of its own.
        body = kernel_test::make_grid_sheet(2, 1, true);
        ENTITY_LIST faces;
        get_faces(body, faces);
        // The count is asserted first, because the two lines below index the list.
        ASSERT_EQ(faces.count(), 2);
        f = static_cast<FACE*>(faces[0]);
        g = static_cast<FACE*>(faces[1]);
    }
    void TearDown() override {
        kernel_test::delete_model(body);
        terminate_healing();
    }
    // The whole body is written as text, so that two states can be compared beyond the few fields
    // a test looks at.
    std::string saved() const {
        ENTITY_LIST roots;
        roots.add(body);
        return save_entities(roots);
    }
    BODY* body = nullptr;
    FACE* f = nullptr;
    FACE* g = nullptr;
};

TEST_F(SolverCoincidentFaces, AFaceTakesTheSurfaceOfItsCoincidentNeighbour) {
    // The test means something only if the faces start on separate SURFACEs.
    ASSERT_NE(zm_get_face_geometry(f), zm_get_face_geometry(g));
    ZM_Snap_Solver solver(body);
    EXPECT_EQ(solver.snap_coincident_face(f, g), SNAP_MOVED);
    EXPECT_EQ(zm_get_face_geometry(f), zm_get_face_geometry(g));
    const int sense = zm_get_face_sense(f);
    // Already sharing one SURFACE: still a move, and the sense stays.
    EXPECT_EQ(solver.snap_coincident_face(f, g), SNAP_MOVED);
    EXPECT_EQ(zm_get_face_sense(f), sense);
}

TEST_F(SolverCoincidentFaces, AnOppositeNeighbourFlipsTheSense) {
    // The plane lies 0.002 away, within the move limit of 0.01, but its normal points the other
    // way. Flipping the sense of g as well cancels that, so g still faces the same side as before.
    zm_set_face_geometry(g, new PLANE(position(1.5, 0.5, 0.002), -QOR::z_axis));
    zm_set_face_sense(g, zm_get_face_sense(g) == 0 ? 1 : 0);
    const int sense = zm_get_face_sense(f);
    ZM_Snap_Solver solver(body);
    EXPECT_EQ(solver.snap_coincident_face(f, g), SNAP_MOVED);
    EXPECT_EQ(zm_get_face_geometry(f), zm_get_face_geometry(g));
    // f now lies on a SURFACE whose normal is opposite to its old one. Its sense has to flip, or
    // the face would be turned inside out.
    EXPECT_NE(zm_get_face_sense(f), sense);
}

TEST_F(SolverCoincidentFaces, FacesTooFarApartKeepTheirSurfaces) {
    // The planes are parallel but 0.05 apart, five times the move limit. The refusal must leave f
    // on the very SURFACE it had.
    zm_set_face_geometry(g, new PLANE(position(1.5, 0.5, 0.05), QOR::z_axis));
    SURFACE* before = zm_get_face_geometry(f);
    ZM_Snap_Solver solver(body);
    EXPECT_EQ(solver.snap_coincident_face(f, g), SNAP_UNREACHABLE);
    EXPECT_EQ(zm_get_face_geometry(f), before);
}

TEST_F(SolverCoincidentFaces, AFailingFrameUndoesTheSnapExactly) {
    // The plane is off by 0.004 and tilted by 0.0004: within the limits, yet different enough that
    // a snap which was not undone would show in the equation and in the saved text.
    zm_set_face_geometry(g, new PLANE(position(1.5, 0.5, 0.004), unit_vector(0.0004, 0, 1)));
    auto* aggregate = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    // Starting from 2 rather than 0 tells a restored count apart from one that was merely reset.
    aggregate->solver_globals_for_change().coincident_count = 2;
    // The counters and the equation are taken by value, as the frame below changes the model they
    // come from.
    const zm_analytic_solver_globals counters = aggregate->solver_globals();
    const plane equation_f = static_cast<const plane&>(zm_get_face_geometry(f)->equation());
    const std::string before = saved();
    const outcome result = api_frame(bb_type::api, [&] {
        ZM_Snap_Solver solver(body);
        // A failing ASSERT returns only from the lambda. The frame would then end without an
        // error, and the check on result.ok() would fail as well.
        ASSERT_EQ(solver.snap_coincident_face(f, g), SNAP_MOVED);
        solver.coincident_count += 1;
        solver.stage = 1;
        sys_error(kernel_api_error_code(kernel_api_error::API_FAILED), "after the snap");
    });
    EXPECT_FALSE(result.ok());
    EXPECT_NE(zm_get_face_geometry(f), zm_get_face_geometry(g));
    // Separate SURFACEs are not enough: f must also have its old equation back, and the comparison
    // of the saved text at the end covers the rest of the model.
    EXPECT_EQ(zm_get_face_geometry(f)->equation(), equation_f);
    EXPECT_EQ(aggregate->solver_globals().coincident_count, counters.coincident_count);
    EXPECT_EQ(aggregate->solver_globals().stage, counters.stage);
    EXPECT_EQ(saved(), before);
}

TEST_F(SolverCoincidentFaces, ABentCommonBoundaryWidensThePlaneLimits) {
    // f and g share one straight edge: one direction, the plain limits.
    ZM_Snap_Solver solver(body);
    EXPECT_EQ(solver.zm_count_face_edge_directions(f, g), 1);
    // The planes are 0.03 apart, three times the plain move limit. With a single edge direction
    // that limit stands, so the pair is refused.
    zm_set_face_geometry(g, new PLANE(position(1.5, 0.5, 0.03), QOR::z_axis));
    int reversed = 0;
    EXPECT_EQ(solver.coincidence_class(f, g, &reversed), SNAP_UNREACHABLE);
    // Classifying a pair must leave the context's own limit as it was, or later pairs would be
    // judged by another one.
    EXPECT_EQ(solver.max_move, 0.01);
}

}  // namespace
