// Comparing edges for stitching: the edge-pair comparison, the attribute's
// cached comparison and pairing, feet of vertices on edges, the split
// tolerance and the nearest edge, and the lump intersection check.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/box.hpp"
#include "platform/base/options.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

struct comparison {
    int same;
    double gap;
    double deviation;
    double end_gap;
    int agree;
};

comparison compare(EDGE* a, EDGE* b, double tol) {
    comparison c{};
    c.same = are_two_edge_geom_almost_same(a, b, tol, c.gap, c.deviation, c.end_gap, c.agree);
    return c;
}

// Two squares `gap` apart compared along their facing edges at tol.
void check_parallel_edges(double gap, double tol, int same) {
    BODY* body = make_two_squares_with_geometry(gap);
    const coincident_pair pair = coincident_edges(body, gap);
    const comparison c = compare(pair.first, pair.second, tol);
    EXPECT_EQ(c.same, same);
    if (same == 1) {
        EXPECT_NEAR(c.gap, gap, 1e-9);
        EXPECT_EQ(c.agree, 1);
    }
    EXPECT_GE(c.deviation, gap - 1e-9) << "the mid points were measured";
    delete_model(body);
}

// The newest form, and the older one below 2130000, on the same table.
TEST(EdgeComparison, TheGapBetweenParallelEdgesDecides) {
    struct row {
        double gap;
        double tol;
        int same;
    };
    const std::vector<row> rows = {
        {0.0, 1e-5, 1}, {1e-4, 1e-3, 1}, {1e-3, 1e-4, 0}, {0.05, 0.01, 0}};
    for (const int version : {bv::latest, bv::v2129999}) {
        scoped_behaviour_version form(version);
        for (const row& r : rows) {
            SCOPED_TRACE(version);
            SCOPED_TRACE(r.gap);
            check_parallel_edges(r.gap, r.tol, r.same);
        }
    }
}

TEST(EdgeComparison, EdgesOnOneLineWithEndsApartAreNotTheSame) {
    BODY* body = make_two_squares_with_geometry();
    EDGE* bottom_left = edge_between(body, {0, 0, 0}, {1, 0, 0});
    EDGE* bottom_right = edge_between(body, {1, 0, 0}, {2, 0, 0});
    const comparison c = compare(bottom_left, bottom_right, 1e-3);
    EXPECT_EQ(c.same, 0);
    delete_model(body);
}

TEST(EdgeComparison, TheCacheAnswersForBothEdgesOfAPair) {
    BODY* body = make_two_squares_with_geometry(1e-4);
    const coincident_pair pair = coincident_edges(body, 1e-4);
    auto* a = new ATTRIB_ZM_ENT_STITCH_EDGE(pair.first);
    auto* b = new ATTRIB_ZM_ENT_STITCH_EDGE(pair.second);
    double gap = -1;
    EXPECT_EQ(a->analyze(pair.second, 1e-3, gap), 1);
    EXPECT_NEAR(gap, 1e-4, 1e-9);
    double g = 0;
    double d = 0;
    double end = 0;
    int rejected = -1;
    ASSERT_EQ(b->get_gap_from_cache(pair.first, g, d, end, rejected), 1) << "stored in both";
    EXPECT_EQ(rejected, 0);

    // A planted comparison that decides the answer is taken as it is.
    a->add_gap_size_entry_to_cache(pair.second, 0.5, 0.0, 0.5, 0);
    b->add_gap_size_entry_to_cache(pair.first, 0.5, 0.0, 0.5, 0);
    EXPECT_EQ(a->analyze_using_cache(pair.second, 1e-3, gap), 0);
    EXPECT_EQ(gap, 0.5);
    // One that stopped before the ends while its deviation would go on at
    // this tolerance is computed again and replaced in both caches.
    a->add_gap_size_entry_to_cache(pair.second, 0.5, 1e-4, -1.0, 0);
    b->add_gap_size_entry_to_cache(pair.first, 0.5, 1e-4, -1.0, 0);
    EXPECT_EQ(a->analyze_using_cache(pair.second, 1e-3, gap), 1);
    ASSERT_EQ(a->get_gap_from_cache(pair.second, g, d, end, rejected), 1);
    EXPECT_NEAR(end, 1e-4, 1e-9);
    delete_model(body);
}

// The facing edge bent into an arc through the same corners: the ends meet
// and the middles lie 3e-3 apart, so the fit over the whole edges fails
// below that and passes above it. A refusal at a pass below must not stand
// for the later passes.
TEST(EdgeComparison, AFitRefusedAtOneToleranceIsTriedAgainAtALargerOne) {
    BODY* body = make_two_squares_with_geometry();
    const coincident_pair pair = coincident_edges(body);
    const double sagitta = 3e-3;
    const double radius = (0.25 + sagitta * sagitta) / (2.0 * sagitta);
    // The arc turns from the edge's start to its end over [-a, a].
    EDGE* bent = pair.second;
    const bool upwards = (bent->start_pos().y() < 0.5) == (bent->sense() == FORWARD);
    bent->set_geometry(
        new ELLIPSE(ellipse({1.0 + sagitta - radius, 0.5, 0.0},
                            upwards ? QOR::z_axis : -QOR::z_axis, {radius, 0.0, 0.0})));
    const double a_half = std::asin(0.5 / radius);
    bent->set_param_range(QOR::interval(-a_half, a_half));
    auto* a = new ATTRIB_ZM_ENT_STITCH_EDGE(pair.first);
    new ATTRIB_ZM_ENT_STITCH_EDGE(pair.second);
    ASSERT_NEAR(compare(pair.first, pair.second, 2e-3).deviation, sagitta, 1e-6);
    ASSERT_EQ(compare(pair.first, pair.second, 2e-3).agree, 0) << "the fit fails below the bend";
    double gap = -1.0;
    EXPECT_EQ(a->analyze(pair.second, 2e-3, gap), 0);
    EXPECT_EQ(a->analyze(pair.second, 5e-3, gap), 1);
    EXPECT_NEAR(gap, sagitta, 1e-6);
    delete_model(body);
}

TEST(EdgeComparison, PairingRecordsBothSidesAndEmptiesTheCaches) {
    BODY* body = make_two_squares_with_geometry(1e-4);
    const coincident_pair pair = coincident_edges(body, 1e-4);
    auto* a = new ATTRIB_ZM_ENT_STITCH_EDGE(pair.first);
    auto* b = new ATTRIB_ZM_ENT_STITCH_EDGE(pair.second);
    EXPECT_EQ(a->pair(pair.second, 1e-3), 1);
    EXPECT_EQ(a->partner_edge(), pair.second);
    EXPECT_EQ(b->partner_edge(), pair.first);
    EXPECT_NEAR(b->gap_size(), 1e-4, 1e-9);
    EXPECT_EQ(a->gap_cache().size(), 0u);
    EXPECT_EQ(b->gap_cache().size(), 0u);
    EXPECT_EQ(a->pair(edge_between(body, {0, 0, 0}, {1, 0, 0}), 1e-3), 0);
    EXPECT_EQ(a->partner_edge(), pair.second) << "a failed pairing changes nothing";

    // A partner set alone has its gap measured on the first ask.
    a->set_partner_edge(nullptr);
    b->set_partner_edge(pair.first);
    EXPECT_NEAR(b->gap_size(), 1e-4, 1e-9);
    EXPECT_EQ(b->get_gap_ref_edge(), pair.first);
    delete_model(body);
}

TEST(EdgeComparison, FeetOfVerticesOnAnEdge) {
    BODY* body = make_two_squares_with_geometry();
    EDGE* bottom = edge_between(body, {0, 0, 0}, {1, 0, 0});
    struct row {
        QOR::position at;
        int inside;
    };
    for (const row& r : std::vector<row>{{{0.5, 0.2, 0}, 1}, {{1.5, 0.2, 0}, 0}, {{1, 0, 0}, 0}}) {
        auto* v = new VERTEX(new APOINT(r.at));
        QOR::position foot;
        int inside = -1;
        zm_vertex_foot_on_edge(foot, bottom, v, inside);
        EXPECT_EQ(inside, r.inside);
        EXPECT_NEAR(foot.y(), 0.0, 1e-12);
        delete_model(v);
    }
    delete_model(body);
}

class NearestEdge : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

// A T-junction across a small gap: a 2 x 1 sheet whose top edge runs along
// y = 0, and above it, `gap` away, two unit squares whose bottom edges meet
// at (1, gap).
struct t_junction {
    BODY* body;
    EDGE* long_edge;
    VERTEX* middle;
    VERTEX* corner;
};

t_junction make_t_junction(double gap) {
    BODY* body = body_of_shell(build_shell({{0, -1, 0},
                                            {2, -1, 0},
                                            {2, 0, 0},
                                            {0, 0, 0},
                                            {0, gap, 0},
                                            {1, gap, 0},
                                            {2, gap, 0},
                                            {2, 1 + gap, 0},
                                            {1, 1 + gap, 0},
                                            {0, 1 + gap, 0}},
                                           {{0, 1, 2, 3}, {4, 5, 8, 9}, {5, 6, 7, 8}}, true,
                                           DOUBLE_SIDED, true));
    EDGE* long_edge = edge_between(body, {2, 0, 0}, {0, 0, 0});
    EDGE* left = edge_between(body, {0, gap, 0}, {1, gap, 0});
    EDGE* right = edge_between(body, {1, gap, 0}, {2, gap, 0});
    VERTEX* middle = left->end()->position().x() > 0.5 ? left->end() : left->start();
    VERTEX* corner = right->end()->position().x() > 1.5 ? right->end() : right->start();
    return {body, long_edge, middle, corner};
}

TEST_F(NearestEdge, SplitToleranceFromTheOptionThePassAndTheEdgesAround) {
    const t_junction t = make_t_junction(5e-4);
    ntq_stitch_options options;
    options.current_tol = 0.05;
    ENTITY_LIST around;
    EXPECT_EQ(zm_split_tolerance(t.middle, t.long_edge, &options, around), 0.1);
    {
        context_option_saver<double> split(get_zm_split_tol(), 0.5);
        EXPECT_EQ(zm_split_tolerance(t.middle, t.long_edge, &options, around), 0.5);
    }
    // The unit edges at the vertex lie along the long edge: a third of
    // their length.
    options.current_tol = 1e-4;
    EXPECT_NEAR(zm_split_tolerance(t.middle, t.long_edge, &options, around), 1.0 / 3.0, 1e-9);
    delete_model(t.body);
}

TEST_F(NearestEdge, AFootInsideTheEdgeSplitsItAndAFootAtAnEndTakesTheEnd) {
    const t_junction t = make_t_junction(5e-4);
    ENTITY_LIST edges;
    edges.add(t.long_edge);
    ntq_stitch_options options;
    options.current_tol = 1e-3;
    boxCache cache(1e-3);
    VERTEX* out = nullptr;
    EDGE* edge = nullptr;
    int split = -1;
    ASSERT_EQ(get_closest_edge_from_list(t.middle, edges, out, edge, split, 1e-3, &options, cache),
              1);
    EXPECT_EQ(edge, t.long_edge);
    EXPECT_EQ(split, 1);
    EXPECT_NEAR(out->position().x(), 1.0, 1e-9);
    EXPECT_NEAR(out->position().y(), 0.0, 1e-9);
    delete_model(out);

    ASSERT_EQ(get_closest_edge_from_list(t.corner, edges, out, edge, split, 1e-3, &options, cache),
              1);
    EXPECT_EQ(split, 0);
    EXPECT_TRUE(out == t.long_edge->start() || out == t.long_edge->end());
    EXPECT_NEAR(out->position().x(), 2.0, 1e-9);

    auto* far = new VERTEX(new APOINT(1.0, 0.5, 0));
    EXPECT_EQ(get_closest_edge_from_list(far, edges, out, edge, split, 1e-3, &options, cache), 0);
    delete_model(far);
    delete_model(t.body);
}

TEST(LumpIntersection, LumpsThatCrossAreFoundAndLumpsApartAreNot) {
    for (const bool crossing : {true, false}) {
        SCOPED_TRACE(crossing);
        BODY* target = make_block_with_geometry(1, 1, 1);
        ENTITY_LIST other;
        // A square through the block's middle, or one high above it.
        const double x = crossing ? 0.5 : 5.0;
        other.add(body_of_shell(build_shell({{x, -1, -1}, {x, 2, -1}, {x, 2, 2}, {x, -1, 2}},
                                            {{0, 1, 2, 3}}, true, DOUBLE_SIDED, true)));
        zm_merge_bodies(other, target);
        FACE* f1 = nullptr;
        FACE* f2 = nullptr;
        EXPECT_EQ(lump_lump_intersection_check(target, f1, f2), crossing ? 1 : 0);
        EXPECT_EQ(f1 != nullptr, crossing);
        delete_model(other[0]);
        delete_model(target);
    }
}

}  // namespace
