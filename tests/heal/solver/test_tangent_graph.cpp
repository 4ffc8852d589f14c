/*
 * Builds small graphs by hand from loose surfaces and checks three things on them: the order in
 * which a node's out nodes are sorted, the text of the cluster and node dumps, and the turning of
 * arcs towards a root and back. Each test fills a graph_fixture, which keeps the surfaces, nodes
 * and arcs it made and takes them down when it goes out of scope. Clusters and graphs are filled
 * separately from the fixture's lists, and the order of adding matters because the dump numbers
 * nodes and arcs by it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/graph_node.hpp"
#include "heal/veviruza/solver/snap_arc.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/tangent_graph.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

SURFACE* plane_at(double z) {
    return new PLANE(QOR::position(0, 0, z), QOR::unit_vector(0, 0, 1));
}
SURFACE* sphere(double radius) {
    return new SPHERE(QOR::position(0, 0, 0), radius);
}
SURFACE* torus(double major, double minor) {
    return new TORUS(QOR::position(0, 0, 0), QOR::unit_vector(0, 0, 1), major, minor);
}
SURFACE* cylinder(double radius) {
    // A cylinder is a CONE whose half-angle has sine 0 and cosine 1; its radius is the length of
    // the major axis vector.
    return new CONE(QOR::position(0, 0, 0), QOR::unit_vector(0, 0, 1), QOR::vector(radius, 0, 0),
                    1.0, 0.0, 1.0);
}

// Surface nodes on loose surfaces, taken down with their surfaces.
class graph_fixture {
  public:
    ZM_SurfSnap* node(SURFACE* s) {
        surfaces_.push_back(s);
        auto* n = new ZM_SurfSnap(s);
        nodes_.push_back(n);
        return n;
    }
    // The arc is created undirected and gets its direction afterwards. The defaults give an edge
    // arc leaving `from`, which makes `to` an out node of it.
    ZM_GArc_Snap* arc(ZM_SurfSnap* from, ZM_SurfSnap* to, ZM_GArcType type = ZM_GARC_EDGE,
                      ZM_GArcDir direction = ZM_GARC_FORWARD) {
        ZM_GArc_Snap* a = ZM_GArc_Snap::create(from, to, ZM_GARC_UNDIRECTED, type);
        a->set_direction(direction);
        arcs_.push_back(a);
        return a;
    }
    // Goes from the dependent to the depended on: arcs join nodes and nodes stand on surfaces, so
    // each kind is gone before what it refers to.
    ~graph_fixture() {
        for (ZM_GArc* a : arcs_) {
            a->cleanup();
            a->lose();
        }
        for (ZM_GNode* n : nodes_) {
            n->cleanup();
            n->remove(1);
        }
        for (SURFACE* s : surfaces_) {
            s->lose();
        }
    }
    const std::vector<ZM_SurfSnap*>& nodes() const { return nodes_; }
    const std::vector<ZM_GArc_Snap*>& arcs() const { return arcs_; }

  private:
    std::vector<SURFACE*> surfaces_;
    std::vector<ZM_SurfSnap*> nodes_;
    std::vector<ZM_GArc_Snap*> arcs_;
};

// Null slots in the out list are skipped, so only the order of the nodes present is compared.
std::vector<ENTITY*> out_order(const ZM_GNode* n) {
    std::vector<ENTITY*> order;
    for (int i = 0; i < n->out_nodes().count(); ++i) {
        if (n->out_nodes()[i] != nullptr) {
            order.push_back(n->out_nodes()[i]);
        }
    }
    return order;
}

// Each row gives the out nodes' surfaces (and whether the arc is at an
// unstable vertex) in out-list order, and the expected order by index.
TEST(SolverGraphSort, OutgoingNodesInSnappingOrder) {
    struct out_node {
        std::function<SURFACE*()> surface;
        ZM_GArcType type = ZM_GARC_EDGE;
    };
    struct row {
        const char* what;
        std::vector<out_node> outs;
        std::vector<int> expected;
    };
    // Worked keys: the tori give (3 + 1) * 1 = 4 and (1 + 0.5) * 0.5 = 0.75, so index 2 precedes
    // 0. The sphere of radius -2 ranks by its absolute value and follows the one of radius 1. In
    // the last row a plane stays ahead of a torus, against the order of the kinds: a list of two
    // is left as it is.
    const std::vector<row> rows = {
        {"kinds",
         {{[] { return plane_at(0); }},
          {[] { return cylinder(1); }},
          {[] { return sphere(1); }},
          {[] { return torus(3, 1); }}},
         {3, 2, 1, 0}},
        {"smaller sphere first, equal planes keep their order",
         {{[] { return plane_at(1); }},
          {[] { return sphere(-2); }},
          {[] { return plane_at(2); }},
          {[] { return sphere(1); }}},
         {3, 1, 0, 2}},
        {"tori by |(|R| + |r|) r|, cones by base radius",
         {{[] { return torus(3, 1); }},
          {[] { return cylinder(2); }},
          {[] { return torus(1, 0.5); }},
          {[] { return cylinder(1); }}},
         {2, 0, 3, 1}},
        {"an unstable-vertex arc goes last whatever the kind",
         {{[] { return torus(3, 1); }, ZM_GARC_UNSTABLE_VERTEX}, {[] { return plane_at(0); }}, {[] {
              return sphere(1);
          }}},
         {2, 1, 0}},
        {"two out nodes keep their order",
         {{[] { return plane_at(0); }}, {[] { return torus(3, 1); }}},
         {0, 1}},
    };
    for (const row& r : rows) {
        graph_fixture g;
        ZM_SurfSnap* centre = g.node(plane_at(5));
        std::vector<ENTITY*> outs;
        for (const out_node& o : r.outs) {
            ZM_SurfSnap* n = g.node(o.surface());
            // Arcs are added in row order, so an index in `expected` names the same node as that
            // index in `outs`.
            g.arc(centre, n, o.type);
            outs.push_back(n);
        }
        centre->sort_outgoing_nodes();
        std::vector<ENTITY*> expected;
        for (int i : r.expected) {
            expected.push_back(outs[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(out_order(centre), expected) << r.what;
    }
}

std::string dump_of(const std::function<void(FILE*)>& print) {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    print(f);
    // The stream sets the buffer and size for good only when it is closed, so the string is made
    // after this; the buffer then belongs to the caller and needs free.
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Three planes joined by seven arcs: the dump numbers nodes and arcs by
// their place in the graph's lists, starts a new line before the first and
// the sixth arc, shows both snap outcomes and lists the nodes without out
// arcs as roots.
TEST(SolverGraphDump, ClusterDumpOfThreeNodesAndSevenArcs) {
    graph_fixture g;
    ZM_SurfSnap* a = g.node(plane_at(0));
    ZM_SurfSnap* b = g.node(plane_at(1));
    ZM_SurfSnap* c = g.node(plane_at(2));
    a->set_node_tol(0.5);
    b->set_snap_outcome(0);
    g.arc(a, b);
    g.arc(a, c);
    // Stored from b to c but directed backward, so it counts as coming into b and leaving c. With
    // arc 0 that gives b two in arcs and no out arc, which makes b the only root.
    g.arc(b, c, ZM_GARC_EDGE, ZM_GARC_BACKWARD);
    g.arc(a, b, ZM_GARC_EDGE, ZM_GARC_UNDIRECTED);
    g.arc(a, c, ZM_GARC_EDGE, ZM_GARC_UNDIRECTED);
    g.arc(b, c, ZM_GARC_EDGE, ZM_GARC_UNDIRECTED);
    // A loop on a single node: it adds one to the degree of a, not two, giving 5 from arcs 0, 1,
    // 3, 4 and 6.
    g.arc(a, a, ZM_GARC_EDGE, ZM_GARC_UNDIRECTED);
    ZM_Tangent_Cluster cluster(a);
    for (ZM_SurfSnap* n : g.nodes()) {
        cluster.nodes_for_update().add(n);
    }
    for (ZM_GArc_Snap* arc : g.arcs()) {
        cluster.arcs_for_update().add(arc);
    }
    // The stack line prints a as 0, followed by its out nodes 1 and 2.
    cluster.snapper_stack_for_update().add(a);
    EXPECT_EQ(cluster.solver_stage(), -1) << "no aggregate on a body";
    const std::string text = dump_of([&](FILE* f) { cluster.debug(f); });
    const std::vector<std::string> pieces = {
        "\n\tCluster Graph\n\tNodes:\t3\n\t{",
        "\n \n\t 0 (Node Degree = 5 in= 0 out=  2)  Snap Outcome  = sucess \t Node tol = 0.5"
        "\n\t\t PlaneSurface point on plane= 0, 0, 0\n\t\t normal = 0, 0, 1"
        "\n\t\t\t\t {Graph arcs.  0,   1,   3,   4,   6, }",
        " \n\t 1 (Node Degree = 4 in= 2 out=  0)  Snap Outcome  = FAIL \t Node tol = -1",
        "\n\t}\n\tArcs:\t7\n\t{\n\t ( 0 ){ 0 --> 1 }, ( 1 ){ 0 --> 2 }, ( 2 ){ 1 <-- 2 },"
        " ( 3 ){ 0 --- 1 }, ( 4 ){ 0 --- 2 },\n\t ( 5 ){ 1 --- 2 }, ( 6 ){ 0 --- 0 },",
        "\n\t}\n\tRoot :  1 }\n",
        "Snapper Stack: \n(0)--> 1 2\n",
    };
    // The search resumes behind each match, so the pieces must come in this order, while text
    // between them is free.
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        const std::size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n---\n" << text;
        at = found + piece.size();
    }
    // A node's own dump names each arc's direction as seen from the node.
    const std::string of_a = dump_of([&](FILE* f) { a->debug(f); });
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(of_a.rfind("\t\tDegree: 5\n\t\tArc List: \n", 0), 0u) << of_a;
    EXPECT_NE(of_a.find(" forward"), std::string::npos) << of_a;
    EXPECT_EQ(of_a.find(" backward"), std::string::npos) << of_a;
    // Both directed arcs of b come in; the arc b-c, stored backward, leaves c.
    const std::string of_b = dump_of([&](FILE* f) { b->debug(f); });
    EXPECT_NE(of_b.find(" backward"), std::string::npos) << of_b;
    EXPECT_EQ(of_b.find(" forward"), std::string::npos) << of_b;
    const std::string of_c = dump_of([&](FILE* f) { c->debug(f); });
    EXPECT_NE(of_c.find(" forward"), std::string::npos) << of_c;
    // The stage comes from the analytic aggregate of the root's body.
    BODY* body = kernel_test::make_block();
    auto* aggr = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    a->set_body_for_change(body);
    EXPECT_EQ(cluster.solver_stage(), 0);
    // The cluster reads the stage at each call, so a later change in the aggregate shows through.
    aggr->solver_globals_for_change().stage = 21;
    EXPECT_EQ(cluster.solver_stage(), 21);
    kernel_test::delete_model(body);
}

// The orientation towards a root reaches every node once: each arc points
// towards the node it was reached through, and the root has no out arc.
TEST(SolverGraphDag, ArcsPointTowardsTheRootLevelByLevel) {
    graph_fixture g;
    ZM_SurfSnap* root = g.node(plane_at(0));
    ZM_SurfSnap* b = g.node(plane_at(1));
    ZM_SurfSnap* c = g.node(plane_at(2));
    ZM_SurfSnap* d = g.node(plane_at(3));
    ZM_GArc_Snap* rb = g.arc(root, b);
    ZM_GArc_Snap* cr = g.arc(c, root);
    ZM_GArc_Snap* bc = g.arc(b, c);
    // Starts out pointing from b to d, away from the root, so make_DAG has to turn it rather than
    // just fill in a missing direction.
    ZM_GArc_Snap* db = g.arc(d, b, ZM_GARC_EDGE, ZM_GARC_BACKWARD);
    ZM_Graph graph(root);
    for (ZM_GArc_Snap* arc : g.arcs()) {
        graph.arcs_for_update().add(arc);
    }
    graph.make_DAG();
    EXPECT_EQ(rb->direction(), ZM_GARC_BACKWARD);
    EXPECT_EQ(cr->direction(), ZM_GARC_FORWARD);
    EXPECT_EQ(db->direction(), ZM_GARC_FORWARD);
    // b and c are both one step from the root, so either direction is right; only being directed
    // is required.
    EXPECT_NE(bc->direction(), ZM_GARC_UNDIRECTED);
    EXPECT_EQ(root->out_degree(), 0);
    EXPECT_EQ(root->in_degree(), 2);
    EXPECT_EQ(d->out_degree(), 1);
    graph.unDAG();
    for (ZM_GArc_Snap* arc : g.arcs()) {
        EXPECT_EQ(arc->direction(), ZM_GARC_UNDIRECTED);
    }
    // Removing the directions must also take back the in-degree counts, not only reset the arcs.
    EXPECT_EQ(root->in_degree() + b->in_degree() + c->in_degree() + d->in_degree(), 0);
}

}  // namespace
