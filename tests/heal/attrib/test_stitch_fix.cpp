// The stitch aggregate's fix phase: every recorded pair merged into one
// shared edge, nothing merged while an open chain of free edges is left,
// and a partner recorded on an edge that is shared already let go.

#include <gtest/gtest.h>

#include <string>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/aggrstch_fix.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "tests/heal/stitch/geom_utl_fixtures.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;
using geom_utl_test::expect_valid;
using geom_utl_test::save_of;

class StitchFix : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

// A unit block whose six faces are loose, each with its own planar
// geometry, edges and vertices.
BODY* make_exploded_block() {
    return body_of_shell(build_shell(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}}, false,
        SINGLE_SIDED, true));
}

ATTRIB_ZM_AGGR_STITCH* marked(BODY* body) {
    EXPECT_EQ(zm_attach_healing_attribs(body), 1);
    return find_aggr_stitch(body);
}

int count_edges(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    return edges.count();
}

int count_vertices(BODY* body) {
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    return vertices.count();
}

TEST_F(StitchFix, EveryRecordedPairOfAnExplodedBlockIsMergedIntoAClosedSolid) {
    BODY* body = make_exploded_block();
    ATTRIB_ZM_AGGR_STITCH* a = marked(body);
    ASSERT_EQ(pair_coincident_edges(body), 12);
    const std::string before = save_of(body);
    {
        api_bb_save frame;
        a->fix();
        EXPECT_EQ(a->module_state(), MODULE_HEAL_PHASE_DONE);
        EXPECT_EQ(a->stitch_performed(), 1);
        EXPECT_EQ(a->unstitched(), 0);
        EXPECT_EQ(count_edges(body), 12);
        EXPECT_EQ(count_vertices(body), 8);
        ENTITY_LIST edges;
        get_edges(body, edges);
        for (int i = 0; i < edges.count(); ++i) {
            EXPECT_EQ(static_cast<EDGE*>(edges[i])->coedge_count(), 2);
        }
        EXPECT_EQ(a->num_valid_unshared_edges(), 0);
        expect_valid(body, "the stitched block");
        frame.roll_back();
    }
    EXPECT_EQ(save_of(body), before);
    delete_model(body);
}

TEST_F(StitchFix, NothingIsMergedWhileAnOpenChainRemains) {
    BODY* body = make_exploded_block();
    ATTRIB_ZM_AGGR_STITCH* a = marked(body);
    pair_coincident_edges(body);
    // A dangling wire is an open chain of free edges.
    BODY* wire = make_wire_body();
    WIRE* w = wire->wire();
    wire->set_wire(nullptr);
    w->set_body(body);
    body->set_wire(w);
    delete_model(wire);
    ASSERT_GT(a->num_invalid_unshared_edges(), 0);
    a->fix();
    EXPECT_EQ(a->module_state(), MODULE_HEAL_PHASE_DONE);
    EXPECT_EQ(a->unstitched(), 1);
    EXPECT_EQ(a->stitch_performed(), 0);
    EXPECT_EQ(count_edges(body), 24 + 2) << "the loose faces and the wire keep their edges";
    delete_model(body);
}

TEST_F(StitchFix, APartnerRecordedOnASharedEdgeIsLetGoAndTheScanEnds) {
    BODY* body = make_block_with_geometry();
    ATTRIB_ZM_AGGR_STITCH* a = marked(body);
    ENTITY_LIST edges;
    get_edges(body, edges);
    auto* first = static_cast<EDGE*>(edges[0]);
    auto* second = static_cast<EDGE*>(edges[5]);
    record_pair(first, second);
    EXPECT_EQ(a->stitch_two_edges(find_edge_stitch_attrib(first)), 0);
    EXPECT_EQ(find_edge_stitch_attrib(first)->partner_edge(), nullptr);
    record_pair(first, second);
    a->fix();
    EXPECT_EQ(find_edge_stitch_attrib(first)->partner_edge(), nullptr);
    EXPECT_EQ(find_edge_stitch_attrib(second)->partner_edge(), nullptr);
    EXPECT_EQ(a->stitch_performed(), 0);
    EXPECT_EQ(count_edges(body), 12);
    delete_model(body);
}

}  // namespace
