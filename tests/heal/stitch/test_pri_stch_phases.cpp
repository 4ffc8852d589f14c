// The stitch's phase entry points on bodies with and without aggregates,
// and the exact edges and vertices that replace free tolerant ones before
// the analysis.

#include <gtest/gtest.h>

#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/heal_api/tolerant_replace.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/stitch/pri_stch.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

// Each test runs between starting and ending healing and deletes its bodies itself, before healing
// ends. The stitch phases are driven in the order analyze, calculate, fix, repair; the analysis
// hangs the aggregates on the body, and that is where the tests look for their results. The last
// test calls the tolerant replacement directly, without any phase, and judges it by counting the
// tolerant entities before and after.
class StitchPhases : public ::testing::Test {
  protected:
    // A fatal failure here makes the framework skip the test body, so no test runs on a healing
    // component that did not start.
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

TEST_F(StitchPhases, TheEntryPointsActOnlyOnABodyWithAStitchAggregate) {
    ntq_anal_stitch_results results;
    // Nonzero values go in first, so the zeros checked below prove that a null body resets the
    // record rather than leaving it untouched.
    results.stitch_type = 2;
    results.max_tol = 3.0;
    zm_analyze_stitch(nullptr, &results);
    EXPECT_EQ(results.stitch_type, 0);
    EXPECT_EQ(results.max_tol, 0.0);

    BODY* body = make_two_squares_with_geometry();
    zm_calculate_stitch(body);
    zm_fix_stitch(body);
    zm_repair_stitch(body);
    EXPECT_EQ(find_aggr_stitch(body), nullptr) << "only the analysis attaches aggregates";

    zm_analyze_stitch(body, &results);
    ATTRIB_ZM_AGGR_STITCH* stitch = find_aggr_stitch(body);
    ASSERT_NE(stitch, nullptr);
    EXPECT_NE(find_aggr_geombuild(body), nullptr);
    EXPECT_EQ(results.stitch_type, stitch->get_anal_stitch_results().stitch_type);
    EXPECT_EQ(results.max_tol, stitch->max_tol());
    delete_model(body);
}

TEST_F(StitchPhases, SheetsLeftByTheFixPhaseAreMarkedTwoDimensional) {
    BODY* body = make_two_squares_with_geometry(1e-4);
    zm_analyze_stitch(body, nullptr);
    zm_calculate_stitch(body);
    zm_fix_stitch(body);
    zm_repair_stitch(body);
    ENTITY_LIST edges;
    get_edges(body, edges);
    // Two separate squares have 4 + 4 = 8 edges; one merged pair leaves 7.
    EXPECT_EQ(edges.count(), 7) << "the pair along x = 1 merged";
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        EXPECT_EQ(static_cast<FACE*>(faces[i])->sides(), DOUBLE_SIDED);
    }
    delete_model(body);
}

// EXPECT is used because ASSERT macros can only return from void functions. If the replacement
// fails and leaves its output alone, the answer is null.
EDGE* make_tolerant(EDGE* e) {
    TEDGE* tedge = nullptr;
    EXPECT_EQ(replace_edge_with_tedge(e, 1, 0, tedge), 1);
    return tedge;
}

// Edges and vertices go into one sum, so a caller must know the mix it expects.
int count_tolerant(BODY* body) {
    ENTITY_LIST edges;
    ENTITY_LIST vertices;
    get_edges(body, edges);
    get_vertices(body, vertices);
    int n = 0;
    for (int i = 0; i < edges.count(); ++i) {
        n += is_TEDGE(edges[i]) ? 1 : 0;
    }
    for (int i = 0; i < vertices.count(); ++i) {
        n += is_TVERTEX(vertices[i]) ? 1 : 0;
    }
    return n;
}

TEST_F(StitchPhases, FreeTolerantEdgesAndVerticesBecomeExactAndSharedOnesStay) {
    // Two squares sharing the edge along x = 1.
    BODY* sheet = make_grid_sheet(2, 1, true);
    EDGE* free_edge = make_tolerant(edge_between(sheet, {0, 0, 0}, {1, 0, 0}));
    // The range is copied now because the replacement below may end the life of this edge.
    const QOR::interval range = free_edge->param_range();
    make_tolerant(edge_between(sheet, {1, 0, 0}, {1, 1, 0}));
    TVERTEX* corner = nullptr;
    ASSERT_EQ(replace_vertex_with_tvertex(vertex_at(sheet, {0, 0, 0}), corner), 1);
    // Two edges plus one vertex: making an edge tolerant must not turn its end vertices tolerant
    // too.
    ASSERT_EQ(count_tolerant(sheet), 3);

    zm_replace_unshared_tolerant_ents(sheet);
    EXPECT_EQ(count_tolerant(sheet), 1) << "the shared edge stays tolerant";
    // The edge is looked up again by its end positions, since the earlier pointer names the
    // tolerant edge that was replaced.
    EDGE* exact = edge_between(sheet, {0, 0, 0}, {1, 0, 0});
    EXPECT_FALSE(is_TEDGE(exact));
    EXPECT_EQ(exact->param_range().start_pt(), range.start_pt());
    EXPECT_EQ(exact->param_range().end_pt(), range.end_pt());
    EXPECT_TRUE(is_TEDGE(edge_between(sheet, {1, 0, 0}, {1, 1, 0})));
    EXPECT_FALSE(is_TVERTEX(vertex_at(sheet, {0, 0, 0})));
    delete_model(sheet);

    // Every edge of a closed block is shared: its tolerant vertex stays.
    BODY* block = make_block_with_geometry();
    TVERTEX* v = nullptr;
    ASSERT_EQ(replace_vertex_with_tvertex(vertex_at(block, {0, 0, 0}), v), 1);
    zm_replace_unshared_tolerant_ents(block);
    EXPECT_EQ(count_tolerant(block), 1);
    delete_model(block);
}

}  // namespace
