// The stitch edge attribute: the symmetric partner and gap, the caches, and
// the attribute through roll-back, copy, save and restore, split and merge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heal/veviruza/attrib/entstch.hpp"
#include "platform/base/options.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/save_restore.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

// The edges a and b coincide but belong to different squares, while c is another edge that serves
// as the wrong or the new partner. The last three members are their attributes in the same order.
struct three_edges {
    BODY* body;
    EDGE* a;
    EDGE* b;
    EDGE* c;
    ATTRIB_ZM_ENT_STITCH_EDGE* aa;
    ATTRIB_ZM_ENT_STITCH_EDGE* ab;
    ATTRIB_ZM_ENT_STITCH_EDGE* ac;
};

three_edges attributed_edges() {
    BODY* body = make_two_squares_with_geometry();
    const coincident_pair pair = coincident_edges(body);
    EDGE* c = edge_between(body, {0, 0, 0}, {1, 0, 0});
    return {body,
            pair.first,
            pair.second,
            c,
            new ATTRIB_ZM_ENT_STITCH_EDGE(pair.first),
            new ATTRIB_ZM_ENT_STITCH_EDGE(pair.second),
            new ATTRIB_ZM_ENT_STITCH_EDGE(c)};
}

TEST(StitchEdgeAttrib, AFreshAttributeHasNoPartnerAndNoGap) {
    three_edges t = attributed_edges();
    EXPECT_EQ(t.aa->partner_edge(), nullptr);
    // A negative size stands for no gap, because 0 is a valid gap between touching edges.
    EXPECT_EQ(t.aa->gap_size(), -1.0);
    EXPECT_EQ(t.aa->heal_after_stitch(), 1) << "the edge is free";
    EXPECT_EQ(t.aa->unshared(), 1);
    EXPECT_EQ(t.aa->is_paired(), 0);
    EXPECT_TRUE(t.aa->get_start() == t.a->start_pos());
    EXPECT_TRUE(t.aa->get_end() == t.a->end_pos());
    EXPECT_EQ(find_edge_stitch_attrib(t.a), t.aa);
    delete_model(t.body);
}

TEST(StitchEdgeAttrib, PartnersStayLinkedBothWays) {
    three_edges t = attributed_edges();
    // Only one side is told, and the other attribute has to follow. The checks on both sides guard
    // this symmetry.
    t.aa->set_partner_edge(t.b);
    EXPECT_EQ(t.aa->partner_edge(), t.b);
    EXPECT_EQ(t.ab->partner_edge(), t.a);
    EXPECT_EQ(t.aa->is_paired(), 1);

    t.aa->set_gap(0.02);
    EXPECT_EQ(t.aa->gap_size(), 0.02);
    // The gap is symmetric as well: setting it on one side stores it on both, each naming the
    // other edge as its reference.
    EXPECT_EQ(t.ab->gap_size(), 0.02);
    EXPECT_EQ(t.aa->get_gap_ref_edge(), t.b);
    EXPECT_EQ(t.ab->get_gap_ref_edge(), t.a);

    t.aa->set_partner_edge(t.c);
    EXPECT_EQ(t.ab->partner_edge(), nullptr) << "the old partner lets go";
    EXPECT_EQ(t.ac->partner_edge(), t.a);

    t.aa->set_partner_edge(nullptr);
    EXPECT_EQ(t.ac->partner_edge(), nullptr);
    EXPECT_EQ(t.aa->gap_size(), 0.02) << "unlinking keeps the gap";
    // The 0.5 is not stored. Setting a gap while there is no partner puts the size back to -1.0.
    t.aa->set_gap(0.5);
    EXPECT_EQ(t.aa->gap_size(), -1.0) << "without a partner there is no gap";
    delete_model(t.body);
}

TEST(StitchEdgeAttrib, CachesAddReplaceAndRollBackWithTheAttribute) {
    three_edges t = attributed_edges();
    // Entries are kept per other edge, so the second call for the same edge takes the place of the
    // first.
    t.aa->add_gap_size_entry_to_cache(t.b, 0.1, 0.2, 0.3, 0);
    t.aa->add_gap_size_entry_to_cache(t.b, 0.01, 0.02, 0.03, 1);
    double gap = 0;
    double deviation = 0;
    double end_gap = 0;
    int rejected = 0;
    ASSERT_EQ(t.aa->get_gap_from_cache(t.b, gap, deviation, end_gap, rejected), 1);
    EXPECT_EQ(gap, 0.01) << "adding replaces";
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(t.aa->get_gap_from_cache(t.c, gap, deviation, end_gap, rejected), 0);
    EXPECT_EQ(gap, 0.01) << "a miss leaves the outputs alone";

    const std::string before = save_entities(one(t.body));
    {
        api_bb_save frame;
        t.aa->set_partner_edge(t.b);
        t.aa->add_gap_size_entry_to_cache(t.c, 0.5, 0.5, 0.5, 0);
        // This also drops the entry for b made before the frame, so the roll-back has to bring
        // back a lost entry as well as remove a new one.
        t.aa->reset_cache();
        frame.roll_back();
    }
    EXPECT_EQ(save_entities(one(t.body)), before);
    // The saved text does not contain the partner, so equal text cannot prove that it was undone
    // and both sides are asked directly.
    EXPECT_EQ(t.aa->partner_edge(), nullptr);
    EXPECT_EQ(t.ab->partner_edge(), nullptr);
    EXPECT_EQ(t.aa->get_gap_from_cache(t.b, gap, deviation, end_gap, rejected), 1)
        << "the entry made before the frame survives it";
    EXPECT_EQ(t.aa->get_gap_from_cache(t.c, gap, deviation, end_gap, rejected), 0)
        << "the entry made inside it does not";
    delete_model(t.body);
}

TEST(StitchEdgeAttrib, PairToleranceRisesWhenBothEndsMeet) {
    three_edges t = attributed_edges();
    // The caller's 1e-5 is replaced by the wider fitting tolerance because both pairs of end
    // points meet.
    EXPECT_EQ(zm_edge_pair_tolerance(t.a, t.b, 1e-5), QOR::get_resfit());
    EXPECT_EQ(zm_edge_pair_tolerance(t.a, t.c, 1e-5), 1e-5) << "one end apart";
    {
        // With the option at 1e-4 the same pair gets exactly that value and no longer the fitting
        // tolerance.
        context_option_saver<double> cap(get_ntq_max_stitch_tol(), 1e-4);
        EXPECT_EQ(zm_edge_pair_tolerance(t.a, t.b, 1e-5), 1e-4);
    }
    delete_model(t.body);
}

TEST(StitchEdgeAttrib, SaveKeepsOnlyTheFlagFromItsVersion) {
    struct row {
        int version;
        int restored_flag;
    };
    for (const row& r :
         std::vector<row>{{40000, 1}, {50000, 1}, {2140001, 1}, {2140002, 0}, {bv::latest, 0}}) {
        SCOPED_TRACE(r.version);
        three_edges t = attributed_edges();
        t.aa->set_partner_edge(t.b);
        t.aa->set_gap(0.01);
        t.aa->set_heal_after_stitch(0);
        std::string text;
        {
            // The older version applies to the saving alone, so the block ends before the restore.
            scoped_save_version older(r.version);
            text = save_entities(one(t.body));
        }
        const ENTITY_LIST restored = restore_entities(text);
        ASSERT_EQ(restored.count(), 1);
        // Pointers do not survive a restore, so the pair is found again by its geometry.
        const coincident_pair pair = coincident_edges(static_cast<BODY*>(restored[0]));
        ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(pair.first);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->heal_after_stitch(), r.restored_flag);
        EXPECT_EQ(a->partner_edge(), nullptr) << "the partner is not saved";
        EXPECT_EQ(a->gap_size(), -1.0);
        {
            // The same version has to be set again, otherwise the two texts could differ by format
            // alone.
            scoped_save_version older(r.version);
            EXPECT_EQ(save_entities(restored), text);
        }
        delete_model(restored[0]);
        delete_model(t.body);
    }
}

TEST(StitchEdgeAttrib, ACopyPairsTheCopiedEdges) {
    three_edges t = attributed_edges();
    t.aa->set_partner_edge(t.b);
    t.aa->set_gap(0.01);
    t.aa->add_gap_size_entry_to_cache(t.b, 0.01, 0.0, 0.0, 0);
    pointer_map map;
    // The map leads from each original entity to its copy and is the only link between the two
    // models here.
    ENTITY* copy = copy_entities(one(t.body), false, &map)[0];
    auto* a2 = static_cast<ATTRIB_ZM_ENT_STITCH_EDGE*>(map.find(t.aa));
    auto* b2 = static_cast<ATTRIB_ZM_ENT_STITCH_EDGE*>(map.find(t.ab));
    ASSERT_NE(a2, nullptr);
    ASSERT_NE(b2, nullptr);
    // The partner must be the copied edge. A pointer back to the original edge would tie the copy
    // to a model that can be deleted on its own.
    EXPECT_EQ(a2->partner_edge(), map.find(t.b));
    EXPECT_EQ(b2->partner_edge(), map.find(t.a));
    EXPECT_EQ(a2->get_gap_ref_edge(), map.find(t.b));
    EXPECT_EQ(a2->gap_size(), 0.01);
    EXPECT_EQ(a2->gap_cache().size(), 0u) << "a copy starts with empty caches";
    delete_model(copy);
    delete_model(t.body);
}

TEST(StitchEdgeAttrib, SplitAndMergeEmptyTheCachesAndMarkTheEdge) {
    three_edges t = attributed_edges();
    // Cleared first, so that the 1 found after the split shows that the split itself set the flag
    // again.
    t.aa->set_heal_after_stitch(0);
    t.aa->add_gap_size_entry_to_cache(t.b, 0.01, 0.0, 0.0, 0);
    const double box_tol = t.aa->box_tol();
    EXPECT_GT(box_tol, 0.0);
    EXPECT_LE(box_tol, 1.0);
    // The edge c already has an attribute, so the split does not replace it but hands it the box
    // tolerance of the edge being split.
    split_attrib(t.a, t.c);
    EXPECT_EQ(find_edge_stitch_attrib(t.c), t.ac) << "an existing attribute is kept";
    EXPECT_EQ(t.ac->box_tol(), box_tol);
    EXPECT_EQ(t.aa->gap_cache().size(), 0u);
    EXPECT_EQ(t.aa->heal_after_stitch(), 1);

    // Cleared once more, since the split has just set it and the effect of the merge would not be
    // visible.
    t.aa->set_heal_after_stitch(0);
    t.ab->add_gap_size_entry_to_cache(t.a, 0.01, 0.0, 0.0, 0);
    // The merge is called on the attribute of a but also empties the cache of b, whose entry
    // describes an edge that has now changed.
    t.aa->merge_owner(t.b, 0);
    EXPECT_EQ(t.ab->gap_cache().size(), 0u);
    EXPECT_EQ(t.aa->heal_after_stitch(), 1);
    delete_model(t.body);
}

}  // namespace
