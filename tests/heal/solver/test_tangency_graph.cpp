// The tangency graph builder: arcs from tangent edges and from face pairs
// at vertices of four faces, faces on one surface, and the groups of the
// unstable-vertex graph with the node key of a group.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/snap_arc.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/tgraph.hpp"
#include "heal/veviruza/solver/unstable_surface_node.hpp"
#include "heal/veviruza/solver/uv_arc.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"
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

// A corner rounded by an arc about a fillet's axis: a rounding a little
// off the fillet's radius gives its two tangent edges an arc each, one that
// meets the faces at a shallow angle, within the tangency tolerance but
// with its lines of contact far from its edges once made tangent, none.
TEST_F(tangency_graph, EdgesWhoseContactWouldLieFarAwayMakeNoArc) {
    const double r = 2.5;
    struct row {
        const char* what;
        double arc_radius;
        int edge_arcs;
    };
    const std::vector<row> rows = {
        {"rounding a micron off the fillet", r + 1e-6, 2},
        {"corner cut at 0.085 radians", r / std::cos(0.085), 0},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        BODY* body = prepared(gb_test::make_rounded_block(10.0, 10.0, 2.0, r, w.arc_radius));
        ASSERT_NE(body, nullptr);
        ZM_Tangency_Graph_Builder builder(body);
        builder.add_tangent_edge_arcs();
        EXPECT_EQ(arcs_of_type(builder, ZM_GARC_EDGE), w.edge_arcs);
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

// Grouped surfaces reach the graph through their group's node: a pair
// with one grouped surface makes an arc to the group node and records the
// pair on it; a second member meeting the same neighbour adds no arc but
// records its pair and lowers the group's tolerance; two members of one
// group make nothing; a group without representative is keyed by its first
// member.
TEST_F(tangency_graph, GroupedSurfacesMeetThroughTheGroupNode) {
    SURFACE* loose = new PLANE({0, 0, 0}, {0, 0, 1});
    SURFACE* rep = new PLANE({0, 0, 0.001}, {0, 0, 1});
    SURFACE* member = new PLANE({0, 0, 0.002}, {0, 0, 1});
    SURFACE* first = new PLANE({0, 0, -0.001}, {0, 0, 1});
    SURFACE* second = new PLANE({0, 0, -0.002}, {0, 0, 1});
    auto* group = new GROUP();
    new ATTRIB_ZM_UVERTEX_GROUP(rep, group);
    new ATTRIB_ZM_UVERTEX_GROUP(member, group);
    for (SURFACE* s : {rep, member}) {
        zm_find_uvertex_group_attrib(s)->set_representative(rep);
    }
    auto* unrepresented = new GROUP();
    new ATTRIB_ZM_UVERTEX_GROUP(first, unrepresented);
    new ATTRIB_ZM_UVERTEX_GROUP(second, unrepresented);

    ZM_Tangency_Graph_Builder builder(nullptr);
    builder.add_surface_pair(loose, rep, 0.1, 0.05);
    ASSERT_EQ(builder.arcs().iteration_count(), 1);
    auto* group_node = static_cast<ZM_Unstable_SurfSnap*>(builder.surface_node(rep));
    ASSERT_TRUE(is_ZM_Unstable_SurfSnap(group_node));
    EXPECT_EQ(builder.surface_node(member), nullptr) << "the group has one node, on its "
                                                        "representative";
    EXPECT_EQ(group_node->has_pair(rep, loose), 1);
    EXPECT_DOUBLE_EQ(group_node->get_node_tol(), 0.05);

    builder.add_surface_pair(member, loose, 0.01, 0.1);
    EXPECT_EQ(builder.arcs().iteration_count(), 1);
    EXPECT_EQ(group_node->has_pair(member, loose), 1);
    EXPECT_DOUBLE_EQ(group_node->get_node_tol(), 0.01);
    EXPECT_EQ(group_node->pair_count(), 2);

    builder.add_surface_pair(rep, member, 0.1, 0.1);
    EXPECT_EQ(builder.arcs().iteration_count(), 1);
    EXPECT_EQ(builder.nodes().iteration_count(), 2);

    builder.add_surface_pair(loose, second, 0.1, 0.1);
    EXPECT_EQ(builder.arcs().iteration_count(), 2);
    ZM_SurfSnap* keyed = builder.surface_node(first);
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->owner_surface(), first);
    EXPECT_EQ(builder.surface_node(second), nullptr);
    release(builder);
    for (SURFACE* s : {loose, rep, member, first, second}) {
        s->lose();
    }
}

// A square pyramid: the apex, where four planes meet, becomes a vertex
// node joined by open UV arcs to one group node per group of its surfaces;
// two of them already in one group share a node and one arc. The base
// corners, of three faces sharing edges, add nothing.
TEST_F(tangency_graph, UnstableVertexGraphOfAPyramidApex) {
    for (const bool pregrouped : {false, true}) {
        SCOPED_TRACE(pregrouped ? "two sides in one group" : "no groups");
        const std::vector<QOR::position> corners = {
            {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 0.5}};
        const std::vector<kernel_test::polygon> faces = {
            {0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
        BODY* body = keep(kernel_test::body_of_shell(
            kernel_test::build_shell(corners, faces, true, SINGLE_SIDED, true)));
        ENTITY_LIST sides;
        get_faces(body, sides);
        ASSERT_EQ(sides.iteration_count(), 5);
        SURFACE* a = static_cast<FACE*>(sides[1])->geometry();
        SURFACE* b = static_cast<FACE*>(sides[2])->geometry();
        if (pregrouped) {
            auto* group = new GROUP();
            new ATTRIB_ZM_UVERTEX_GROUP(a, group);
            new ATTRIB_ZM_UVERTEX_GROUP(b, group);
            zm_find_uvertex_group_attrib(a)->set_representative(a);
            zm_find_uvertex_group_attrib(b)->set_representative(a);
        }
        ZM_Tangency_Graph_Builder builder(body);
        builder.add_unstable_vertex_graph();
        const int groups = pregrouped ? 3 : 4;
        EXPECT_EQ(builder.nodes().iteration_count(), 1 + groups);
        EXPECT_EQ(builder.arcs().iteration_count(), groups);
        int vertex_nodes = 0;
        for (int i = 0; i < builder.nodes().count(); ++i) {
            const auto* node = static_cast<const ZM_GNode*>(builder.nodes()[i]);
            if (is_ZM_UVertSnap(node)) {
                ++vertex_nodes;
                EXPECT_EQ(node->degree(), groups);
                EXPECT_EQ(builder.uv_node(static_cast<const ZM_UVertSnap*>(node)->owner_vertex()),
                          node);
            } else {
                EXPECT_TRUE(is_ZM_UVSurfSnap(node));
            }
        }
        EXPECT_EQ(vertex_nodes, 1);
        for (int i = 0; i < builder.arcs().count(); ++i) {
            const auto* arc = static_cast<const ZM_GArc*>(builder.arcs()[i]);
            EXPECT_TRUE(is_ZM_UV_GArc_Snap(arc));
            EXPECT_EQ(arc->direction(), ZM_GARC_UNDIRECTED);
        }
        const auto* shared = static_cast<const ZM_UVSurfSnap*>(builder.uv_node(a));
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->get_surface_count(), pregrouped ? 2 : 1);
        for (int i = 1; i < sides.count(); ++i) {
            SURFACE* s = static_cast<FACE*>(sides[i])->geometry();
            ASSERT_NE(zm_find_uvertex_group_attrib(s), nullptr);
            EXPECT_NE(zm_find_uvertex_group_attrib(s)->get_representative(), nullptr);
        }
        EXPECT_EQ(zm_find_uvertex_group_attrib(static_cast<FACE*>(sides[0])->geometry()), nullptr)
            << "the base meets no vertex of four faces";
        release(builder);
    }
}

}  // namespace
