// The tangency graph builder: arcs from tangent edges and from face pairs
// at vertices of four faces, faces on one surface, and the groups of the
// unstable-vertex graph with the node key of a group.

#include <gtest/gtest.h>

#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/snap_arc.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/tgraph.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/geom_bld/test_gb_driver_fixtures.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

// Takes down what a builder made.
void release(const ZM_Tangency_Graph_Builder& builder) {
    for (int i = 0; i < builder.arcs().count(); ++i) {
        if (auto* arc = static_cast<ZM_GArc*>(builder.arcs()[i])) {
            arc->cleanup();
            arc->remove(1);
        }
    }
    for (int i = 0; i < builder.nodes().count(); ++i) {
        if (auto* node = static_cast<ZM_GNode*>(builder.nodes()[i])) {
            node->cleanup();
            node->remove(1);
        }
    }
}

int arcs_of_type(const ZM_Tangency_Graph_Builder& builder, ZM_GArcType type) {
    int n = 0;
    for (int i = 0; i < builder.arcs().count(); ++i) {
        const auto* arc = static_cast<const ZM_GArc*>(builder.arcs()[i]);
        if (arc != nullptr && arc->arc_type() == type) {
            ++n;
            EXPECT_EQ(arc->direction(), ZM_GARC_UNDIRECTED);
            EXPECT_EQ(arc->use_count(), 1);
        }
    }
    return n;
}

class tangency_graph : public gb_test::gb_test_base {};

// A sheet of two by two squares on planes of their own: the four inner
// edges give edge arcs and the centre vertex, with four faces, six
// candidate pairs, of which the two diagonal ones are new arcs. With two
// squares on one surface, that surface is one node and their edge gives
// no arc.
TEST_F(tangency_graph, TangentEdgesAndFacePairsAtAVertexOfFourFaces) {
    struct row {
        const char* what;
        bool share_surface;
        int nodes;
        int edge_arcs;
        int vertex_arcs;
    };
    const std::vector<row> rows = {
        {"four surfaces", false, 4, 4, 2},
        {"two squares on one surface", true, 3, 3, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        BODY* body = prepared(kernel_test::make_grid_sheet(2, 2, true));
        ASSERT_NE(body, nullptr);
        if (r.share_surface) {
            ENTITY_LIST faces;
            get_faces(body, faces);
            ASSERT_EQ(faces.iteration_count(), 4);
            static_cast<FACE*>(faces[1])->set_geometry(static_cast<FACE*>(faces[0])->geometry());
        }
        ZM_Tangency_Graph_Builder builder(body);
        builder.add_tangent_edge_arcs();
        EXPECT_EQ(builder.stage(), ZM_BUILD_TANGENT_EDGES);
        EXPECT_EQ(builder.nodes().iteration_count(), r.nodes);
        EXPECT_EQ(arcs_of_type(builder, ZM_GARC_EDGE), r.edge_arcs);
        builder.add_vertex_face_pair_arcs();
        EXPECT_EQ(builder.stage(), ZM_BUILD_VERTEX_FACE_PAIRS);
        EXPECT_EQ(builder.nodes().iteration_count(), r.nodes);
        EXPECT_EQ(arcs_of_type(builder, ZM_GARC_EDGE), r.edge_arcs);
        EXPECT_EQ(arcs_of_type(builder, ZM_GARC_UNSTABLE_VERTEX), r.vertex_arcs);
        for (int i = 0; i < builder.nodes().count(); ++i) {
            const auto* node = static_cast<const ZM_SurfSnap*>(builder.nodes()[i]);
            EXPECT_EQ(node->get_body(), body);
            EXPECT_EQ(node->use_count(), 2) << "the builder's use and the surface attribute's";
            EXPECT_EQ(builder.surface_node(node->owner_surface()), node);
            EXPECT_GT(node->get_node_tol(), 0.0);
        }
        release(builder);
    }
}

// A pair that cannot be fitted, or that names no surface or one surface
// twice, makes neither node nor arc.
TEST_F(tangency_graph, PairsThatMakeNoArc) {
    SURFACE* flat = new PLANE({0, 0, 0}, {0, 0, 1});
    SURFACE* steep = new PLANE({0, 0, 0}, {0, 1, 1});
    SURFACE* near = new PLANE({0, 0, 0.001}, {0, 0, 1});
    ZM_Tangency_Graph_Builder builder(nullptr);
    builder.add_surface_pair(flat, nullptr, 0.1, -1.0);
    builder.add_surface_pair(flat, flat, 0.1, 0.1);
    builder.add_surface_pair(flat, steep, 0.1, 0.1);
    EXPECT_EQ(builder.nodes().iteration_count(), 0);
    EXPECT_EQ(builder.arcs().iteration_count(), 0);
    // Within reach, but not within the smaller face tolerance.
    builder.add_surface_pair(flat, near, 0.1, 0.0001);
    EXPECT_EQ(builder.arcs().iteration_count(), 0);
    builder.add_surface_pair(flat, near, 0.1, 0.01);
    EXPECT_EQ(builder.arcs().iteration_count(), 1);
    builder.add_surface_pair(near, flat, 0.1, 0.01);
    EXPECT_EQ(builder.arcs().iteration_count(), 1) << "an arc is made once";
    release(builder);
    for (SURFACE* s : {flat, steep, near}) {
        s->lose();
    }
}

// Every surface of the list gets a group of its own with itself as
// representative, unless the tangent graph fitted it to another listed
// surface: then the two share one group, with the representative of the
// surface that was fitted.
TEST_F(tangency_graph, UnstableVertexGroupsFollowTheTangentGraph) {
    SURFACE* a = new PLANE({0, 0, 0}, {0, 0, 1});
    SURFACE* b = new PLANE({0, 0, 0}, {0, 1, 0});
    SURFACE* c = new PLANE({0, 0, 0}, {1, 0, 0});
    auto* na = new ZM_SurfSnap(a);
    auto* nb = new ZM_SurfSnap(b);
    ZM_GArc_Snap* arc = ZM_GArc_Snap::create(na, nb, ZM_GARC_UNDIRECTED, ZM_GARC_EDGE);
    arc->set_direction(ZM_GARC_FORWARD);
    ZM_Tangency_Graph_Builder builder(nullptr);
    builder.make_unstable_vertex_groups(kernel_test::entity_list_of({a, b, c}));
    ASSERT_NE(zm_uvertex_group_of(a), nullptr);
    EXPECT_EQ(zm_uvertex_group_of(b), zm_uvertex_group_of(a));
    EXPECT_NE(zm_uvertex_group_of(c), zm_uvertex_group_of(a));
    EXPECT_EQ(zm_find_uvertex_group_attrib(a)->get_representative(), a);
    EXPECT_EQ(zm_find_uvertex_group_attrib(b)->get_representative(), a);
    EXPECT_EQ(zm_find_uvertex_group_attrib(c)->get_representative(), c);
    arc->cleanup();
    arc->lose();
    for (ZM_SurfSnap* n : {na, nb}) {
        n->cleanup();
        n->lose();
    }
    for (SURFACE* s : {a, b, c}) {
        s->lose();
    }
}

// A grouped surface is keyed by its group's representative; a group
// without one, as a restore or a merge leaves it, by its first surface
// member, so that one group still makes one node.
TEST_F(tangency_graph, GroupKeyWithAndWithoutRepresentative) {
    SURFACE* a = new PLANE({0, 0, 0}, {0, 0, 1});
    SURFACE* b = new PLANE({0, 0, 1}, {0, 0, 1});
    SURFACE* loose = new PLANE({0, 0, 2}, {0, 0, 1});
    auto* group = new GROUP();
    auto* in_a = new ATTRIB_ZM_UVERTEX_GROUP(a, group);
    auto* in_b = new ATTRIB_ZM_UVERTEX_GROUP(b, group);
    EXPECT_EQ(zm_uvertex_group_key(loose, nullptr), loose);
    EXPECT_EQ(zm_uvertex_group_key(b, in_b), a) << "no representative: the first member";
    in_b->set_representative(b);
    EXPECT_EQ(zm_uvertex_group_key(b, in_b), b);
    EXPECT_EQ(zm_uvertex_group_key(a, in_a), a);
    for (SURFACE* s : {a, b, loose}) {
        s->lose();
    }
}

}  // namespace
