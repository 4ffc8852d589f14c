// The stitch aggregate: its defaults, the analyse phase on the inputs of
// the stitch analysis, stitch attributes on free edges only, and its
// questions about free edges and face groups.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

class StitchAggregate : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

ATTRIB_ZM_AGGR_STITCH* marked(BODY* body) {
    // The aggregate is created by this call, so looking it up comes second. A failed call is
    // reported but does not stop the test, because ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(zm_attach_healing_attribs(body), 1);
    return find_aggr_stitch(body);
}

int attributed_edges(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    int n = 0;
    for (int i = 0; i < edges.count(); ++i) {
        // Counts edges that carry the attribute, which tells a marked free edge from a shared one
        // that was left alone.
        n += find_edge_stitch_attrib(static_cast<EDGE*>(edges[i])) != nullptr ? 1 : 0;
    }
    return n;
}

TEST_F(StitchAggregate, AFreshAggregateHoldsTheOptionsDefaults) {
    BODY* body = make_block_with_geometry();
    ATTRIB_ZM_AGGR_STITCH* a = marked(body);
    // These are the values before any analysis. Afterwards the maximum is the one measured from
    // the input.
    EXPECT_EQ(a->min_tol(), 1e-5);
    EXPECT_EQ(a->max_tol(), 1.0);
    EXPECT_EQ(a->do_stitch(), 1);
    EXPECT_EQ(a->stitch_performed(), 0);
    EXPECT_EQ(a->module_state(), MODULE_HEAL_NEW);
    FACE* face = static_cast<FACE*>([&] {
        ENTITY_LIST faces;
        get_faces(body, faces);
        return faces[0];
    }());
    // The aggregate hands out attributes for edges, so a face gets none and the call returns null.
    EXPECT_EQ(a->attach_attrib(face), nullptr);
    delete_model(body);
}

TEST_F(StitchAggregate, AnalyseMeasuresTheInputAndMarksItsFreeEdges) {
    struct row {
        const char* what;
        std::function<BODY*()> make;
        int do_stitch;
        int free_edges;
        int type;
    };
    // The free edges follow from the shapes. A box without one face leaves 4 open, two separate
    // squares have 2 x 4 = 8 although two of these coincide, and a 3 x 4 sheet has its outline of
    // 2 x (3 + 4) = 14. The type here is numbered differently from the stitch analysis, where a
    // closed block gives 0 and an open box 1.
    const std::vector<row> rows = {
        {"closed block", [] { return make_block_with_geometry(); }, 0, 0, 1},
        {"open box", [] { return make_open_block(); }, 1, 4, 2},
        {"two squares side by side", [] { return make_two_squares_with_geometry(); }, 1, 8, 2},
        {"a 3 x 4 sheet", [] { return make_grid_sheet(3, 4, true); }, 1, 14, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        BODY* body = r.make();
        ATTRIB_ZM_AGGR_STITCH* a = marked(body);
        a->analyze();
        EXPECT_EQ(a->module_state(), MODULE_HEAL_PHASE_DONE);
        EXPECT_EQ(a->do_stitch(), r.do_stitch);
        // The decision is held twice, in the aggregate and in its options, and both have to agree
        // after the analysis.
        EXPECT_EQ(a->get_stitch_options().stitch, r.do_stitch);
        EXPECT_EQ(a->max_tol(), a->get_anal_stitch_results().max_tol);
        EXPECT_EQ(a->get_stitch_options().max_tol, a->max_tol());
        EXPECT_EQ(a->get_stitch_options().tang_tol, 0.1) << "from the geometry-building aggregate";
        EXPECT_GT(a->get_stitch_options().box_diagonal, 0.0);
        EXPECT_EQ(attributed_edges(body), r.free_edges) << "free edges only";
        EXPECT_EQ(a->type(), r.type);
        delete_model(body);
    }
}

TEST_F(StitchAggregate, FaceGroupsAndFreeEdgeChains) {
    BODY* box = make_open_block();
    ATTRIB_ZM_AGGR_STITCH* a = marked(box);
    // The five faces hang together through their shared edges, so they form one group, and it is a
    // sheet because the group is open.
    EXPECT_EQ(a->num_sheet_lumps(), 1);
    EXPECT_EQ(a->num_solid_lumps(), 0);
    EXPECT_EQ(a->num_valid_unshared_edges(), 4);
    EXPECT_EQ(a->num_invalid_unshared_edges(), 0);
    ENTITY_LIST valid;
    a->valid_unshared_edges(valid);
    EXPECT_EQ(valid.count(), 4);
    delete_model(box);

    BODY* squares = make_two_squares_with_geometry();
    ATTRIB_ZM_AGGR_STITCH* b = marked(squares);
    // Each square shares no edge with another face, so both count as free until a pair is
    // recorded.
    EXPECT_EQ(b->num_free_faces(), 2);
    b->analyze();
    const coincident_pair pair = coincident_edges(squares);
    EXPECT_EQ(b->pair(pair.first, pair.second, 1e-3), 1);
    // The grouping follows recorded partners as well as shared edges, so the count changes
    // although nothing has been merged yet.
    EXPECT_EQ(b->num_sheet_lumps(), 1) << "a recorded pair joins the two faces";
    b->cleanup();
    EXPECT_EQ(attributed_edges(squares), 0);
    delete_model(squares);
}

TEST_F(StitchAggregate, CalculateRecordsPairsAndLeavesTheTopology) {
    struct row {
        const char* what;
        std::function<BODY*()> make;
        // Zero is a real gap between touching edges, so a missing pair is marked by a negative
        // value.
        double gap;  // of the pair along x = 1; negative: none
    };
    const std::vector<row> rows = {
        {"closed block: nothing to stitch", [] { return make_block_with_geometry(); }, -1.0},
        {"two squares side by side", [] { return make_two_squares_with_geometry(); }, 0.0},
        {"two squares 1e-4 apart", [] { return make_two_squares_with_geometry(1e-4); }, 1e-4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        BODY* body = r.make();
        ENTITY_LIST before;
        get_edges(body, before);
        ATTRIB_ZM_AGGR_STITCH* a = marked(body);
        // The analysis comes first, since it marks the free edges that the calculation then pairs.
        a->analyze();
        const outcome result = api_frame(bb_type::api, [&] { a->calculate(); });
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(a->module_state(), MODULE_HEAL_PHASE_DONE);
        EXPECT_EQ(a->unstitched(), 0);
        EXPECT_EQ(a->stitch_performed(), 0) << "only the fix phase merges";
        ENTITY_LIST after;
        get_edges(body, after);
        // Both edges of a pair are still there, as the pair is only noted in their attributes.
        EXPECT_EQ(after.count(), before.count());
        ENTITY_LIST lumps;
        get_lumps(body, lumps);
        EXPECT_EQ(lumps.count(), 1) << "the lumps are back in the body";
        if (r.gap >= 0.0) {
            // The gap is passed on so that the helper also finds the edges that lie 1e-4 apart.
            const coincident_pair pair = coincident_edges(body, r.gap);
            EXPECT_EQ(find_edge_stitch_attrib(pair.first)->partner_edge(), pair.second);
            // Pairing takes 2 of the 8 free edges away, and the other 6 run around both squares.
            EXPECT_EQ(a->type(), 2) << "the outer boundary is one closed loop";
        }
        delete_model(body);
    }
}

}  // namespace
