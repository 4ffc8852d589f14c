// Vertices moved onto rebuilt edge curves and projected onto faces.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/geom_bld/edge_rebuild.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/geom_bld/gb_util_rebuild.hpp"
#include "heal/veviruza/geom_bld/vertex_place.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/construct/body_conversion.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/geom_bld/test_gb_driver_fixtures.hpp"

namespace {

using namespace gb_test;

class VertexPlace : public gb_test_base {};

// A solid one of whose plane faces is moved along its normal, as the
// analytic solver would move it, and what the rebuild must make of it.
struct moved_face_case {
    const char* name;
    BODY* (*make)();
    QOR::vector normal;  // outward normal of the moved face
    double offset;
    double volume_after;
    int vertices_intersected;
};

TEST_F(VertexPlace, RebuildAfterAFaceMovedPutsItsEdgesAndVerticesOnTheMovedPlane) {
    const double pi = std::numbers::pi;
    const moved_face_case cases[] = {
        {"box", [] { return make_box(1.0, 2.0, 3.0); }, {1, 0, 0}, 0.005, 1.005 * 6.0, 8},
        {"box moved inwards",
         [] { return make_box(1.0, 2.0, 3.0); },
         {0, 0, 1},
         -0.004,
         2.0 * 2.996,
         8},
        // The seam meets the rebuilt circle alone: its vertex is projected.
        {"cylinder cap", [] { return make_cylinder(1.0, 2.0); }, {0, 0, 1}, 0.005, pi * 2.005, 0},
    };
    for (const moved_face_case& c : cases) {
        SCOPED_TRACE(c.name);
        BODY* body = prepared(c.make());
        ASSERT_NE(body, nullptr);
        FACE* moved = plane_face_with_normal(body, c.normal);
        ASSERT_NE(moved, nullptr);
        const QOR::position on_plane =
            static_cast<PLANE*>(moved->geometry())->root_point() + c.normal * c.offset;
        move_plane(moved, c.normal * c.offset);
        ntq_geombld_options counts;
        zm_rebuild_geometry_after_solve(body, &counts);
        EXPECT_EQ(counts.edges_failed, 0);
        EXPECT_EQ(counts.vertices_intersected, c.vertices_intersected);
        ENTITY_LIST vertices;
        get_vertices(moved, vertices);
        ASSERT_GT(vertices.iteration_count(), 0);
        for (int i = 0; i < vertices.count(); ++i) {
            const QOR::position p = static_cast<VERTEX*>(vertices[i])->geometry()->coords();
            EXPECT_NEAR(QOR::dot(p - on_plane, c.normal), 0.0, 1e-9);
        }
        EXPECT_EQ(checker_faults(body), 0);
        EXPECT_NEAR(body_volume(body), c.volume_after, 1e-6);
    }
}

// Takes the degenerate edge at the apex out of its loop, so that the apex
// vertex is only the end of the seam: a vertex near an apex, not the apex
// itself (whose zero-length edge would leave it no rebuild tolerance).
void drop_degenerate_edges(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        COEDGE* c = e->coedge();
        const bool degenerate =
            e->start() == e->end() && (e->geometry() == nullptr || e->curve_param_range().empty() ||
                                       e->curve_param_range().length() < 1e-9);
        if (!degenerate || c == nullptr || c->next() == c) {
            continue;
        }
        c->previous()->set_next(c->next());
        c->next()->set_previous(c->previous());
        if (c->loop()->start() == c) {
            c->loop()->set_start(c->next());
        }
        e->start()->delete_edge(e);
        c->lose();
        e->lose();
    }
    ENTITY_LIST kept;
    get_edges(body, kept);
    for (int i = 0; i < kept.count(); ++i) {
        auto* e = static_cast<EDGE*>(kept[i]);
        e->start()->add_edge(e);
        e->end()->add_edge(e);
    }
}

TEST_F(VertexPlace, VertexNearAConeApexLandsOnTheApex) {
    BODY* cone = keep(make_cone(1.0, 2.0));
    ASSERT_NE(cone, nullptr);
    drop_degenerate_edges(cone);
    prepared(cone);
    const QOR::position apex(0, 0, 2);
    VERTEX* top = vertex_nearest(cone, apex);
    ASSERT_LT(QOR::distance(top->geometry()->coords(), apex), 1e-9);
    // The tolerance is measured where the vertex sits in the model as made,
    // then kept while the vertex is put off the apex.
    ASSERT_GT(zm_vertex_geombuild_tol(top), 1e-4);
    move_vertex(top, QOR::position(1e-4, 0, 2));
    FACE* side = nullptr;
    ENTITY_LIST faces;
    get_faces(cone, faces);
    for (int i = 0; i < faces.count(); ++i) {
        if (is_CONE(static_cast<FACE*>(faces[i])->geometry())) {
            side = static_cast<FACE*>(faces[i]);
        }
    }
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(zm_project_vertex_to_face(top, side, -1.0), 1);
    EXPECT_LT(QOR::distance(top->geometry()->coords(), apex), 1e-12);
}

TEST_F(VertexPlace, ProjectionOntoAFaceRefusesAMoveBeyondTheLimit) {
    BODY* box = prepared(make_box(1.0, 1.0, 1.0));
    ASSERT_NE(box, nullptr);
    FACE* top = plane_face_with_normal(box, QOR::vector(0, 0, 1));
    VERTEX* corner = vertex_nearest(box, QOR::position(1, 1, 1));
    move_vertex(corner, QOR::position(1, 1, 1.01));
    EXPECT_EQ(zm_project_vertex_to_face(corner, top, 0.001), 0);
    EXPECT_NEAR(corner->geometry()->coords().z(), 1.01, 1e-12);
    // Already on the face within resabs: settled, not moved.
    move_vertex(corner, QOR::position(1, 1, 1.0 + 1e-7));
    EXPECT_EQ(zm_project_vertex_to_face(corner, top, 0.001), 1);
    EXPECT_NEAR(corner->geometry()->coords().z(), 1.0 + 1e-7, 1e-12);
    // Without a limit the far foot is taken.
    move_vertex(corner, QOR::position(1, 1, 1.3));
    EXPECT_EQ(zm_project_vertex_to_face(corner, top, -1.0), 1);
    EXPECT_NEAR(corner->geometry()->coords().z(), 1.0, 1e-12);
}

// A face that disagrees in orientation with its neighbours must not let the
// walk round a corner run on across the body. The rebuild takes only the
// edges and faces at the corner: the far ones can neither place the corner
// nor carry it, and intersecting every pair of far faces costs minutes on a
// model of a hundred faces.
TEST_F(VertexPlace, FacesDisagreeingInOrientationLeaveTheRebuildAtTheCorners) {
    BODY* box = prepared(make_box(1.0, 2.0, 3.0));
    ASSERT_NE(box, nullptr);
    reverse_face_kern(plane_face_with_normal(box, QOR::vector(0, 0, 1)));
    VERTEX* corner = vertex_nearest(box, QOR::position(1, 2, 3));
    ENTITY_LIST edges;
    zm_get_edges_around_vertex(corner, edges);
    EXPECT_EQ(edges.iteration_count(), 3);
    ENTITY_LIST faces;
    zm_get_non_spline_faces_around_vertex(corner, faces);
    EXPECT_EQ(faces.iteration_count(), 3);

    FACE* moved = plane_face_with_normal(box, QOR::vector(1, 0, 0));
    ASSERT_NE(moved, nullptr);
    move_plane(moved, QOR::vector(0.005, 0, 0));
    ENTITY_LIST vertices;
    get_vertices(box, vertices);
    std::vector<QOR::position> before;
    for (int i = 0; i < vertices.count(); ++i) {
        before.push_back(static_cast<VERTEX*>(vertices[i])->geometry()->coords());
    }
    ntq_geombld_options counts;
    zm_rebuild_geometry_after_solve(box, &counts);
    for (int i = 0; i < vertices.count(); ++i) {
        const QOR::position p = static_cast<VERTEX*>(vertices[i])->geometry()->coords();
        EXPECT_LE(QOR::distance(p, before[static_cast<std::size_t>(i)]), 0.005 + 1e-9);
    }
}

// The vertex moves as the solver and the rebuild move it, through the
// geometry accessor: the circle's range must follow the point it moved to,
// and stay in the period its pcurves follow when the vertex crosses the
// circle's start, going back and forth there.
TEST_F(VertexPlace, AMovedVertexCarriesItsEdgesRangesAlongInTheirPeriod) {
    BODY* body = prepared(make_cylinder(1.0, 2.0));
    ASSERT_NE(body, nullptr);
    VERTEX* v = vertex_nearest(body, QOR::position(1, 0, 0));
    EDGE* circle = nullptr;
    ENTITY_LIST edges;
    zm_get_edges_around_vertex(v, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (is_ELLIPSE(e->geometry()) && e->start() == e->end()) {
            circle = e;
        }
    }
    ASSERT_NE(circle, nullptr);
    circle->set_param_range(circle->param_range(), 1);
    const QOR::interval original = circle->param_range();
    // How far the circle's point at the start of the edge's range lies from
    // the vertex (the range is in the edge's terms, negated when reversed).
    auto start_off_vertex = [&] {
        const double sign = circle->sense() == FORWARD ? 1.0 : -1.0;
        const QOR::position at =
            circle->geometry()->equation().eval_position(sign * circle->param_range().start_pt());
        return QOR::distance(at, v->geometry()->coords());
    };
    const double step = 1e-3;
    for (const double angle : {step, -step}) {
        SCOPED_TRACE(angle);
        zm_set_vertex_geometry(v, new APOINT(std::cos(angle), std::sin(angle), 0.0));
        EXPECT_LT(start_off_vertex(), 1e-9);
        EXPECT_NEAR(circle->param_range().start_pt(), original.start_pt(), 2.0 * step);
    }
}

}  // namespace
