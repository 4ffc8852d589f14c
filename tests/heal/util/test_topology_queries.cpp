/*
 * Checks topology searches and walks by the number of entities they find on two small models, a
 * closed block and an open wire with two edges and three vertices. The expected counts follow from
 * the shapes: three edges and three faces meet at a block corner, and two faces meet at a block
 * edge. Results come back in lists the caller passes in, and some tests start with a filled list
 * to show whether a query adds to it or starts afresh. The walk around a vertex is repeated under
 * older behaviour versions, which must agree with the latest.
 */
#include <gtest/gtest.h>

#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// Each test gets its own models, since one of them changes the surface of a face. The first face
// and first vertex serve as samples: all corners of a block are alike, so the counts do not depend
// on which one comes first.
class HealTopologyQueries : public ::testing::Test {
  protected:
    void SetUp() override {
        block = make_block();
        wire = make_wire_body();
        get_faces(block, faces);
        get_vertices(block, vertices);
        get_edges(block, edges);
    }
    void TearDown() override {
        delete_model(block);
        delete_model(wire);
    }
    FACE* face() const { return static_cast<FACE*>(faces[0]); }
    VERTEX* corner() const { return static_cast<VERTEX*>(vertices[0]); }
    BODY* block = nullptr;
    BODY* wire = nullptr;
    ENTITY_LIST faces, vertices, edges;
};

TEST_F(HealTopologyQueries, EntitiesOfType) {
    struct row {
        const char* what;
        int type;
        ENTITY* under;
        int expected;
    };
    auto* edge = static_cast<EDGE*>(edges[0]);
    // Shared entities count once: a face's four edges have eight ends but four vertices. Coedges
    // are not shared, so the body has 6 faces x 4 = 24 of them for its 12 edges.
    const std::vector<row> rows = {
        {"edges of a face", EDGE_TYPE, face(), 4},
        {"vertices of a face", VERTEX_TYPE, face(), 4},
        {"vertices of an edge", VERTEX_TYPE, edge, 2},
        {"vertices of a body", VERTEX_TYPE, block, 8},
        {"faces of a body", FACE_TYPE, block, 6},
        {"coedges of a body", COEDGE_TYPE, block, 24},
        {"edges of a body", EDGE_TYPE, block, 12},
        {"wire vertices are not found", VERTEX_TYPE, wire, 0},
        {"wire edges are", EDGE_TYPE, wire, 2},
        {"null", EDGE_TYPE, nullptr, 0},
    };
    for (const row& r : rows) {
        ENTITY_LIST list;
        get_entities_of_type(r.type, r.under, list);
        EXPECT_EQ(list.count(), r.expected) << r.what;
        for (int i = 0; i < list.count(); ++i) {
            EXPECT_EQ(list[i]->identity(1), r.type) << r.what;
        }
    }
    ENTITY_LIST appended;
    // The search adds to what the list holds: the body put in first plus six faces makes seven.
    appended.add(block);
    get_entities_of_type(FACE_TYPE, block, appended);
    EXPECT_EQ(appended.count(), 7);
}

TEST_F(HealTopologyQueries, FacesEdgesAndCounts) {
    auto* edge = static_cast<EDGE*>(edges[0]);
    EXPECT_EQ(get_face_of_coedge(nullptr), nullptr);
    EXPECT_NE(get_face_of_coedge(edge->coedge()), nullptr);
    // A coedge of a wire belongs to no loop, so the answer is null, as it is for a null coedge.
    EXPECT_EQ(get_face_of_coedge(wire->wire()->coedge()), nullptr);

    ENTITY_LIST bodies;
    bodies.add(block);
    bodies.add(wire);
    // 12 edges of the block and 2 of the wire.
    EXPECT_EQ(zm_count_edges_of_bodies(bodies), 14);

    // A face compared with itself shares its own edges and so answers 1.
    EXPECT_EQ(zm_has_shared_edge_on_face(face(), face()), 1);
    EXPECT_EQ(zm_has_shared_edge_on_face(wire, face()), 0);

    ENTITY_LIST face_edges;
    zm_get_edges_of_entity(face(), face_edges);
    EXPECT_EQ(face_edges.count(), 4);

    ENTITY_LIST around;
    zm_get_faces_around_edge(edge, around);
    EXPECT_EQ(around.count(), 2);
    ENTITY_LIST around_wire_edge;
    zm_get_faces_around_edge(wire->wire()->coedge()->edge(), around_wire_edge);
    EXPECT_EQ(around_wire_edge.count(), 0);
}

TEST_F(HealTopologyQueries, AroundABlockCorner) {
    ENTITY_LIST edges_at;
    zm_get_edges_around_vertex(corner(), edges_at);
    EXPECT_EQ(edges_at.count(), 3);
    ENTITY_LIST coedges_at;
    // Unlike the search by type, this walk does not keep earlier entries. Three edges with two
    // coedges each make 6, and a kept body would make it 7.
    coedges_at.add(block);
    zm_get_coedges_around_vertex(corner(), coedges_at);
    EXPECT_EQ(coedges_at.count(), 6);
    ENTITY_LIST faces_at;
    zm_get_faces_around_vertex(corner(), faces_at);
    EXPECT_EQ(faces_at.count(), 3);
    ENTITY_LIST non_spline, surfaces;
    zm_get_non_spline_faces_around_vertex(corner(), non_spline);
    zm_get_non_spline_surfaces_around_vertex(corner(), surfaces);
    EXPECT_EQ(non_spline.count(), 3);
    EXPECT_EQ(surfaces.count(), 3);

    auto* edge = static_cast<EDGE*>(edges[0]);
    ENTITY_LIST at_ends;
    zm_get_edges_at_edge_ends(edge, at_ends);
    // Three edges meet at each end, and the edge itself is met from both but listed once: 3 + 3 -
    // 1 = 5.
    EXPECT_EQ(at_ends.count(), 5);
    ENTITY_LIST at_all;
    zm_get_edges_around_vertices(face(), at_all);
    // Four corners with three edges each give 12, less the four boundary edges met twice: 8, four
    // around the face and four leading away from it.
    EXPECT_EQ(at_all.count(), 8);
}

TEST_F(HealTopologyQueries, SplineFacesAreLeftOutAroundAVertex) {
    ENTITY_LIST faces_at;
    zm_get_faces_around_vertex(corner(), faces_at);
    ASSERT_EQ(faces_at.count(), 3);
    auto* curved = static_cast<FACE*>(faces_at[0]);
    // Only the geometry changes. The face is still connected at the corner, so what drops it from
    // the results below is the type of its surface.
    curved->set_geometry(make_surface(spline(make_bicubic_patch())));
    ENTITY_LIST non_spline, surfaces;
    zm_get_non_spline_faces_around_vertex(corner(), non_spline);
    zm_get_non_spline_surfaces_around_vertex(corner(), surfaces);
    EXPECT_EQ(non_spline.count(), 2);
    EXPECT_FALSE(non_spline.contains(curved));
    EXPECT_EQ(surfaces.count(), 2);
    EXPECT_FALSE(surfaces.contains(curved->geometry()));
}

TEST_F(HealTopologyQueries, EdgesBetweenVertices) {
    auto* edge = static_cast<EDGE*>(edges[0]);
    ENTITY_LIST between;
    EXPECT_EQ(zm_get_edges_between_vertices(edge->start(), edge->end(), between), 1);
    ASSERT_EQ(between.count(), 1);
    EXPECT_EQ(between[0], edge);
    ENTITY_LIST reversed;
    // The order of the two vertices does not matter: an edge is found against its direction too.
    EXPECT_EQ(zm_get_edges_between_vertices(edge->end(), edge->start(), reversed), 1);

    // The two ends of a body diagonal share no edge.
    VERTEX* far = nullptr;
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        // With unit sides a face diagonal is about 1.41 long and a body diagonal about 1.73, so
        // 1.5 picks out the opposite corner alone.
        if ((v->position() - corner()->position()).len() > 1.5) {
            far = v;
        }
    }
    ASSERT_NE(far, nullptr);
    ENTITY_LIST none;
    EXPECT_EQ(zm_get_edges_between_vertices(corner(), far, none), 0);
    EXPECT_EQ(none.count(), 0);
    // The answer reports the list, not the search: callers pass it empty.
    EXPECT_EQ(zm_get_edges_between_vertices(corner(), far, between), 1);
}

// Every form of the walk stops at the open ends of a wire, where a coedge
// has no neighbour.
TEST_F(HealTopologyQueries, WalksOnAnOpenWireInEveryBehaviourVersion) {
    ENTITY_LIST wire_vertices;
    get_vertices(wire, wire_vertices);
    ASSERT_EQ(wire_vertices.count(), 3);
    // One less than a version constant selects the behaviour just before that version, so the walk
    // is tried on both sides of each of the two changes.
    for (int version : {bv::latest, bv::v2220200 - 1, bv::v2140000 - 1}) {
        SCOPED_TRACE(version);
        scoped_behaviour_version older(version);
        for (int i = 0; i < wire_vertices.count(); ++i) {
            ENTITY_LIST around;
            zm_get_edges_around_vertex(static_cast<VERTEX*>(wire_vertices[i]), around);
            // Relies on the wire's vertices being listed in order along it: index 1 is the middle
            // one, where both edges meet, and the others are open ends with one edge.
            EXPECT_EQ(around.count(), i == 1 ? 2 : 1) << "vertex " << i;
        }
        // The same versions must also go right round a closed corner, and not stop early as they
        // do at an open end.
        ENTITY_LIST block_corner;
        zm_get_edges_around_vertex(corner(), block_corner);
        EXPECT_EQ(block_corner.count(), 3);
    }
}

}  // namespace
