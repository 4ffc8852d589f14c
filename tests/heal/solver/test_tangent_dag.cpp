// How the tangent snapper orients a cluster, on nodes made on free
// surfaces: the first directions the surfaces' kinds and positions give,
// the order of the DAG building, the directing walk and its root, and the
// snapper stack.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/snap_arc.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/tganasnp.hpp"
#include "heal/veviruza/solver/unstable_surface_node.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

SURFACE* cylinder_about_z(double radius = 1.0) {
    return new CONE({0, 0, 0}, {0, 0, 1}, {radius, 0, 0}, 1.0, 0.0, 1.0);
}

// Nodes on free surfaces of one body with an analytic aggregate, joined by
// open snap arcs; everything is taken down at the end.
class free_graph {
  public:
    free_graph() : body_(kernel_test::make_block()) { new ATTRIB_ZM_AGGR_ANALYTIC(body_); }
    ~free_graph() {
        for (ZM_GArc* a : arcs_) {
            a->cleanup();
            a->remove(1);
        }
        for (ZM_SurfSnap* n : nodes_) {
            n->cleanup();
            n->remove(1);
        }
        for (SURFACE* s : surfaces_) {
            s->lose();
        }
        kernel_test::delete_model(body_);
    }
    // A surface lost with the graph, after the nodes.
    SURFACE* surface(SURFACE* s) {
        surfaces_.push_back(s);
        return s;
    }
    // A plain node, or with `group` the group node of a new group of s.
    ZM_SurfSnap* node(SURFACE* s, bool group = false) {
        surfaces_.push_back(s);
        if (group) {
            new ATTRIB_ZM_UVERTEX_GROUP(s, new GROUP());
        }
        ZM_SurfSnap* n = group ? new ZM_Unstable_SurfSnap(s) : new ZM_SurfSnap(s);
        n->add();
        n->set_body_for_change(body_);
        nodes_.push_back(n);
        cluster_.nodes_for_update().add(n);
        return n;
    }
    ZM_GArc* arc(ZM_SurfSnap* a, ZM_SurfSnap* b) {
        ZM_GArc* arc = ZM_GArc_Snap::create(a, b, ZM_GARC_UNDIRECTED, ZM_GARC_EDGE);
        arc->add();
        arcs_.push_back(arc);
        cluster_.arcs_for_update().add(arc);
        return arc;
    }
    std::vector<Node_Pair> pairs() const {
        std::vector<Node_Pair> p;
        for (ZM_SurfSnap* n : nodes_) {
            p.emplace_back(n);
        }
        return p;
    }
    BODY* body() const { return body_; }
    ZM_Tangent_Cluster& cluster() { return cluster_; }
    ATTRIB_ZM_AGGR_ANALYTIC* aggregate() const { return find_aggr_analytic(body_); }

  private:
    BODY* body_;
    std::vector<SURFACE*> surfaces_;
    std::vector<ZM_SurfSnap*> nodes_;
    std::vector<ZM_GArc*> arcs_;
    ZM_Tangent_Cluster cluster_;
};

// Which way the arc points: "a>b" from the first node to the second, "b>a"
// the other way, "open" undirected.
std::string way(const ZM_GArc* arc) {
    switch (arc->direction()) {
        case ZM_GARC_FORWARD:
            return "a>b";
        case ZM_GARC_BACKWARD:
            return "b>a";
        default:
            return "open";
    }
}

// The first directions between a moving kind and its neighbour, before any
// sort: planes and the surface a torus or sphere sits on are references.
TEST(TangentDag, FirstDirectionsFromTheSurfaces) {
    struct row {
        const char* what;
        SURFACE* (*a)();
        SURFACE* (*b)();
        const char* expected;
    };
    const std::vector<row> rows = {
        {"plane and cylinder: into the plane", [] { return cylinder_about_z(); },
         []() -> SURFACE* {
             return new PLANE({1, 0, 0}, {1, 0, 0});
         },
         "a>b"},
        {"torus coaxial with the cylinder: torus to cylinder", [] { return cylinder_about_z(); },
         []() -> SURFACE* {
             return new TORUS({0, 0, 3}, {0, 0, 1}, 2.0, 1.0);
         },
         "b>a"},
        {"torus across the cylinder's axis: torus to cylinder", [] { return cylinder_about_z(); },
         []() -> SURFACE* {
             return new TORUS({0, 0, 3}, {1, 0, 0}, 2.0, 1.0);
         },
         "b>a"},
        {"torus off the axis: open", [] { return cylinder_about_z(); },
         []() -> SURFACE* {
             return new TORUS({3, 0, 0}, {0, 0, 1}, 2.0, 1.0);
         },
         "open"},
        {"sphere centred on the axis: sphere to cylinder", [] { return cylinder_about_z(); },
         []() -> SURFACE* {
             return new SPHERE({0, 0, 4}, 1.0);
         },
         "b>a"},
        {"sphere off the axis: open", [] { return cylinder_about_z(); },
         []() -> SURFACE* {
             return new SPHERE({2, 0, 4}, 1.0);
         },
         "open"},
        {"torus about the sphere's centre: torus to sphere",
         []() -> SURFACE* {
             return new SPHERE({0, 0, 0}, 3.0);
         },
         []() -> SURFACE* {
             return new TORUS({0, 0, 0}, {0, 0, 1}, 2.0, 1.0);
         },
         "b>a"},
        {"two planes: the first takes the arc",
         []() -> SURFACE* {
             return new PLANE({0, 0, 0}, {0, 0, 1});
         },
         []() -> SURFACE* {
             return new PLANE({1, 0, 0}, {0, 0, 1});
         },
         "b>a"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        free_graph g;
        ZM_SurfSnap* a = g.node(r.a());
        ZM_SurfSnap* b = g.node(r.b());
        ZM_GArc* arc = g.arc(a, b);
        std::vector<Node_Pair> pairs = g.pairs();
        ZM_Tangent_Analytic_Snapper snapper(g.body());
        snapper.mark_initial_arcs(pairs.data(), pairs.size());
        EXPECT_EQ(way(arc), r.expected);
        for (const Node_Pair& p : pairs) {
            EXPECT_EQ(p.count(), arc->direction() == ZM_GARC_UNDIRECTED ? 1 : 0);
        }
        snapper.clear();
    }
}

// A group node is a fixed reference: its open arcs point into it, and its
// key in the DAG building counts the pairs recorded with its open
// neighbours, so it sorts after a plain node of the same arcs.
TEST(TangentDag, GroupNodeIsAReference) {
    free_graph g;
    SURFACE* member = new PLANE({0, 0, 0}, {0, 0, 1});
    ZM_SurfSnap* cylinder = g.node(cylinder_about_z());
    ZM_SurfSnap* torus = g.node(new TORUS({9, 9, 9}, {1, 0, 0}, 2.0, 1.0));
    auto* group = static_cast<ZM_Unstable_SurfSnap*>(g.node(member, true));
    ZM_GArc* from_cylinder = g.arc(cylinder, group);
    g.arc(torus, group);
    group->add_pair(member, cylinder->owner_surface());
    group->add_pair(member, torus->owner_surface());
    group->add_pair(member, g.surface(new PLANE({0, 0, 1}, {0, 0, 1})));
    EXPECT_EQ(zm_is_unstable_group_node(group), 1);
    EXPECT_EQ(zm_is_unstable_group_node(cylinder), 0);
    EXPECT_EQ(zm_unstable_node_pair_count(group), 2);
    std::vector<Node_Pair> pairs = g.pairs();
    EXPECT_TRUE(zm_node_pair_less_than(pairs[0], pairs[2])) << "key 1 before key 2";
    EXPECT_EQ(zm_compare_node_surfaces(group, torus), 1);
    ZM_Tangent_Analytic_Snapper snapper(g.body());
    snapper.mark_initial_arcs(pairs.data(), pairs.size());
    EXPECT_EQ(way(from_cylinder), "a>b");
    EXPECT_EQ(group->in_degree(), 2);
    EXPECT_EQ(zm_unstable_node_pair_count(group), 0) << "no open arc is left";
    snapper.clear();
}

// Equal keys order the surfaces torus, cone, sphere, plane, the smaller
// first within a kind; the key (out nodes plus open arcs) comes first.
TEST(TangentDag, OrderOfTheDagBuilding) {
    free_graph g;
    ZM_SurfSnap* plane = g.node(new PLANE({0, 0, 0}, {0, 0, 1}));
    ZM_SurfSnap* big_cone = g.node(cylinder_about_z(2.0));
    ZM_SurfSnap* sphere = g.node(new SPHERE({0, 0, 9}, 1.0));
    ZM_SurfSnap* small_cone = g.node(cylinder_about_z(1.0));
    ZM_SurfSnap* torus = g.node(new TORUS({0, 0, 5}, {0, 0, 1}, 2.0, 1.0));
    std::vector<Node_Pair> pairs = g.pairs();
    std::stable_sort(pairs.begin(), pairs.end(), zm_node_pair_less_than);
    const std::vector<ZM_GNode*> expected = {torus, small_cone, big_cone, sphere, plane};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(pairs[i].node(), expected[i]) << i;
    }
    EXPECT_EQ(zm_compare_node_surfaces(plane, plane), 0);
    EXPECT_EQ(zm_compare_node_surfaces(torus, plane), -1);
    EXPECT_EQ(zm_compare_node_surfaces(plane, torus), 1);
    // An open arc raises both ends' keys above the unjoined nodes'.
    g.arc(torus, plane);
    pairs = g.pairs();
    std::stable_sort(pairs.begin(), pairs.end(), zm_node_pair_less_than);
    EXPECT_EQ(pairs[0].node(), small_cone);
    EXPECT_EQ(pairs[3].node(), torus);
    EXPECT_EQ(pairs[4].node(), plane);
}

// A plane, a cylinder fitted to it, a sphere and a cone off the cylinder's
// axis: the plane fixes its arc, the leaf is fitted first, and every arc
// ends directed. The root is the last pair after the final sort, and the
// stack puts every node before the nodes fitted to it and leaves out the
// pure references.
TEST(TangentDag, WalkDirectsEveryArcAndStacksInFittingOrder) {
    free_graph g;
    ZM_SurfSnap* plane = g.node(new PLANE({1, 0, 0}, {1, 0, 0}));
    ZM_SurfSnap* cylinder = g.node(cylinder_about_z());
    ZM_SurfSnap* sphere = g.node(new SPHERE({5, 5, 5}, 1.0));
    ZM_SurfSnap* other = g.node(new CONE({9, 9, 9}, {1, 0, 0}, {0, 0, 1}, 1.0, 0.0, 1.0));
    ZM_GArc* to_plane = g.arc(cylinder, plane);
    ZM_GArc* mid = g.arc(sphere, cylinder);
    ZM_GArc* leaf = g.arc(other, sphere);
    ZM_Tangent_Analytic_Snapper snapper(g.body());
    snapper.find_degree_root_and_make_DAG(g.cluster());
    EXPECT_EQ(way(to_plane), "a>b");
    EXPECT_EQ(way(leaf), "a>b") << "the leaf is fitted to its one neighbour";
    EXPECT_EQ(way(mid), "b>a") << "then the cylinder, a key lower than the sphere's";
    EXPECT_EQ(g.cluster().root(), sphere);
    EXPECT_EQ(snapper.degree(), 2);
    g.cluster().make_snapper_stack();
    const VOID_LIST& stack = g.cluster().snapper_stack();
    EXPECT_EQ(stack.lookup(plane), -1);
    EXPECT_EQ(stack.lookup(sphere), -1);
    EXPECT_EQ(stack.iteration_count(), 2);
    for (int i = 0; i < stack.count(); ++i) {
        const auto* n = static_cast<const ZM_GNode*>(stack[i]);
        const ENTITY_LIST& ins = n->in_nodes();
        for (int j = 0; j < ins.count(); ++j) {
            EXPECT_GT(stack.lookup(ins[j]), i);
        }
    }
    snapper.clear();
}

// Two sources fitted to one node that is fitted to a plane: the node waits
// for both and is snapped first; a cycle left by hand still ends the walk.
TEST(TangentDag, StackWaitsForEveryInNodeAndEndsOnACycle) {
    free_graph g;
    ZM_SurfSnap* top = g.node(new PLANE({0, 0, 0}, {0, 0, 1}));
    ZM_SurfSnap* middle = g.node(cylinder_about_z());
    ZM_SurfSnap* left = g.node(new SPHERE({0, 0, 0}, 1.0));
    ZM_SurfSnap* right = g.node(cylinder_about_z(2.0));
    g.arc(middle, top)->set_direction(ZM_GARC_FORWARD);
    g.arc(left, middle)->set_direction(ZM_GARC_FORWARD);
    g.arc(right, middle)->set_direction(ZM_GARC_FORWARD);
    g.cluster().make_snapper_stack();
    const VOID_LIST& stack = g.cluster().snapper_stack();
    ASSERT_EQ(stack.iteration_count(), 3);
    EXPECT_EQ(stack[0], middle);
    EXPECT_EQ(stack.lookup(top), -1);

    free_graph cycle;
    ZM_SurfSnap* a = cycle.node(cylinder_about_z());
    ZM_SurfSnap* b = cycle.node(cylinder_about_z(2.0));
    ZM_SurfSnap* c = cycle.node(new SPHERE({0, 0, 0}, 1.0));
    cycle.arc(c, a)->set_direction(ZM_GARC_FORWARD);
    cycle.arc(a, b)->set_direction(ZM_GARC_FORWARD);
    cycle.arc(b, a)->set_direction(ZM_GARC_FORWARD);
    cycle.cluster().make_snapper_stack();
    ASSERT_EQ(cycle.cluster().snapper_stack().iteration_count(), 1);
    EXPECT_EQ(cycle.cluster().snapper_stack()[0], c);
}

}  // namespace
