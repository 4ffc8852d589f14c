// The tangent stage on bodies: the tangency graph of a filleted block whose
// fillet is off tangency, its clusters, directions and snapping order,
// which surfaces the snap moves and by how much, the check stage, and the
// graph's life through clear, save and restore and a failing frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/tganasnp.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "platform/base/transf.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/geom_bld/test_gb_driver_fixtures.hpp"
#include "tests/heal/solver/solver_fixtures.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

constexpr double side = 1.0;
constexpr double fillet_radius = 0.2;

const CONE* cone_of(FACE* f) {
    return static_cast<const CONE*>(f->geometry());
}

// The distance of the line through p along u from the plane.
double axis_to_plane(const QOR::position& p, const QOR::unit_vector& u, const PLANE* plane,
                     double* tilt) {
    *tilt = std::fabs(QOR::dot(u, plane->normal()));
    return std::fabs(QOR::dot(p - plane->root_point(), plane->normal()));
}

// The plane's equation, to compare exactly.
std::vector<double> plane_of(FACE* f) {
    const auto* p = static_cast<const PLANE*>(f->geometry());
    const QOR::position& r = p->root_point();
    const QOR::unit_vector& n = p->normal();
    return {r.x(), r.y(), r.z(), n.x(), n.y(), n.z()};
}

std::string save_of(ENTITY* e) {
    return save_entities(kernel_test::one(e));
}

ZM_SurfSnap* node_of(const SURFACE* s) {
    ATTRIB_ZM_SURFACE_SNAP* a = ATTRIB_ZM_SURFACE_SNAP::get_snap_node(s);
    return a == nullptr ? nullptr : a->get_zm_surf_snap();
}

// A filleted block prepared for healing with an analytic aggregate, its
// fillet cylinder moved off tangency, and its tangent snapper; the graph is
// cleared at the end.
class filleted_block : public gb_test::gb_test_base {
  protected:
    // Moves the fillet by `offset` along the diagonal away from the corner
    // and turns it by `turn` radians about the x axis through its root.
    void make(double offset, double turn) {
        body = prepared(gb_test::make_filleted_block(side, side, side, fillet_radius));
        ASSERT_NE(body, nullptr);
        aggr = new ATTRIB_ZM_AGGR_ANALYTIC(body);
        cylinder = solver_test::first_cone_face(body);
        ASSERT_NE(cylinder, nullptr);
        right = gb_test::plane_face_with_normal(body, QOR::vector(1, 0, 0));
        back = gb_test::plane_face_with_normal(body, QOR::vector(0, 1, 0));
        ASSERT_NE(right, nullptr);
        ASSERT_NE(back, nullptr);
        SURFACE* s = cylinder->geometry();
        const QOR::position root = cone_of(cylinder)->root_point();
        const QOR::vector to_root = root - QOR::position(0, 0, 0);
        s->transform(QOR::translate_transf(-to_root) * QOR::rotate_transf(turn, QOR::x_axis) *
                     QOR::translate_transf(to_root) *
                     QOR::translate_transf(QOR::vector(-offset, -offset, 0) / std::sqrt(2.0)));
        snapper = ZM_Tangent_Analytic_Snapper(body);
    }
    void TearDown() override {
        snapper.clear();
        gb_test::gb_test_base::TearDown();
    }
    // The fillet's distance error from each of its planes, and the largest
    // tilt of its axis out of them.
    double worst_fit(double* tilt) const {
        const CONE* k = cone_of(cylinder);
        double t1 = 0.0;
        double t2 = 0.0;
        const double d1 = axis_to_plane(k->root_point(), k->direction(),
                                        static_cast<const PLANE*>(right->geometry()), &t1);
        const double d2 = axis_to_plane(k->root_point(), k->direction(),
                                        static_cast<const PLANE*>(back->geometry()), &t2);
        *tilt = std::fmax(t1, t2);
        return std::fmax(std::fabs(d1 - fillet_radius), std::fabs(d2 - fillet_radius));
    }

    BODY* body = nullptr;
    ATTRIB_ZM_AGGR_ANALYTIC* aggr = nullptr;
    FACE* cylinder = nullptr;
    FACE* right = nullptr;
    FACE* back = nullptr;
    ZM_Tangent_Analytic_Snapper snapper;
};

// The fillet's two tangent edges give a cluster of three nodes whose arcs
// point from the cylinder to the planes; the planes are references, only
// the cylinder is stacked and moved, and afterwards it is tangent to both.
// A fillet moved beyond the solver's reach gets no graph at all.
TEST_F(filleted_block, OnlyTheFilletMovesAndEndsTangent) {
    struct row {
        const char* what;
        double offset;
        double turn;
        bool graph;
    };
    const std::vector<row> rows = {
        {"moved off", 0.004, 0.0, true},
        {"turned", 0.0, 0.0004, true},
        {"moved and turned", 0.003, -0.0003, true},
        {"beyond the largest move", 0.015, 0.0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        make(r.offset, r.turn);
        const std::vector<double> right_before = plane_of(right);
        const std::vector<double> back_before = plane_of(back);
        const std::string cylinder_before = save_of(cylinder->geometry());
        snapper.analyze();
        if (!r.graph) {
            EXPECT_EQ(snapper.nodes()->iteration_count(), 0);
            EXPECT_EQ(snapper.arcs()->iteration_count(), 0);
            EXPECT_EQ(snapper.clusters().iteration_count(), 0);
            snapper.calculate();
            EXPECT_EQ(save_of(cylinder->geometry()), cylinder_before);
            continue;
        }
        ASSERT_EQ(snapper.nodes()->iteration_count(), 3);
        ASSERT_EQ(snapper.arcs()->iteration_count(), 2);
        ASSERT_EQ(snapper.clusters().iteration_count(), 1);
        EXPECT_EQ(snapper.degree(), 2);
        ZM_SurfSnap* k = node_of(cylinder->geometry());
        ASSERT_NE(k, nullptr);
        for (int i = 0; i < snapper.arcs()->count(); ++i) {
            const auto* arc = static_cast<const ZM_GArc*>((*snapper.arcs())[i]);
            EXPECT_EQ(arc->arc_type(), ZM_GARC_EDGE);
            const ZM_GNode* from =
                arc->direction() == ZM_GARC_FORWARD ? arc->first_vertex() : arc->second_vertex();
            EXPECT_NE(arc->direction(), ZM_GARC_UNDIRECTED);
            EXPECT_EQ(from, k);
        }
        EXPECT_EQ(k->out_degree(), 2);
        const ZM_SurfSnap* plane_node = node_of(right->geometry());
        ASSERT_NE(plane_node, nullptr);
        EXPECT_EQ(plane_node->in_degree(), 1);
        EXPECT_EQ(plane_node->out_degree(), 0);

        snapper.calculate();
        const auto* cluster = static_cast<const ZM_Tangent_Cluster*>(snapper.clusters()[0]);
        ASSERT_EQ(cluster->snapper_stack().iteration_count(), 1);
        EXPECT_EQ(cluster->snapper_stack()[0], k);
        EXPECT_EQ(plane_of(right), right_before);
        EXPECT_EQ(plane_of(back), back_before);
        EXPECT_EQ(k->get_surface_modify(), 1);
        double tilt = 1.0;
        EXPECT_LT(worst_fit(&tilt), 1e-9);
        EXPECT_LT(tilt, 1e-9);
        // Back where the block was made: the axis through (0.8, 0.8).
        const QOR::position root = cone_of(cylinder)->root_point();
        EXPECT_NEAR(root.x(), side - fillet_radius, 1e-9);
        EXPECT_NEAR(root.y(), side - fillet_radius, 1e-9);
        EXPECT_NEAR(cone_of(cylinder)->major_axis().len(), fillet_radius, 1e-9);
        snapper.clear();
    }
}

// A block has no tangent edge and no vertex of four faces: no graph, and
// the snap changes nothing.
TEST_F(filleted_block, BlockWithoutTangenciesGivesNoGraph) {
    body = prepared(gb_test::make_box(1, 1, 1));
    ASSERT_NE(body, nullptr);
    new ATTRIB_ZM_AGGR_ANALYTIC(body);
    snapper = ZM_Tangent_Analytic_Snapper(body);
    const std::string before = save_of(body);
    snapper.analyze();
    EXPECT_EQ(snapper.nodes()->iteration_count(), 0);
    EXPECT_EQ(snapper.clusters().iteration_count(), 0);
    EXPECT_EQ(snapper.degree(), 0);
    snapper.calculate();
    EXPECT_EQ(snapper.check_snapping(), 1);
    EXPECT_EQ(save_of(body), before);
}

// After the snap, the check finds both arcs tangent and none open in a
// group, and the three surfaces end in one group; checking again moves
// nothing and counts the arcs as tangent inside their group.
TEST_F(filleted_block, CheckSnappingCountsAndGroups) {
    make(0.004, 0.0002);
    snapper.analyze();
    snapper.calculate();
    EXPECT_EQ(snapper.check_snapping(), 1);
    EXPECT_EQ(aggr->solver_globals().check_count, 2);
    EXPECT_EQ(aggr->solver_globals().check_flag_count, 0);
    GROUP* g = zm_uvertex_group_of(cylinder->geometry());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(zm_uvertex_group_of(right->geometry()), g);
    EXPECT_EQ(zm_uvertex_group_of(back->geometry()), g);
    const std::string after = save_of(cylinder->geometry());
    EXPECT_EQ(snapper.check_snapping(), 1);
    EXPECT_EQ(aggr->solver_globals().check_count, 2);
    EXPECT_EQ(save_of(cylinder->geometry()), after);
}

// Unchecked the fillet is off: the check itself moves it onto the planes.
TEST_F(filleted_block, CheckSnappingMovesWhatTheSnapLeft) {
    make(0.004, 0.0);
    snapper.analyze();
    EXPECT_EQ(snapper.check_snapping(), 1);
    EXPECT_EQ(aggr->solver_globals().check_count, 2);
    const ZM_SurfSnap* k = node_of(cylinder->geometry());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->get_surface_modify(), 1);
    double tilt = 1.0;
    EXPECT_LT(worst_fit(&tilt), 1e-6);
}

// The snapper holds one use of each node and arc; clear gives them back, so
// that every node and arc is lost with its surface attribute, and leaves no
// lists. Clearing again, or a snapper without lists, does nothing.
TEST_F(filleted_block, ClearBalancesTheUses) {
    make(0.004, 0.0);
    snapper.analyze();
    std::vector<safe_entity_ptr*> graph;
    for (const EE_LIST* list : {snapper.nodes(), snapper.arcs()}) {
        for (int i = 0; i < list->count(); ++i) {
            ENTITY* e = (*list)[i];
            EXPECT_EQ(e->use_count(), is_ZM_GArc(e) ? 1 : 2) << "the snapper's use and the "
                                                                "surface attribute's";
            graph.push_back(new safe_entity_ptr(e));
        }
    }
    ASSERT_EQ(graph.size(), 5u);
    snapper.clear();
    for (safe_entity_ptr* p : graph) {
        EXPECT_FALSE(p->alive());
        delete p;
    }
    EXPECT_EQ(snapper.nodes(), nullptr);
    EXPECT_EQ(snapper.arcs(), nullptr);
    EXPECT_EQ(snapper.clusters().iteration_count(), 0);
    EXPECT_EQ(ATTRIB_ZM_SURFACE_SNAP::get_snap_node(cylinder->geometry()), nullptr);
    snapper.clean_snapper();
    // Built again, the graph replaces the one before and keeps one node
    // per surface.
    snapper.analyze();
    safe_entity_ptr first(node_of(cylinder->geometry()));
    snapper.analyze();
    EXPECT_FALSE(first.alive());
    EXPECT_EQ(snapper.nodes()->iteration_count(), 3);
    EXPECT_EQ(snapper.arcs()->iteration_count(), 2);
    ZM_Tangent_Analytic_Snapper empty;
    empty.clear();
    EXPECT_EQ(empty.nodes(), nullptr);
}

// A snapper copy is a snapshot of the same graph, with clusters of its
// own: it makes no entity and changes no use, so the kernel can back the
// aggregate holding it up and roll it back.
TEST_F(filleted_block, CopyIsASnapshotOfTheSameGraph) {
    make(0.004, 0.0);
    snapper.analyze();
    const std::string before = save_of(body);
    const ZM_SurfSnap* k = node_of(cylinder->geometry());
    ASSERT_NE(k, nullptr);
    const int uses = k->use_count();
    {
        ZM_Tangent_Analytic_Snapper copy(snapper);
        EXPECT_EQ(copy.nodes(), snapper.nodes());
        EXPECT_EQ(copy.arcs(), snapper.arcs());
        ASSERT_EQ(copy.clusters().iteration_count(), 1);
        EXPECT_NE(copy.clusters()[0], snapper.clusters()[0]);
        EXPECT_EQ(copy.degree(), snapper.degree());
        ZM_Tangent_Analytic_Snapper assigned;
        assigned = copy;
        EXPECT_EQ(assigned.nodes(), snapper.nodes());
        EXPECT_EQ(assigned.clusters().iteration_count(), 1);
    }
    EXPECT_EQ(k->use_count(), uses);
    EXPECT_EQ(save_of(body), before);
    snapper.calculate();
    double tilt = 1.0;
    EXPECT_LT(worst_fit(&tilt), 1e-9);
}

// The whole stage inside a frame that fails leaves the body, its surfaces
// and the aggregate byte for byte as they were.
TEST_F(filleted_block, SnapInAFailingFrameLeavesTheBody) {
    make(0.003, 0.0003);
    const std::string before = save_of(body);
    const outcome result = api_frame(bb_type::api, [&](outcome& out) {
        ZM_Tangent_Analytic_Snapper inner(body);
        inner.analyze();
        inner.calculate();
        inner.check_snapping();
        EXPECT_NE(save_of(body), before);
        out = kernel_api_failure();
    });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(save_of(body), before);
    EXPECT_EQ(ATTRIB_ZM_SURFACE_SNAP::get_snap_node(cylinder->geometry()), nullptr);
    EXPECT_EQ(zm_uvertex_group_of(cylinder->geometry()), nullptr);
}

// The graph is not saved: a restored body gets the same graph again from
// its faces, and snaps the same way.
TEST_F(filleted_block, GraphRebuiltAfterRestore) {
    make(0.004, 0.0002);
    snapper.analyze();
    const std::string saved = save_of(body);
    snapper.clear();
    ENTITY_LIST restored = restore_entities(saved);
    ASSERT_EQ(restored.iteration_count(), 1);
    BODY* copy = keep(static_cast<BODY*>(restored.first()));
    ZM_Tangent_Analytic_Snapper again(copy);
    again.analyze();
    EXPECT_EQ(again.nodes()->iteration_count(), 3);
    EXPECT_EQ(again.arcs()->iteration_count(), 2);
    EXPECT_EQ(again.degree(), 2);
    again.calculate();
    FACE* k = solver_test::first_cone_face(copy);
    ASSERT_NE(k, nullptr);
    EXPECT_NEAR(cone_of(k)->root_point().x(), side - fillet_radius, 1e-9);
    again.clear();
}

// The dump names the stage, counts the nodes and arcs, and lists each
// cluster with its snapper stack.
TEST_F(filleted_block, DebugGraphDumpsClustersAndStack) {
    make(0.004, 0.0);
    snapper.analyze();
    snapper.calculate();
    char* text = nullptr;
    std::size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    ASSERT_NE(file, nullptr);
    snapper.debug_graph(file);
    std::fclose(file);
    const std::string dump(text, size);
    std::free(text);
    EXPECT_NE(dump.find("\n Analytic Solver Tangency Graph "), std::string::npos);
    EXPECT_NE(dump.find("\n Analytic Solver Stage 0 "), std::string::npos);
    EXPECT_NE(dump.find("\n Nodes : 3, Arcs: 2"), std::string::npos);
    EXPECT_NE(dump.find("\n*** *** ***"), std::string::npos);
    EXPECT_NE(dump.find("Snapper Stack: \n"), std::string::npos);
}

}  // namespace
