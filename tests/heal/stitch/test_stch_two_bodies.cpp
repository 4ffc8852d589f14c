// The stitch between two bodies: a pair merges the second body into the
// first, a pair found only with the second body reversed merges it after
// the reversal, and a second body that pairs neither way keeps its
// orientation.

#include <gtest/gtest.h>

#include <vector>

#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "heal/veviruza/util/box.hpp"
#include "platform/base/versions.hpp"
#include "platform/construct/body_conversion.hpp"
#include "tests/heal/stitch/stch_body_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

class StitchTwoBodies : public healing_started {};

// Single-sided, so that the pair stitch looks at the coedges' directions.
BODY* unit_square_at(double x0) {
    return loose_faces({{x0, 0, 0}, {x0 + 1, 0, 0}, {x0 + 1, 1, 0}, {x0, 1, 0}}, {{0, 1, 2, 3}},
                       SINGLE_SIDED);
}

sense_type face_sense(BODY* body) {
    return body->lump()->shell()->first_face()->sense();
}

struct two_body_run {
    int merged;
    ntq_stitch_results results;
};

two_body_run stitch(BODY* a, BODY* b, double x) {
    ntq_stitch_options options;
    options.current_tol = x;
    boxCache cache(x);
    two_body_run run{0, {}};
    run.merged = zm_stitch_two_bodies(a, b, x, &options, cache, &run.results);
    return run;
}

TEST_F(StitchTwoBodies, APairMergesTheSecondBodyIntoTheFirst) {
    BODY* a = unit_square_at(0);
    BODY* b = unit_square_at(1 + 1e-4);
    EDGE* left = edge_between(a, {1, 0, 0}, {1, 1, 0});
    EDGE* right = edge_between(b, {1 + 1e-4, 0, 0}, {1 + 1e-4, 1, 0});
    const safe_entity_ptr second(b);
    const two_body_run run = stitch(a, b, 1e-3);
    EXPECT_EQ(run.merged, 1);
    EXPECT_EQ(run.results.pairs_between_bodies, 1);
    EXPECT_EQ(partner_of(left), right);
    EXPECT_EQ(count_of(a, get_faces), 2);
    EXPECT_EQ(count_of(a, get_shells), 1) << "the shells merged too";
    EXPECT_FALSE(second.alive()) << "emptied of its lump, it was lost";
    delete_model(a);
}

TEST_F(StitchTwoBodies, APairFoundOnlyWithTheSecondBodyReversedMergesAfterTheReversal) {
    BODY* a = unit_square_at(0);
    BODY* b = unit_square_at(1 + 1e-4);
    api_reverse_body(b);
    const sense_type reversed_sense = face_sense(b);
    const two_body_run run = stitch(a, b, 1e-3);
    EXPECT_EQ(run.merged, 1);
    EXPECT_EQ(run.results.pairs_between_bodies, 1);
    EXPECT_EQ(count_of(a, get_faces), 2);
    ENTITY_LIST faces;
    get_faces(a, faces);
    EXPECT_NE(static_cast<FACE*>(faces[0])->sense(), reversed_sense)
        << "the second body's face, first in the merged shell, was turned back";
    delete_model(a);
}

TEST_F(StitchTwoBodies, WhenNothingPairsEitherWayTheSecondBodyKeepsItsOrientation) {
    // Two squares on top of each other: running the same way their edges
    // are refused, and turned round the faces lie face to face.
    BODY* a = unit_square_at(0);
    BODY* b = unit_square_at(0);
    const sense_type before = face_sense(b);
    const two_body_run run = stitch(a, b, 1e-3);
    EXPECT_EQ(run.merged, 0);
    EXPECT_EQ(run.results.pairs_between_bodies, 0);
    EXPECT_FALSE(b->is_lost());
    EXPECT_EQ(face_sense(b), before);
    EXPECT_EQ(count_of(a, get_faces), 1);
    delete_model(a);
    delete_model(b);
}

TEST_F(StitchTwoBodies, BodiesApartByMoreThanTheToleranceAreLeftAlone) {
    BODY* a = unit_square_at(0);
    BODY* b = unit_square_at(1.01);
    const two_body_run run = stitch(a, b, 1e-3);
    EXPECT_EQ(run.merged, 0);
    EXPECT_FALSE(b->is_lost());
    EXPECT_EQ(count_of(a, get_faces), 1);
    delete_model(a);
    delete_model(b);
}

TEST_F(StitchTwoBodies, AnEdgeOfTheFirstBodyIsSplitAtAVertexOfTheSecond) {
    // A sheet of two half-height rectangles sharing their middle edge, 1e-4
    // right of a unit square: its middle vertex meets the middle of the
    // square's right edge.
    BODY* a = unit_square_at(0);
    const double x = 1 + 1e-4;
    BODY* b = body_of_shell(build_shell(
        {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 0.5, 0}, {x, 0.5, 0}, {x + 1, 1, 0}, {x, 1, 0}},
        {{0, 1, 2, 3}, {3, 2, 4, 5}}, true, SINGLE_SIDED, true));
    attach_stitch_attribs(b);
    const two_body_run run = stitch(a, b, 1e-3);
    EXPECT_EQ(run.merged, 1);
    EXPECT_EQ(run.results.edges_with_splits, 1);
    EXPECT_EQ(run.results.pairs_between_bodies, 2);
    EDGE* lower = edge_between(a, {1, 0, 0}, {1, 0.5, 0});
    EDGE* upper = edge_between(a, {1, 0.5, 0}, {1, 1, 0});
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(partner_of(lower), edge_between(a, {x, 0, 0}, {x, 0.5, 0}));
    EXPECT_EQ(partner_of(upper), edge_between(a, {x, 0.5, 0}, {x, 1, 0}));
    delete_model(a);
}

// Every other row of a stack of 40 strips, 10 long and 1 high, 1e-4 apart:
// two bodies whose boxes coincide and whose free edges and vertices all lie
// in each other's box.
BODY* alternate_strips(int first_row) {
    std::vector<QOR::position> corners;
    std::vector<polygon> faces;
    for (int row = first_row; row < 40; row += 2) {
        const double y = row * (1 + 1e-4);
        const int k = static_cast<int>(corners.size());
        corners.insert(corners.end(), {{0, y, 0}, {10, y, 0}, {10, y + 1, 0}, {0, y + 1, 0}});
        faces.push_back({k, k + 1, k + 2, k + 3});
    }
    return loose_faces(corners, faces, SINGLE_SIDED);
}

TEST_F(StitchTwoBodies, InterleavedBodiesPairEveryFacingEdge) {
    BODY* a = alternate_strips(0);
    BODY* b = alternate_strips(1);
    const two_body_run run = stitch(a, b, 1e-3);
    EXPECT_EQ(run.merged, 1);
    EXPECT_EQ(run.results.pairs_between_bodies, 39);
    EXPECT_EQ(run.results.edges_with_splits, 0);
    EXPECT_EQ(count_of(a, get_faces), 40);
    ENTITY_LIST edges;
    get_edges(a, edges);
    int paired = 0;
    for (int i = 0; i < edges.count(); ++i) {
        paired += partner_of(static_cast<EDGE*>(edges[i])) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(paired, 2 * 39);
    delete_model(a);
}

}  // namespace
