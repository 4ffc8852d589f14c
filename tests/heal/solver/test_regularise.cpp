// The evening-out steps on sheets whose faces carry the surfaces under test:
// radii, cone angles and axis lines taking values met before, planes spaced
// across a cylinder, and the planes around a cylinder found through the
// tangency graph.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/solver/regularise.hpp"
#include "heal/veviruza/solver/snap_arc.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using QOR::position;
using QOR::unit_vector;
using QOR::vector;

using surface_maker = std::function<SURFACE*()>;

// Further than any edge of the sheets lies from the surfaces under test.
constexpr double wide_tolerance = 100.0;

surface_maker cylinder(double radius, const position& at = position(0, 0, 0), double cosine = 1.0) {
    return [=] { return new CONE(at, QOR::z_axis, vector(radius, 0, 0), 1.0, 0.0, cosine); };
}

surface_maker circular_cone(double sine, double cosine, double radius = 1.0) {
    return [=] {
        return new CONE(position(0, 0, 0), QOR::z_axis, vector(radius, 0, 0), 1.0, sine, cosine);
    };
}

surface_maker ball(double radius) {
    return [=] { return new SPHERE(position(0, 0, 0), radius); };
}

surface_maker ring(double major, double minor, const position& at = position(0, 0, 0)) {
    return [=] { return new TORUS(at, QOR::z_axis, major, minor); };
}

surface_maker flat(const position& root, const unit_vector& normal) {
    return [=] { return new PLANE(root, normal); };
}

// A sheet of faces side by side, the i-th face carrying the i-th surface
// (the topology does not matter to these steps).
class RegulariseSheet : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override {
        clear();
        terminate_healing();
    }
    // The sheet, its graph and its faces gone, for the next case.
    void clear() {
        for (ZM_GArc_Snap* a : arcs_) {
            a->cleanup();
            a->lose();
        }
        arcs_.clear();
        for (ZM_SurfSnap* n : nodes_) {
            n->cleanup();
            n->remove(1);
        }
        nodes_.clear();
        if (body != nullptr) {
            kernel_test::delete_model(body);
        }
        body = nullptr;
        faces.clear();
    }
    void make(const std::vector<surface_maker>& surfaces) {
        body = kernel_test::make_grid_sheet(static_cast<int>(surfaces.size()), 1, true);
        get_faces(body, faces);
        ASSERT_EQ(faces.count(), static_cast<int>(surfaces.size()));
        for (int i = 0; i < faces.count(); ++i) {
            zm_set_face_geometry(face(i), surfaces[i]());
        }
        // The sheet's edges lie nowhere near these surfaces, and no move
        // that leaves a free edge further off its face is made: the free
        // edges take a tolerance wide enough for every move here.
        ENTITY_LIST edges;
        get_edges(body, edges);
        for (int i = 0; i < edges.count(); ++i) {
            auto* e = static_cast<EDGE*>(edges[i]);
            TEDGE* wide = nullptr;
            if (e->coedge()->partner() == nullptr) {
                ASSERT_EQ(replace_edge_with_tedge(e, 1, 0, wide, {}, 0, wide_tolerance), 1);
            }
        }
    }
    FACE* face(int i) const { return static_cast<FACE*>(faces[i]); }
    SURFACE* surf(int i) const { return zm_get_face_geometry(face(i)); }
    // Arcs from the node of face `from`'s surface to the nodes of the others.
    void point_to(int from, const std::vector<int>& to) {
        ZM_SurfSnap* source = node(from);
        for (int t : to) {
            ZM_GArc_Snap* arc =
                ZM_GArc_Snap::create(source, node(t), ZM_GARC_UNDIRECTED, ZM_GARC_EDGE);
            arc->set_direction(ZM_GARC_FORWARD);
            arcs_.push_back(arc);
        }
    }
    std::string saved() const {
        ENTITY_LIST roots;
        roots.add(body);
        return save_entities(roots);
    }

    BODY* body = nullptr;
    ENTITY_LIST faces;

  private:
    ZM_SurfSnap* node(int i) {
        for (ZM_SurfSnap* n : nodes_) {
            if (n->owner_surface() == surf(i)) {
                return n;
            }
        }
        nodes_.push_back(new ZM_SurfSnap(surf(i)));
        return nodes_.back();
    }
    std::vector<ZM_SurfSnap*> nodes_;
    std::vector<ZM_GArc_Snap*> arcs_;
};

// (first, second) as the evening-out reads them: base radius of a cone,
// signed radius of a sphere, tube and major radius of a torus.
std::pair<double, double> radii_of(const SURFACE* s) {
    if (is_CONE(s)) {
        return {static_cast<const CONE*>(s)->major_axis().len(), 0.0};
    }
    if (is_SPHERE(s)) {
        return {static_cast<const SPHERE*>(s)->radius(), 0.0};
    }
    const auto* t = static_cast<const TORUS*>(s);
    return {t->minor_radius(), t->major_radius()};
}

TEST_F(RegulariseSheet, RadiiTakeTheFirstRadiusWithinTheScaleLimit) {
    struct row {
        const char* name;
        std::vector<surface_maker> surfaces;
        std::vector<std::pair<double, double>> expected;
    };
    // Without an analytic aggregate the scale limit is 0.001.
    const std::vector<row> rows = {
        {"cylinders half the limit apart take the first radius",
         {cylinder(1.0), cylinder(1.0005)},
         {{1.0, 0.0}, {1.0, 0.0}}},
        {"cylinders ten times the limit apart stay apart",
         {cylinder(1.0), cylinder(1.01)},
         {{1.0, 0.0}, {1.01, 0.0}}},
        {"tori come first: a cylinder takes the inner equator of a later torus",
         {cylinder(3.0004), ring(5.0, 2.0)},
         {{3.0, 0.0}, {2.0, 5.0}}},
        {"and the outer equator", {cylinder(7.0003), ring(5.0, 2.0)}, {{7.0, 0.0}, {2.0, 5.0}}},
        {"a cylinder takes a torus tube radius",
         {cylinder(2.0006), ring(5.0, 2.0)},
         {{2.0, 0.0}, {2.0, 5.0}}},
        {"a sphere keeps its sign", {cylinder(2.0), ball(-2.0004)}, {{2.0, 0.0}, {-2.0, 0.0}}},
        {"a second torus takes the tube, then its major radius from the outer equator",
         {ring(5.0, 2.0), ring(5.0002, 2.0003)},
         {{2.0, 5.0}, {2.0, 5.0}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        make(r.surfaces);
        ZM_Snap_Solver solver(nullptr);
        solver.snap_radii(faces);
        for (int i = 0; i < faces.count(); ++i) {
            const std::pair<double, double> got = radii_of(surf(i));
            EXPECT_NEAR(got.first, r.expected[i].first, 1e-12) << "face " << i;
            EXPECT_NEAR(got.second, r.expected[i].second, 1e-12) << "face " << i;
        }
        kernel_test::delete_model(body);
        body = nullptr;
        faces.clear();
    }
}

TEST_F(RegulariseSheet, ConeSinesTakeTheFirstSineWithinTheLimitKeepingTheirCosineSign) {
    const double c = std::sqrt(1.0 - 0.09);
    make({circular_cone(0.3, c), circular_cone(0.3004, -std::sqrt(1.0 - 0.3004 * 0.3004)),
          circular_cone(0.31, std::sqrt(1.0 - 0.31 * 0.31))});
    ZM_Snap_Solver solver(nullptr);
    solver.snap_cone_angles(faces);
    const auto* second = static_cast<const CONE*>(surf(1));
    EXPECT_DOUBLE_EQ(second->sine_angle(), 0.3);
    EXPECT_DOUBLE_EQ(second->cosine_angle(), -c);
    EXPECT_DOUBLE_EQ(static_cast<const CONE*>(surf(2))->sine_angle(), 0.31);
}

TEST_F(RegulariseSheet, AxisLinesNearAnEarlierOneOrACoordinateAxisMoveOntoIt) {
    struct row {
        const char* name;
        surface_maker moved;
        position expected_root;
    };
    // The first face is a cylinder about the vertical line through (3, 0).
    const std::vector<row> rows = {
        {"a parallel cylinder 0.004 off moves onto the earlier axis",
         cylinder(1.0, position(3.004, 0.0, 2.0)), position(3.0, 0.0, 2.0)},
        {"one 0.003 off the z axis moves onto it", cylinder(1.0, position(0.0, 0.003, 1.0)),
         position(0.0, 0.0, 1.0)},
        {"a torus centre too", ring(5.0, 1.0, position(0.002, 0.0, 5.0)), position(0.0, 0.0, 5.0)},
        {"one 0.02 off stays", cylinder(1.0, position(3.02, 0.0, 0.0)), position(3.02, 0.0, 0.0)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        make({cylinder(1.0, position(3.0, 0.0, 0.0)), r.moved});
        ZM_Snap_Solver solver(nullptr);
        solver.snap_axis_lines(faces);
        const surface& s = surf(1)->equation();
        const position root = s.type() == surface_kind::cone
                                  ? static_cast<const cone&>(s).root_point()
                                  : static_cast<const torus&>(s).centre();
        EXPECT_LT(QOR::distance(root, r.expected_root), 1e-12);
        EXPECT_EQ(static_cast<const cone&>(surf(0)->equation()).root_point(),
                  position(3.0, 0.0, 0.0));
        kernel_test::delete_model(body);
        body = nullptr;
        faces.clear();
    }
}

TEST_F(RegulariseSheet, WithoutEdgeTangencyDataOnlyAnAlignedAxisCountsAsTurned) {
    make({flat(position(0, 0, 1), unit_vector(0.0, std::sin(0.0005), std::cos(0.0005)))});
    const std::string before = saved();
    ZM_Snap_Solver solver(nullptr);
    const double max_angle = solver.max_angle;
    solver.snap_directions(faces);
    EXPECT_TRUE(saved() == before);
    EXPECT_EQ(solver.max_angle, max_angle);
}

// Two parallel planes across a cylinder of radius 1 about the z axis.
TEST_F(RegulariseSheet, PlanesAcrossACylinderEndItsDiameterApart) {
    struct row {
        const char* name;
        double radius;
        double first_x, second_x;
        unit_vector second_normal;
        double expected_second_x;
    };
    const unit_vector minus_x(-1, 0, 0);
    const std::vector<row> rows = {
        {"2.004 apart: the second comes nearer by the excess", 1.0, 1.0, -1.004, minus_x, -1.0},
        {"1.997 apart: it moves away", 1.0, 1.0, -0.997, minus_x, -1.0},
        {"normals the same way count as parallel", 1.0, 1.0, -1.004, QOR::x_axis, -1.0},
        {"2.02 apart is beyond the move limit", 1.0, 1.0, -1.02, minus_x, -1.02},
        // A narrow cylinder whose planes both touch it on one side: pushing
        // one across would tear it off the cylinder.
        {"both on one side of a narrow cylinder stay", 0.004, 0.004, 0.005, QOR::x_axis, 0.005},
        {"coincident planes stay", 1.0, 1.0, 1.0, QOR::x_axis, 1.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const cone axis_cylinder =
            cone(position(0, 0, 0), QOR::z_axis, vector(r.radius, 0, 0), 1.0, 0.0, 1.0);
        auto* first = new PLANE(position(r.first_x, 0, 0), QOR::x_axis);
        auto* second = new PLANE(position(r.second_x, 2, 3), r.second_normal);
        ENTITY_LIST planes = kernel_test::entity_list_of({first, second});
        ZM_Snap_Solver solver(nullptr);
        EXPECT_EQ(solver.space_planes_by_cylinder_diameter(axis_cylinder, planes), 1);
        EXPECT_NEAR(second->root_point().x(), r.expected_second_x, 1e-12);
        EXPECT_EQ(second->normal(), r.second_normal);
        EXPECT_EQ(first->root_point(), position(r.first_x, 0, 0));
        first->lose();
        second->lose();
    }
}

TEST_F(RegulariseSheet, PlaneOutNodesOfACylinderAreSpacedThroughTheGraph) {
    make({cylinder(1.0), flat(position(1, 0, 0), QOR::x_axis),
          flat(position(-1.004, 0, 0), unit_vector(-1, 0, 0))});
    point_to(0, {1, 2});
    ZM_Snap_Solver solver(body);
    solver.normal_and_scale_snap(body);
    EXPECT_NEAR(static_cast<const PLANE*>(surf(2))->root_point().x(), -1.0, 1e-12);
    EXPECT_EQ(static_cast<const PLANE*>(surf(1))->root_point(), position(1, 0, 0));
}

TEST_F(RegulariseSheet, PlaneOutNodesOfAConeTurnIntoTangencyWithIt) {
    const double half = 0.3;
    // Tangent planes contain a generator: their normals make pi/2 - half
    // with the axis. This one is 0.0004 further off.
    const double lean = half + 0.0004;
    const unit_vector off(std::cos(lean), 0.0, -std::sin(lean));
    struct row {
        const char* name;
        position root;
        bool turned;
    };
    const std::vector<row> rows = {
        {"a plane rooted at its face turns", position(1, 0, 0), true},
        // Turned about its root, the plane would carry its face's corners,
        // a hundred from the axis of the turn, by 0.04, past the largest
        // move.
        {"a plane rooted far from its face stays",
         position(1, 0, 0) + vector(std::sin(lean), 0.0, std::cos(lean)) * 100.0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        make({circular_cone(std::sin(half), std::cos(half)), flat(r.root, off),
              circular_cone(std::sin(half), std::cos(half), 3.0)});
        point_to(0, {1, 2});
        {
            ZM_Snap_Solver solver(body);
            solver.normal_and_scale_snap(body);
        }
        const unit_vector& n = static_cast<const PLANE*>(surf(1))->normal();
        EXPECT_NEAR(std::asin(std::abs(QOR::dot(n, QOR::z_axis))), r.turned ? half : lean, 1e-9);
        clear();
    }
}

TEST(RegulariseDirection, OfPlanesConesAndToriOnly) {
    unit_vector u;
    EXPECT_EQ(zm_surface_direction(plane(position(0, 0, 0), QOR::y_axis), u), 1);
    EXPECT_EQ(u, QOR::y_axis);
    EXPECT_EQ(zm_surface_direction(torus(position(0, 0, 0), QOR::x_axis, 3, 1), u), 1);
    EXPECT_EQ(u, QOR::x_axis);
    EXPECT_EQ(zm_surface_direction(cone::cylinder(position(0, 0, 0), QOR::z_axis, 1), u), 1);
    EXPECT_EQ(u, QOR::z_axis);
    EXPECT_EQ(zm_surface_direction(sphere(position(0, 0, 0), 1), u), 0);
}

}  // namespace
