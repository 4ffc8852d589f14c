#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/fagmbld.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// The four side planes of a square pyramid over [-1, 1]^2 with its apex at
// (0, 0, 1), and a lone vertex at the apex moved by `offset`: the vertex
// has no geometry-building attribute, so its tolerance is resabs.
struct pyramid_apex {
    std::vector<PLANE*> sides;
    VERTEX* vertex;
    ZM_UVertSnap* node;

    explicit pyramid_apex(const QOR::vector& offset) {
        const QOR::position apex(0, 0, 1);
        for (const QOR::vector& out : {QOR::vector(1, 0, 1), QOR::vector(0, 1, 1),
                                       QOR::vector(-1, 0, 1), QOR::vector(0, -1, 1)}) {
            auto* side = new PLANE(apex, QOR::normalise(out));
            side->add();
            sides.push_back(side);
        }
        vertex = new VERTEX(new APOINT(apex + offset));
        node = new ZM_UVertSnap(vertex);
        node->add();
    }
    ~pyramid_apex() {
        node->cleanup();
        node->remove(1);
        delete_model(vertex);
        for (PLANE* side : sides) {
            side->remove(1);
        }
    }
    QOR::position place() const { return vertex->geometry()->coords(); }
    ENTITY_LIST first(int n) const {
        ENTITY_LIST l;
        for (int i = 0; i < n; ++i) {
            l.add(sides[static_cast<std::size_t>(i)]);
        }
        return l;
    }
};

// The narrowing from free to surface, curve and point at the apex, with
// what recompute_domain and fix_domain answer at each step and whether the
// vertex moves.
TEST(SolverUVNode, DomainNarrowsFromFreeToPoint) {
    struct row {
        const char* what;
        double offset;      // along the first side's normal
        Domain kind;        // the domain set before the answers
        int surfaces;       // sides in the domain
        int recompute;      // recompute_domain(1e-3)
        int fix;            // fix_domain
        Domain kind_after;  // after fix_domain
        bool moves;
    };
    const double resabs = QOR::get_resabs();
    const std::vector<row> rows = {
        {"free", 0.3 * resabs, DOMAIN_FREE, 0, 3, 3, DOMAIN_FREE, false},
        {"surface, near", 0.3 * resabs, DOMAIN_SURFACE, 1, 1, 2, DOMAIN_POINT, true},
        {"surface, far", 1e-4, DOMAIN_SURFACE, 1, 1, 3, DOMAIN_SURFACE, false},
        {"two sides as surface", 0.3 * resabs, DOMAIN_SURFACE, 2, 3, 2, DOMAIN_POINT, true},
        {"curve of two sides, near", 0.3 * resabs, DOMAIN_CURVE, 2, 1, 2, DOMAIN_POINT, true},
        {"curve of two sides, far", 1e-4, DOMAIN_CURVE, 2, 1, 3, DOMAIN_CURVE, false},
        {"curve of one side", 0.3 * resabs, DOMAIN_CURVE, 1, 3, 3, DOMAIN_CURVE, false},
        {"point of four sides", 0.3 * resabs, DOMAIN_POINT, 4, 1, 1, DOMAIN_POINT, false},
        {"point of two sides", 0.3 * resabs, DOMAIN_POINT, 2, 3, 1, DOMAIN_POINT, false},
    };
    for (const row& r : rows) {
        pyramid_apex p(r.offset * QOR::normalise(QOR::vector(1, 0, 1)));
        const QOR::position before = p.place();
        const ENTITY_LIST surfaces = p.first(r.surfaces);
        p.node->update_domain(r.kind, &surfaces);
        EXPECT_EQ(p.node->recompute_domain(1e-3), r.recompute) << r.what;
        EXPECT_EQ(p.node->fix_domain(), r.fix) << r.what;
        EXPECT_EQ(p.node->domain().get_domain(), r.kind_after) << r.what;
        EXPECT_EQ((p.place() - before).len() > 0.0, r.moves) << r.what;
        if (r.moves) {
            // Onto the first side (and for a curve onto the common edge).
            const plane& side = p.sides[0]->equation();
            EXPECT_LT(std::abs(QOR::dot(p.place() - side.root_point(), side.normal())), 1e-12)
                << r.what;
            EXPECT_EQ(p.node->domain().get_apoint(), p.vertex->geometry()) << r.what;
        }
    }
}

// The common line of two sides runs along the pyramid's edge through the
// apex; a recompute replaces the old curves, releasing their uses.
TEST(SolverUVNode, CurveDomainHoldsTheCommonEdgeAndReleasesOldCurves) {
    pyramid_apex p(QOR::vector(0, 0, 0));
    auto* old_curve = new STRAIGHT(QOR::position(0, 0, 0), QOR::unit_vector(0, 0, 1));
    old_curve->add();
    const ENTITY_LIST two = p.first(2);
    const ENTITY_LIST curves = entity_list_of({old_curve, old_curve});
    p.node->update_domain(DOMAIN_CURVE, &two, &curves);
    EXPECT_EQ(old_curve->use_count(), 2) << "one use for the domain, however often given";
    ASSERT_EQ(p.node->recompute_domain(1e-3), 1);
    EXPECT_EQ(old_curve->use_count(), 1);
    ASSERT_EQ(p.node->domain().curves().count(), 1);
    auto* line = static_cast<STRAIGHT*>(p.node->domain().curves()[0]);
    EXPECT_EQ(line->use_count(), 1);
    // Sides x + z = 1 and y + z = 1 meet along (t, t, 1 - t).
    const QOR::vector along = QOR::normalise(QOR::vector(1, 1, -1));
    EXPECT_NEAR(std::abs(QOR::dot(line->direction(), along)), 1.0, 1e-12);
    EXPECT_LT((line->root_point() - QOR::position(0, 0, 1)).len(), 1e-12);
    old_curve->remove(1);
}

// Cleanup gives every domain curve its use back and loses the vertex
// attribute, which gives the node's use back: the node is left with the
// use its holder took.
TEST(SolverUVNode, CleanupBalancesUseCounts) {
    pyramid_apex p(QOR::vector(0, 0, 0));
    auto* kept = new STRAIGHT(QOR::position(0, 0, 1), QOR::unit_vector(1, 0, 0));
    kept->add();
    const ENTITY_LIST curves = entity_list_of({kept});
    const ENTITY_LIST two = p.first(2);
    p.node->update_domain(DOMAIN_CURVE, &two, &curves);
    EXPECT_EQ(p.node->use_count(), 2) << "the holder and the vertex attribute";
    EXPECT_EQ(kept->use_count(), 2);
    ASSERT_EQ(ATTRIB_ZM_VERTEX_SNAP::get_snap_node(p.vertex)->get_zm_vert_snap(), p.node);
    EXPECT_EQ(p.node->owner_vertex(), p.vertex);

    p.node->cleanup();
    EXPECT_EQ(kept->use_count(), 1);
    EXPECT_EQ(p.node->use_count(), 1);
    EXPECT_EQ(p.node->domain().curves().count(), 0);
    EXPECT_EQ(p.node->domain().surfaces().count(), 0);
    EXPECT_EQ(ATTRIB_ZM_VERTEX_SNAP::get_snap_node(p.vertex), nullptr);
    EXPECT_EQ(p.node->owner_vertex(), nullptr);
    kept->remove(1);
}

// A domain change in a frame that fails is undone: the vertex is back in
// place and the curve's uses as before.
TEST(SolverUVNode, DomainChangeInAFailedFrameIsUndone) {
    pyramid_apex p(0.3 * QOR::get_resabs() * QOR::vector(1, 0, 0));
    const QOR::position before = p.place();
    const std::string saved = save_entities(entity_list_of({p.vertex}));
    const outcome result = api_frame(bb_type::api, [&](outcome& out) {
        const ENTITY_LIST two = p.first(2);
        p.node->update_domain(DOMAIN_CURVE, &two);
        EXPECT_EQ(p.node->recompute_domain(1e-3), 1);
        EXPECT_EQ(p.node->fix_domain(), 2);
        out = kernel_api_failure();
    });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ((p.place() - before).len(), 0.0);
    EXPECT_EQ(p.node->domain().get_domain(), DOMAIN_FREE);
    EXPECT_EQ(p.node->domain().curves().count(), 0);
    EXPECT_EQ(save_entities(entity_list_of({p.vertex})), saved);
}

// Saved under its own name with the plain node's part and nothing else: a
// node with a domain comes back free and without a vertex, and the vertex's
// attribute comes back without its node. A node's uses are its holders',
// which are not saved; the saved node here has none, so that saving the
// restored model again gives the same bytes.
TEST(SolverUVNode, SaveRestoreRoundTrip) {
    pyramid_apex p(QOR::vector(0, 0, 0));
    const ENTITY_LIST one = p.first(1);
    p.node->update_domain(DOMAIN_SURFACE, &one);
    auto* saved_node = new ZM_UVertSnap;
    saved_node->update_domain(DOMAIN_SURFACE, &one);
    const ENTITY_LIST roots = entity_list_of({saved_node, p.vertex});
    const std::string text = save_entities(roots);
    EXPECT_NE(text.find("N\"ZM_UVertSnap\"4 N\"ZM_GNode\"3 N\"attrib_ZM\"2"), std::string::npos);
    EXPECT_EQ(text.find("plane"), std::string::npos) << "the domain is not saved";
    const ENTITY_LIST restored = restore_entities(text);
    ASSERT_EQ(restored.count(), 2);
    ASSERT_TRUE(is_ZM_UVertSnap(restored[0]));
    auto* node = static_cast<ZM_UVertSnap*>(restored[0]);
    EXPECT_EQ(node->identity(ZM_UVertSnap_LEVEL), ZM_UVertSnap_TYPE);
    EXPECT_EQ(node->identity(ZM_GNode_LEVEL), ZM_GNode_TYPE);
    EXPECT_EQ(node->domain().get_domain(), DOMAIN_FREE);
    EXPECT_EQ(node->owner_vertex(), nullptr);
    EXPECT_EQ(node->fix_domain(), 3);
    auto* vertex = static_cast<VERTEX*>(restored[1]);
    ASSERT_NE(ATTRIB_ZM_VERTEX_SNAP::get_snap_node(vertex), nullptr);
    EXPECT_EQ(ATTRIB_ZM_VERTEX_SNAP::get_snap_node(vertex)->get_zm_vert_snap(), nullptr);
    EXPECT_EQ(save_entities(restored), text);
    node->lose();
    saved_node->lose();
    delete_model(vertex);
}

// A copy of the vertex copies its node, which finds the copied vertex and
// starts free; the copy holds one use, its attribute's.
TEST(SolverUVNode, CopyStartsFreeOnTheCopiedVertex) {
    pyramid_apex p(QOR::vector(0, 0, 0));
    const ENTITY_LIST one = p.first(1);
    p.node->update_domain(DOMAIN_SURFACE, &one);
    pointer_map map;
    auto* vertex = static_cast<VERTEX*>(copy_entities(entity_list_of({p.vertex}), false, &map)[0]);
    auto* node = static_cast<ZM_UVertSnap*>(map.find(p.node));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->owner_vertex(), vertex);
    EXPECT_EQ(node->domain().get_domain(), DOMAIN_FREE);
    EXPECT_EQ(node->domain().surfaces().count(), 0);
    EXPECT_EQ(node->use_count(), 1);
    node->add();
    node->cleanup();
    node->remove(1);
    delete_model(vertex);
}

// The node tolerance over the three faces at a block corner, every face's
// moving tolerance being a fifth of the unit edges: a face without
// geometry-building attribute is passed over unless it is the last; no
// attribute at all, or no vertex, gives -1. Adjacent surface nodes without
// a tolerance or with a larger one take the node's; a smaller one stays.
TEST(SolverUVNode, NodeToleranceAndAdjacentNodes) {
    struct row {
        const char* what;
        std::vector<int> with_attribute;  // positions around the vertex
        double expected;
    };
    const std::vector<row> rows = {
        {"none", {}, -1.0},
        {"all", {0, 1, 2}, 0.2},
        {"first lacks one", {1, 2}, 0.2},
        {"last lacks one", {0, 1}, -1.0},
    };
    for (const row& r : rows) {
        BODY* body = make_block_with_geometry();
        ENTITY_LIST vertices;
        get_vertices(body, vertices);
        auto* vertex = static_cast<VERTEX*>(vertices[0]);
        ENTITY_LIST faces;
        zm_get_non_spline_faces_around_vertex(vertex, faces);
        ASSERT_EQ(faces.count(), 3) << r.what;
        for (int i : r.with_attribute) {
            new ATTRIB_ZM_ENT_GEOMBUILD_FACE(static_cast<FACE*>(faces[i]));
        }
        auto* node = new ZM_UVertSnap(vertex);
        EXPECT_NEAR(node->node_tolerance(), r.expected, 1e-12) << r.what;
        node->cleanup();
        EXPECT_EQ(node->node_tolerance(), -1.0) << r.what << ": without a vertex";
        node->lose();
        delete_model(body);
    }

    pyramid_apex p(QOR::vector(0, 0, 0));
    std::vector<ZM_SurfSnap*> neighbours;
    std::vector<ZM_GArc*> arcs;
    for (double tol : {-1.0, 0.5, 0.1}) {
        auto* n = new ZM_SurfSnap;
        n->set_node_tol(tol);
        n->add();
        neighbours.push_back(n);
        arcs.push_back(ZM_GArc::create(p.node, n, ZM_GARC_UNDIRECTED, ZM_GARC_UNSTABLE_VERTEX));
    }
    p.node->lower_adjacent_node_tols(0.2);
    EXPECT_EQ(neighbours[0]->get_node_tol(), 0.2);
    EXPECT_EQ(neighbours[1]->get_node_tol(), 0.2);
    EXPECT_EQ(neighbours[2]->get_node_tol(), 0.1);
    for (ZM_GArc* arc : arcs) {
        arc->cleanup();
        arc->lose();
    }
    for (ZM_SurfSnap* n : neighbours) {
        n->cleanup();
        n->remove(1);
    }
}

}  // namespace
