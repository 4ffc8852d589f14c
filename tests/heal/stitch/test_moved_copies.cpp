// Short free edges whose copies on another face were moved as a whole, by
// more than a third of their length or along themselves by more than they
// are long, as when small faces are moved apart by a gap close to their
// size: the pair tolerance, the edge comparison, the orientation test, the
// vertex matching of the single-body stitch and the join of short free
// edges each take the copy for what it is.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/short_free_edges.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"
#include "platform/base/tolerances.hpp"
#include "tests/heal/stitch/stch_body_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

class MovedCopies : public healing_started {};

// Two strips 3 long and 0.1 wide in the plane z = 0, single-sided and
// facing up: the first's right side runs from (3, 0) to (3, 0.1); the
// second, moved by (across, along) from where it would share that side,
// has its left side there, its top end moved `skew` further along x. The
// strips' box tolerance (a twentieth of the diagonal) is 0.15, a third of
// the sides' length 0.033.
struct moved_strips {
    BODY* body;
    EDGE* side;  // the first strip's right side
    EDGE* copy;  // the second strip's left side

    moved_strips(double across, double along, double skew = 0.0) {
        const double x = 3.0 + across;
        body = loose_faces({{0, 0, 0},
                            {3, 0, 0},
                            {3, 0.1, 0},
                            {0, 0.1, 0},
                            {x, along, 0},
                            {x + 3, along, 0},
                            {x + 3, 0.1 + along, 0},
                            {x + skew, 0.1 + along, 0}},
                           {{0, 1, 2, 3}, {4, 5, 6, 7}}, SINGLE_SIDED);
        side = edge_between(body, {3, 0, 0}, {3, 0.1, 0});
        copy = edge_between(body, {x, along, 0}, {x + skew, 0.1 + along, 0});
    }
    ~moved_strips() { delete_model(body); }
    moved_strips(const moved_strips&) = delete;
    moved_strips& operator=(const moved_strips&) = delete;

    // The copy's vertex that stands for the side's vertex at p.
    VERTEX* standing_for(const QOR::position& p) const {
        const bool bottom = p.y() < 0.05;
        const bool copy_starts_low = copy->start_pos().y() < copy->end_pos().y();
        return bottom == copy_starts_low ? copy->start() : copy->end();
    }
};

struct pairing_case {
    const char* what;
    double across;
    double along;
    double skew;
    double tolerance;
    bool paired;
};

TEST_F(MovedCopies, ACopyMovedAsAWholeIsComparedAtItsGapWithinTheBoxTolerance) {
    const double resabs = QOR::get_resabs();
    const pairing_case cases[] = {
        {"moved across by more than a third of its length", 0.04, 0.0, 0.0, 0.04 + resabs, true},
        {"moved along itself by more than half its length", 0.01, -0.06, 0.0,
         std::hypot(0.01, 0.06) + resabs, true},
        {"one end moved further: not a copy, held to a third of its length", 0.04, 0.0, 0.02,
         0.1 / 3.0, false},
        {"moved beyond the box tolerance", 0.2, 0.0, 0.0, 0.1 / 3.0, false},
    };
    for (const pairing_case& c : cases) {
        SCOPED_TRACE(c.what);
        const moved_strips strips(c.across, c.along, c.skew);
        ASSERT_NE(strips.side, nullptr);
        ASSERT_NE(strips.copy, nullptr);
        ntq_stitch_options options;
        options.current_tol = 0.25;
        ENTITY_LIST VA;
        ENTITY_LIST VB;
        VA.add(strips.side->start());
        VB.add(strips.standing_for(strips.side->start_pos()));
        VA.add(strips.side->end());
        VB.add(strips.standing_for(strips.side->end_pos()));
        EXPECT_NEAR(zm_pair_stitch_tolerance(strips.side, strips.copy, static_cast<VERTEX*>(VB[0]),
                                             static_cast<VERTEX*>(VB[1]), &options),
                    c.tolerance, 1e-5);
        ENTITY_LIST EA;
        ENTITY_LIST EB;
        zm_pair_free_edges_of_matched_vertices(VA, VB, EA, EB, &options);
        EXPECT_EQ(EA.count(), c.paired ? 1 : 0);
    }
}

// Moved down along itself by 0.06, the copy's top end lies nearer the
// side's bottom end (0.041) than its own bottom end does (0.061): judged by
// the nearest ends the two coedges would run the same way.
TEST_F(MovedCopies, ACopyMovedAlongItselfRunsAgainstTheSideWhateverItsNearestEndsSay) {
    const moved_strips strips(0.01, -0.06);
    ASSERT_NE(strips.side, nullptr);
    ASSERT_NE(strips.copy, nullptr);
    ntq_stitch_options options;
    options.current_tol = 0.1;
    ENTITY_LIST faces;
    EXPECT_EQ(zm_stitch_coedge_pair(strips.side->coedge(), strips.copy->coedge(), 0.0, 0, &options,
                                    1, &faces, nullptr),
              1);
    EXPECT_EQ(partner_of(strips.side), strips.copy);
}

// The same strips stitched in one pass at 0.1: by their nearest vertices
// the side's bottom end and the copy's top end would be matched (0.041),
// and the side would find no partner.
TEST_F(MovedCopies, TheSingleBodyStitchMatchesTheEndsOfACopyMovedAlongItself) {
    const moved_strips strips(0.01, -0.06);
    ntq_stitch_options options;
    options.current_tol = 0.1;
    options.min_tol = 1e-5;
    ntq_stitch_results results;
    EXPECT_EQ(zm_stitch_single_body(strips.body, 0.1, &results, &options), 1);
    EXPECT_EQ(partner_of(strips.side), strips.copy);
}

// Two unit squares whose facing sides are both split 0.05 below their top
// corners, the second square moved by (across, -0.06): each short edge
// continues its long neighbour, and the other square's short edge is its
// copy moved along it further than it is long, within the tolerance it
// counts as short at (the squares' box tolerance, 0.0707) or beyond it.
// Neither the join of every pass nor the merge of the second pass takes a
// short edge whose copy lies within it.
TEST_F(MovedCopies, AShortEdgeWithACopyMovedAlongItIsNeitherJoinedNorMerged) {
    const struct {
        const char* name;
        double across;
        int edited;
    } rows[] = {
        {"its copy within the tolerance", 1e-4, 0},
        {"its copy beyond the tolerance", 0.05, 2},
    };
    const struct {
        const char* name;
        void (*edit)(BODY*);
    } operations[] = {
        {"join",
         [](BODY* body) {
             ntq_stitch_results results;
             zm_join_short_free_edges(body, 0.1, &results);
         }},
        {"merge",
         [](BODY* body) {
             ntq_stitch_options options;
             options.current_tol = 0.0;  // the box tolerances alone say what is short
             zm_merge_short_free_edges(body, &options);
         }},
    };
    for (const auto& operation : operations) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(operation.name) + ", " + r.name);
            const double x = 1.0 + r.across;
            const double y = -0.06;
            BODY* body = loose_faces({{0, 0, 0},
                                      {1, 0, 0},
                                      {1, 0.95, 0},
                                      {1, 1, 0},
                                      {0, 1, 0},
                                      {x, y, 0},
                                      {x + 1, y, 0},
                                      {x + 1, 1 + y, 0},
                                      {x, 1 + y, 0},
                                      {x, 0.95 + y, 0}},
                                     {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}}, SINGLE_SIDED);
            const int before = count_of(body, get_edges);
            operation.edit(body);
            EXPECT_EQ(count_of(body, get_edges), before - r.edited);
            delete_model(body);
        }
    }
}

}  // namespace
