#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/snap_arc.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/unstvert.hpp"
#include "heal/veviruza/solver/uv_arc.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/solver/uv_snapper.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/solver/pyramid_fixture.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;
using solver_test::distance_to_plane;
using solver_test::pyramid;
using solver_test::saved;

// A UV snapper that takes a graph made by hand, as its builder would.
struct hand_graph_snapper : ZM_UV_Analytic_Snapper {
    using ZM_Tangent_Analytic_Snapper::take_graph;
    using ZM_UV_Analytic_Snapper::ZM_UV_Analytic_Snapper;
};

// The unstable-vertex graph of the pyramid's apex by hand: a surface-set
// node per side (each side its own group and representative), the apex's
// vertex node, and an open arc from the apex to every set. The snapper
// takes the one use each node and arc gets and gives it back in clear.
struct apex_graph {
    pyramid p;
    hand_graph_snapper snapper{p.body};
    std::vector<ZM_UVSurfSnap*> sets;
    ZM_UVertSnap* vertex_node = nullptr;
    VOID_LIST nodes;
    VOID_LIST arcs;

    explicit apex_graph(const std::array<double, 4>& offsets = {4e-6, -3e-6, 2e-6, -5e-6})
        : p(offsets) {
        for (SURFACE* side : p.sides) {
            auto* group = new ATTRIB_ZM_UVERTEX_GROUP(side, new GROUP);
            group->set_representative(side);
            sets.push_back(take(new ZM_UVSurfSnap(side)));
        }
        vertex_node = take(new ZM_UVertSnap(p.apex));
        for (ZM_UVSurfSnap* set : sets) {
            join(vertex_node, set);
        }
    }
    ~apex_graph() { snapper.clear(); }
    apex_graph(const apex_graph&) = delete;
    apex_graph& operator=(const apex_graph&) = delete;

    template <class Node>
    Node* take(Node* node) {
        node->add();
        node->set_body_for_change(p.body);
        nodes.add(node);
        return node;
    }
    void join(ZM_UVertSnap* vertex, ZM_UVSurfSnap* set) {
        auto* arc =
            ZM_UV_GArc_Snap::create(vertex, set, ZM_GARC_UNDIRECTED, ZM_GARC_UNSTABLE_VERTEX);
        arc->add();
        arcs.add(arc);
    }
    void hand_over() { snapper.take_graph(nodes, arcs); }
    std::vector<Node_Pair> pairs() const {
        std::vector<Node_Pair> out;
        for (int i = 0; i < nodes.count(); ++i) {
            out.emplace_back(static_cast<ZM_GNode*>(nodes[i]));
        }
        return out;
    }
};

// Surface sets of one surface first, then those of several, then vertex
// nodes; within a kind, fewer open arcs first.
TEST(SolverUVSnapper, OrdersPairsByKindThenOpenArcs) {
    apex_graph g;
    g.sets[3]->add_surface(g.p.sides[2]);
    ZM_GArc* arc = nullptr;
    ASSERT_EQ(g.sets[2]->get_arc_with_node(g.vertex_node, arc), 1);
    arc->set_direction(ZM_GARC_FORWARD);
    const Node_Pair vertex(g.vertex_node);
    const Node_Pair one(g.sets[0]);
    const Node_Pair another(g.sets[1]);
    const Node_Pair directed(g.sets[2]);
    const Node_Pair several(g.sets[3]);
    struct row {
        const char* what;
        const Node_Pair* a;
        const Node_Pair* b;
        int expected;
    };
    const std::vector<row> rows = {
        {"one surface before a vertex", &one, &vertex, -1},
        {"several surfaces before a vertex", &several, &vertex, -1},
        {"one surface before several", &one, &several, -1},
        {"single sets with as many open arcs", &one, &another, 0},
        {"a set without open arcs first", &directed, &one, -1},
        {"vertex nodes among themselves", &vertex, &vertex, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(zm_compare_uv_node_pairs(*r.a, *r.b), r.expected) << r.what;
        EXPECT_EQ(zm_compare_uv_node_pairs(*r.b, *r.a), -r.expected) << r.what;
    }
    g.hand_over();
}

// The apex's graph is one cluster; directing it leaves no arc open: three
// sets are fitted through the apex, and the apex is fitted to the last.
TEST(SolverUVSnapper, DirectsTheApexGraph) {
    apex_graph g;
    g.hand_over();
    g.snapper.form_clusters();
    ASSERT_EQ(g.snapper.clusters().count(), 1);
    g.snapper.find_roots_and_make_DAGS();
    for (int i = 0; i < g.arcs.count(); ++i) {
        EXPECT_NE(static_cast<ZM_GArc*>(g.arcs[i])->direction(), ZM_GARC_UNDIRECTED) << i;
    }
    EXPECT_EQ(g.vertex_node->in_degree(), 3);
    EXPECT_EQ(g.vertex_node->out_degree(), 1);
}

// A set whose plane had a surface fitted to it in the tangent stage takes
// its open arcs into itself, once it has more than one neighbour.
TEST(SolverUVSnapper, ReferencePlanesTakeTheirArcs) {
    struct row {
        const char* what;
        bool fitted_to;      // a tangent-graph surface was fitted to side 0
        bool second_vertex;  // side 0's set also meets a base corner
        int into_first_set;  // in nodes of side 0's set after
    };
    const std::vector<row> rows = {
        {"reference plane, two neighbours", true, true, 2},
        {"reference plane, one neighbour", true, false, 0},
        {"no reference", false, true, 0},
    };
    for (const row& r : rows) {
        apex_graph g;
        ZM_SurfSnap* fitted = nullptr;
        ZM_SurfSnap* reference = nullptr;
        ZM_GArc_Snap* tangent_arc = nullptr;
        if (r.fitted_to) {
            reference = new ZM_SurfSnap(g.p.sides[0]);
            fitted = new ZM_SurfSnap(g.p.sides[1]);
            tangent_arc = ZM_GArc_Snap::create(fitted, reference, ZM_GARC_FORWARD, ZM_GARC_EDGE);
            tangent_arc->set_direction(ZM_GARC_FORWARD);
        }
        if (r.second_vertex) {
            ENTITY_LIST vertices;
            get_vertices(g.p.body, vertices);
            VERTEX* corner = vertices[0] == g.p.apex ? static_cast<VERTEX*>(vertices[1])
                                                     : static_cast<VERTEX*>(vertices[0]);
            g.join(g.take(new ZM_UVertSnap(corner)), g.sets[0]);
        }
        std::vector<Node_Pair> pairs = g.pairs();
        g.snapper.mark_initial_arcs(pairs.data(), pairs.size());
        EXPECT_EQ(g.sets[0]->in_degree(), r.into_first_set) << r.what;
        for (const Node_Pair& pair : pairs) {
            Node_Pair fresh(pair.node());
            EXPECT_EQ(pair.count(), fresh.count()) << r.what << ": counts are current";
        }
        g.hand_over();
        if (tangent_arc != nullptr) {
            tangent_arc->cleanup();
            tangent_arc->lose();
            for (ZM_SurfSnap* n : {fitted, reference}) {
                n->cleanup();
                n->lose();
            }
        }
    }
}

// One cluster ends as one group whose representative is its first surface;
// vertex nodes are fixed to points where their domain allows (the apex
// lies within its tolerance of the first side).
TEST(SolverUVSnapper, GroupClustersMakesOneGroupPerCluster) {
    const double resabs = QOR::get_resabs();
    apex_graph g({0.3 * resabs, 2 * resabs, -2 * resabs, 3 * resabs});
    g.hand_over();
    ENTITY_LIST first_side;
    first_side.add(g.p.sides[0]);
    g.vertex_node->update_domain(DOMAIN_SURFACE, &first_side);
    g.snapper.form_clusters();
    g.snapper.group_clusters();
    const GROUP* group = zm_uvertex_group_of(g.p.sides[0]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->count(), 4);
    for (SURFACE* side : g.p.sides) {
        EXPECT_EQ(zm_uvertex_group_of(side), group);
        EXPECT_EQ(zm_find_uvertex_group_attrib(side)->get_representative(), g.p.sides[0]);
    }
    EXPECT_EQ(g.vertex_node->domain().get_domain(), DOMAIN_POINT);
    EXPECT_LE(distance_to_plane(g.p.sides[0], g.p.place()), 1e-12);
}

// Stage 21 on the pyramid brings the sides through the apex and gives every
// node and arc back in cleanup; on a body without unstable vertices it
// changes nothing.
TEST(SolverUVSnapper, StageBuildsAndReleasesTheGraph) {
    {
        pyramid p({4e-6, -3e-6, 2e-6, -5e-6});
        ZM_Unstable_Vertex_Solver uv(p.body);
        EXPECT_EQ(uv.solve(), 1);
        ASSERT_NE(uv.snapper().nodes(), nullptr);
        EXPECT_NE(ATTRIB_ZM_VERTEX_SNAP::get_snap_node(p.apex), nullptr);
        uv.cleanup();
        EXPECT_EQ(uv.snapper().nodes(), nullptr);
        EXPECT_EQ(ATTRIB_ZM_VERTEX_SNAP::get_snap_node(p.apex), nullptr);
        for (const SURFACE* side : p.sides) {
            EXPECT_EQ(side->use_count(), 1);
        }
        // The four sides pass through the apex and its cluster ends as one
        // group.
        const GROUP* group = zm_uvertex_group_of(p.sides[0]);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->count(), 4);
        for (const SURFACE* side : p.sides) {
            EXPECT_EQ(zm_uvertex_group_of(side), group);
            EXPECT_LE(distance_to_plane(side, p.place()), QOR::get_resabs());
        }
    }
    {
        // Inside a frame that fails, the stage leaves no trace.
        pyramid p({4e-6, -3e-6, 2e-6, -5e-6});
        const std::string before = saved(p.body);
        ZM_Unstable_Vertex_Solver uv(p.body);
        const outcome result = api_frame(bb_type::api, [&](outcome& out) {
            EXPECT_EQ(uv.solve(), 1);
            EXPECT_NE(saved(p.body), before);
            out = kernel_api_failure();
        });
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(saved(p.body), before);
        uv.cleanup();
    }
    {
        BODY* block = make_block_with_geometry();
        const std::string before = saved(block);
        ZM_Unstable_Vertex_Solver uv(block);
        EXPECT_EQ(uv.solve(), 1);
        uv.cleanup();
        EXPECT_EQ(saved(block), before);
        delete_model(block);
    }
}

}  // namespace
