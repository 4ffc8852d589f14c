// The older coedge-pair stitch that models of earlier behaviour versions
// get: its checks, its pair-only record and its merge, and that the current
// version never reaches it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "tests/heal/stitch/geom_utl_fixtures.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;
using geom_utl_test::save_of;

// Runs zm_stitch_coedge_pair on the two facing coedges of a fold under several behaviour versions
// and checks the returned 1 or 0, the partner records and the topology. The tests build a fold,
// pick its coedges and stitch them; most also save the model before and after, so that a stray
// change shows as a difference between the saves. A successful merge edits the model, so that test
// works inside a bulletin board frame and rolls it back. Healing has to be running for all of
// this, so it is started and ended around each test.
class LegacyCoedgePair : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

constexpr int current_version = 0;  // no version set: the newest behaviour

// Runs the pair stitch under the version (none for current_version), in
// pair-only mode (pair_only 1) or merge mode.
int stitch_pair(int version, COEDGE* c1, COEDGE* c2, int pair_only) {
    // Held by pointer so that the scope can be opened conditionally and still last until the
    // return. Declared inside the if, it would close before the stitch ran and the call would get
    // the newest behaviour.
    std::unique_ptr<scoped_behaviour_version> scope;
    if (version != current_version) {
        scope = std::make_unique<scoped_behaviour_version>(version);
    }
    ntq_stitch_options options;
    options.current_tol = 1e-3;
    options.max_tol = 1e-3;
    return zm_stitch_coedge_pair(c1, c2, 0.0, 0, &options, pair_only, nullptr, nullptr);
}

TEST_F(LegacyCoedgePair, ChecksAsTheStitchOfItsVersionDid) {
    struct row {
        const char* name;
        int version;
        double gap;
        bool same_way;
        face_sides sides;
        int expected;
    };
    // Neighbouring rows isolate one condition: the third and fourth differ only in the sides, 0
    // against 1, and the fourth and fifth only in the version, 1 against 0.
    const std::vector<row> rows = {
        {"a seam", bv::v2200000, 1e-4, false, SINGLE_SIDED, 1},
        {"a seam, oldest form", bv::v2130000, 1e-4, false, SINGLE_SIDED, 1},
        {"coedges running the same way", bv::v2200000, 0.01, true, SINGLE_SIDED, 0},
        {"the same way on double-sided faces", bv::v2200000, 0.01, true, DOUBLE_SIDED, 1},
        // The inward directions oppose: refused then wherever the faces lie.
        {"the same way on double-sided faces, oldest form", bv::v2130000, 0.01, true, DOUBLE_SIDED,
         0},
        {"the same way on double-sided faces, current", current_version, 0.01, true, DOUBLE_SIDED,
         1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* body = make_fold(r.gap, r.same_way, r.sides);
        const fold_pair p = fold_coedges(body, r.gap);
        const std::string before = save_of(body);
        EXPECT_EQ(stitch_pair(r.version, p.c1, p.c2, 1), r.expected);
        EXPECT_EQ(save_of(body), before) << "pair-only mode leaves the model as it was";
        delete_model(body);
    }
}

TEST_F(LegacyCoedgePair, RefusesWhatCannotBeAPairInEitherMode) {
    BODY* body = make_fold(0.0, false, SINGLE_SIDED);
    const fold_pair p = fold_coedges(body, 0.0);
    const std::string before = save_of(body);
    // Merge mode runs here without a frame to roll back, so a call that edited something before
    // refusing would show in the one save compared after all four calls.
    for (int pair_only : {1, 0}) {
        EXPECT_EQ(stitch_pair(bv::v2200000, p.c1, p.c1, pair_only), 0);
        EXPECT_EQ(stitch_pair(bv::v2200000, p.c1, nullptr, pair_only), 0);
    }
    EXPECT_EQ(save_of(body), before);
    delete_model(body);
}

TEST_F(LegacyCoedgePair, PairOnlyRecordsThePartner) {
    BODY* body = make_fold(1e-4, false, SINGLE_SIDED);
    const fold_pair p = fold_coedges(body, 1e-4);
    stitch_attrib(p.c2->edge());
    ATTRIB_ZM_ENT_STITCH_EDGE* attrib = stitch_attrib(p.c1->edge());
    EXPECT_EQ(stitch_pair(bv::v2200000, p.c1, p.c2, 1), 1);
    EXPECT_EQ(attrib->partner_edge(), p.c2->edge());
    // The record must be mutual: each edge names the other, whichever of the two a later step
    // starts from.
    EXPECT_EQ(find_edge_stitch_attrib(p.c2->edge())->partner_edge(), p.c1->edge());
    EXPECT_EQ(p.c1->partner_or_null(), nullptr) << "the topology stays as it is";
    EXPECT_NE(p.c1->edge(), p.c2->edge());
    delete_model(body);
}

TEST_F(LegacyCoedgePair, MergeMakesOneSharedEdgeAndRollsBack) {
    struct row {
        int version;
        double gap;
    };
    // From 2210000 the merge also marks the faces changed; below 2140000 it
    // turns the coedges through the geometry accessor; below 2130000 the
    // vertices are replaced in the older form.
    const std::vector<row> rows = {
        {bv::v2210000, 0.0}, {bv::v2200000, 1e-4}, {bv::v2130000, 0.0}, {bv::v2120000, 1e-4}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.version);
        BODY* body = make_fold(r.gap, false, SINGLE_SIDED);
        // Attached before the save below, so the rollback has to bring back the fold together with
        // its healing attributes, not the bare fold.
        ASSERT_EQ(zm_attach_healing_attribs(body), 1);
        find_aggr_geombuild(body)->attach_all_entity_attribs();
        const fold_pair p = fold_coedges(body, r.gap);
        EDGE* e1 = p.c1->edge();
        EDGE* e2 = p.c2->edge();
        const std::string before = save_of(body);
        {
            // The frame keeps the lost edge readable for the checks on e2, and its block ends
            // before the final save is taken.
            api_bb_save frame;
            ASSERT_EQ(stitch_pair(r.version, p.c1, p.c2, 0), 1);
            EXPECT_TRUE(e2->is_lost());
            EXPECT_EQ(p.c2->edge(), e1);
            EXPECT_EQ(p.c1->partner_or_null(), p.c2);
            EXPECT_EQ(p.c2->partner_or_null(), p.c1);
            EXPECT_NE(p.c1->sense(), p.c2->sense()) << "a seam's coedges run opposite ways";
            // With the coedges opposed on one edge, c2 starts where c1 ends, so both vertices must
            // be the same objects and not merely coincide.
            EXPECT_EQ(p.c2->start(), p.c1->end());
            EXPECT_EQ(p.c2->end(), p.c1->start());
            ENTITY_LIST vertices;
            get_vertices(body, vertices);
            // Two four-cornered faces that share the two ends of their seam have 4 + 4 - 2 = 6
            // vertices.
            EXPECT_EQ(vertices.count(), 6);
            frame.roll_back();
        }
        EXPECT_EQ(save_of(body), before);
        delete_model(body);
    }
}

}  // namespace
