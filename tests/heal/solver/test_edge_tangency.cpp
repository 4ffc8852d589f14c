// Whether the tangency of an edge between analytic faces is acceptable as
// it stands, judged through the solver, and the body-wide question the
// analytic aggregate asks before it solves.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/solver/edge_tangency.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/solver/solver_fixtures.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"
#include "tests/heal/topclean/topclean_fixtures.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using QOR::position;
using QOR::unit_vector;
using QOR::vector;
using solver_test::line_of;
using solver_test::marked;
using namespace kernel_test;

// Two unit squares side by side whose second plane is turned about their
// common edge by `kink`.
BODY* kinked_squares(double kink) {
    // The sheet's faces come back in list order, and the code relies on faces[1] being the square
    // beyond x = 1.
    BODY* body = make_grid_sheet(2, 1, true);
    ENTITY_LIST faces;
    get_faces(body, faces);
    // The new plane's root point lies on the common edge at x = 1 and its normal is turned about
    // the y direction, so the edge stays in both planes at any kink and only the normals part, by
    // exactly `kink`: at 1e-5 the normal is about (-1e-5, 0, 1).
    zm_set_face_geometry(
        static_cast<FACE*>(faces[1]),
        new PLANE(position(1, 0.5, 0), unit_vector(-std::sin(kink), 0, std::cos(kink))));
    return body;
}

// The cylinder-and-plane fixture with a spline in place of the plane.
BODY* cylinder_and_spline() {
    BODY* body = topclean_test::cylinder_and_plane(0.0);
    // Depends on the fixture listing the cylinder's face first and the plane's second.
    FACE* plane_face = body->lump()->shell()->face()->next();
    zm_set_face_geometry(plane_face, new SPLINE(spline(make_bicubic_patch())));
    return body;
}

// Healing is started and ended round each test. If the start fails, the fatal assertion keeps the
// test body from running.
class EdgeTangency : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

TEST_F(EdgeTangency, AcceptableAsItStandsByTheSolversJudgement) {
    struct row {
        const char* name;
        BODY* (*make)();
        EDGE* (*edge)(BODY*);
        int tangential;  // as the edge's attribute marks it
        int already_tangent;
        // Not the same as tangential: the block edge has no tangency to keep and still gets 1,
        // while the free edge, with a face on one side only, gets 0.
        int acceptable;
    };
    const auto box_edge = [](BODY* b) {
        return stitch_test::edge_between(b, {0, 0, 0}, {1, 0, 0});
    };
    const auto common_edge = [](BODY* b) {
        return stitch_test::edge_between(b, {1, 0, 0}, {1, 1, 0});
    };
    const auto free_edge = [](BODY* b) {
        return stitch_test::edge_between(b, {0, 0, 0}, {1, 0, 0});
    };
    // The two small turns part the first two answers. Turning a plane by 1e-5 about its contact
    // line brings it nearer the cylinder's axis by only 1 - cos(1e-5), about 5e-11 of the radius,
    // so it still counts as already tangent; two planes at the same kink do not, yet are
    // acceptable. The lift of 0.001 is a real gap and fails both.
    const row rows[] = {
        {"block edge: not tangential", [] { return make_block_with_geometry(); }, box_edge, 0, 0,
         1},
        {"plane tangent to the cylinder", [] { return topclean_test::cylinder_and_plane(0.0); },
         line_of, 1, 1, 1},
        {"plane turned 1e-5 about the line: the solve holds",
         [] { return topclean_test::cylinder_and_plane(1e-5); }, line_of, 1, 1, 1},
        {"cylinder lifted 0.001 off the plane",
         [] { return topclean_test::cylinder_and_plane(0.0, 0.001); }, line_of, 1, 0, 0},
        {"two planes at a kink of 1e-5", [] { return kinked_squares(1e-5); }, common_edge, 1, 0, 1},
        {"a spline beside the cylinder", cylinder_and_spline, line_of, 0, 0, 1},
        {"a free edge", [] { return make_grid_sheet(1, 1, true); }, free_edge, 0, 0, 0},
    };
    for (const row& r : rows) {
        // Marking comes before the questions, since the tangential answer is read from the edge's
        // attribute.
        BODY* body = marked(r.make());
        EDGE* edge = r.edge(body);
        // A null edge is answered with 0, which would pass for a correct result in the rows
        // expecting 0, so the test stops here.
        ASSERT_NE(edge, nullptr) << r.name;
        EXPECT_EQ(zm_is_analytic_edge_tangential(edge, 0), r.tangential) << r.name;
        EXPECT_EQ(zm_edge_faces_already_tangent(edge), r.already_tangent) << r.name;
        EXPECT_EQ(zm_analytic_edge_tangency_ok(edge), r.acceptable) << r.name;
        delete_model(body);
    }
    EXPECT_EQ(zm_analytic_edge_tangency_ok(nullptr), 0);
}

SURFACE* cylinder(const position& at, const unit_vector& axis, double radius) {
    // A cone with sine 0 and cosine 1 has straight sides; the length of the major axis carries the
    // radius, and the ratio 1.0 makes the section round.
    return new CONE(at, axis, perpendicular_unit_vector(axis) * radius, 1.0, 0.0, 1.0);
}

TEST_F(EdgeTangency, ConeAxesApartByTheDifferenceOfTheirRadii) {
    struct row {
        const char* name;
        SURFACE* a;
        SURFACE* b;
        int expected;
    };
    // For crossing axes the distance runs along their common normal. The z axis and an x-directed
    // line through (0, 0.5, 3) are 0.5 apart along y, the height 3 not counting, and 1.5 - 1 = 0.5
    // gives 1; at 0.6 it gives 0. The parallel pair offset by (0.3, 0.4, 7) is also 0.5 apart.
    const row rows[] = {
        {"two planes", new PLANE(position(0, 0, 0), QOR::z_axis),
         new PLANE(position(0, 0, 1), QOR::x_axis), 1},
        {"a plane and a cylinder", new PLANE(position(0, 0, -1), QOR::z_axis),
         cylinder(position(0, 0, 0), QOR::x_axis, 1.0), 0},
        {"crossing axes 0.5 apart, radii 1 and 1.5", cylinder(position(0, 0, 0), QOR::z_axis, 1.0),
         cylinder(position(0, 0.5, 3), QOR::x_axis, 1.5), 1},
        {"crossing axes 0.6 apart, radii 1 and 1.5", cylinder(position(0, 0, 0), QOR::z_axis, 1.0),
         cylinder(position(0, 0.6, 3), QOR::x_axis, 1.5), 0},
        // Parallel axes have no common normal: their distance is measured
        // across them.
        {"parallel axes 0.5 apart, radii 1 and 1.5", cylinder(position(0, 0, 0), QOR::z_axis, 1.0),
         cylinder(position(0.3, 0.4, 7), QOR::z_axis, 1.5), 1},
        {"parallel axes 0.7 apart, radii 1 and 1.5", cylinder(position(0, 0, 0), QOR::z_axis, 1.0),
         cylinder(position(0, 0.7, 0), -QOR::z_axis, 1.5), 0},
        {"a spline and a cylinder", new SPLINE(spline(make_bicubic_patch())),
         cylinder(position(0, 0, 0), QOR::z_axis, 1.0), 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(zm_cone_axes_tangent_apart(r.a, r.b), r.expected) << r.name;
        // These surfaces belong to no body, so each row's pair is deleted here.
        delete_model(r.a);
        delete_model(r.b);
    }
    EXPECT_EQ(zm_cone_axes_tangent_apart(nullptr, nullptr), 0);
}

// One failing tangential edge makes the whole body fail, and a body without any passes. The limit
// on the normals is stricter than in the edge test: the plane turned by 1e-5 is acceptable there
// but not good here.
TEST_F(EdgeTangency, ABodyIsTangencyGoodWhenEveryTangentialEdgeIsHealed) {
    struct row {
        const char* name;
        BODY* (*make)();
        int good;
    };
    const row rows[] = {
        {"block: no tangential edge", [] { return make_block_with_geometry(); }, 1},
        {"plane tangent to the cylinder", [] { return topclean_test::cylinder_and_plane(0.0); }, 1},
        {"cylinder lifted off the plane",
         [] { return topclean_test::cylinder_and_plane(0.0, 0.001); }, 0},
        // The solve holds, but the normals differ by more than resnor.
        {"plane turned 1e-5 about the line", [] { return topclean_test::cylinder_and_plane(1e-5); },
         0},
    };
    for (const row& r : rows) {
        BODY* body = marked(r.make());
        EXPECT_EQ(zm_is_analytic_tangency_good(body), r.good) << r.name;
        delete_model(body);
    }
    // No body means no tangential edge to fail, hence 1, where a null edge gives 0.
    EXPECT_EQ(zm_is_analytic_tangency_good(nullptr), 1);
}

}  // namespace
