// The single-body stitch pass: coincident and nearly coincident free edges
// recorded as partners without changing topology, edges split at foreign
// vertices, unused splits joined back, a face paired with itself only
// near the minimum tolerance, and a seam between touching solids given up
// for each solid's own fold.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "tests/heal/stitch/stch_body_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

class StitchSingleBody : public healing_started {};

ntq_stitch_options pass_options(double x, double min_tol = 1e-5) {
    ntq_stitch_options options;
    options.current_tol = x;
    options.min_tol = min_tol;
    return options;
}

struct gap_case {
    const char* what;
    double gap;
    double x;
    int paired;
};

TEST_F(StitchSingleBody, CoincidentAndNearEdgesArePairedWithoutChangingTopology) {
    const gap_case cases[] = {
        {"coincident", 0.0, 1e-3, 1},
        {"gap below the pass tolerance", 1e-4, 1e-3, 1},
        {"gap above the pass tolerance", 2e-3, 1e-3, 0},
    };
    for (const gap_case& c : cases) {
        BODY* body = make_two_squares_with_geometry(c.gap);
        attach_stitch_attribs(body);
        const coincident_pair pair = coincident_edges(body, c.gap);
        const int edges = count_of(body, get_edges);
        const int vertices = count_of(body, get_vertices);
        ntq_stitch_options options = pass_options(c.x);
        ntq_stitch_results results;
        EXPECT_EQ(zm_stitch_single_body(body, c.x, &results, &options), c.paired) << c.what;
        EXPECT_EQ(partner_of(pair.first), c.paired ? pair.second : nullptr) << c.what;
        EXPECT_EQ(partner_of(pair.second), c.paired ? pair.first : nullptr) << c.what;
        EXPECT_EQ(count_of(body, get_edges), edges) << c.what;
        EXPECT_EQ(count_of(body, get_vertices), vertices) << c.what;
        EXPECT_EQ(results.edges_with_splits, 0) << c.what;
        delete_model(body);
    }
}

// A unit square and, 1e-4 to its right, two half-height rectangles: the
// square's right edge meets the rectangles' common corner in its middle.
BODY* square_beside_two_halves() {
    const double x = 1.0 + 1e-4;
    return loose_faces({{0, 0, 0},
                        {1, 0, 0},
                        {1, 1, 0},
                        {0, 1, 0},
                        {x, 0, 0},
                        {x + 1, 0, 0},
                        {x + 1, 0.5, 0},
                        {x, 0.5, 0},
                        {x, 0.5, 0},
                        {x + 1, 0.5, 0},
                        {x + 1, 1, 0},
                        {x, 1, 0}},
                       {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}});
}

TEST_F(StitchSingleBody, AnEdgeIsSplitAtAForeignVertexAndBothPiecesArePaired) {
    BODY* body = square_beside_two_halves();
    const int edges = count_of(body, get_edges);
    ntq_stitch_options options = pass_options(1e-3);
    ntq_stitch_results results;
    EXPECT_EQ(zm_stitch_single_body(body, 1e-3, &results, &options), 1);
    EXPECT_EQ(results.edges_with_splits, 1);
    EXPECT_EQ(count_of(body, get_edges), edges + 1);
    const double x = 1.0 + 1e-4;
    EDGE* lower = edge_between(body, {1, 0, 0}, {1, 0.5, 0});
    EDGE* upper = edge_between(body, {1, 0.5, 0}, {1, 1, 0});
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(partner_of(lower), edge_between(body, {x, 0, 0}, {x, 0.5, 0}));
    EXPECT_EQ(partner_of(upper), edge_between(body, {x, 0.5, 0}, {x, 1, 0}));
    delete_model(body);
}

// A unit square and a narrow triangle whose tip lies 1e-4 from the middle
// of the square's right edge, its sides running away from the edge at a
// slant: the tip's foot splits the edge, and no pair uses the pieces.
BODY* square_touched_by_a_tip() {
    return loose_faces(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1 + 1e-4, 0.5, 0}, {1.1, 0, 0}, {1.1, 1, 0}},
        {{0, 1, 2, 3}, {4, 5, 6}});
}

TEST_F(StitchSingleBody, AnUnusedSplitIsJoinedBackOverTheWholeRange) {
    BODY* body = square_touched_by_a_tip();
    EDGE* right = edge_between(body, {1, 0, 0}, {1, 1, 0});
    ASSERT_NE(right, nullptr);
    VERTEX* bottom = right->start();
    VERTEX* top = right->end();
    const QOR::interval range = right->param_range();
    const int edges = count_of(body, get_edges);
    const int vertices = count_of(body, get_vertices);
    ntq_stitch_options options = pass_options(1e-3);
    ntq_stitch_results results;
    EXPECT_EQ(zm_stitch_single_body(body, 1e-3, &results, &options), 0);
    // The tip splits the edge once as the square's partner face and once
    // as the triangle's; both splits are joined back.
    EXPECT_EQ(results.edges_with_splits, 2);
    EXPECT_EQ(count_of(body, get_edges), edges);
    EXPECT_EQ(count_of(body, get_vertices), vertices) << "the split vertex went with the join";
    EDGE* joined = edge_between(body, {1, 0, 0}, {1, 1, 0});
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->start(), bottom);
    EXPECT_EQ(joined->end(), top);
    EXPECT_NEAR(joined->param_range().start_pt(), range.start_pt(), 1e-9);
    EXPECT_NEAR(joined->param_range().end_pt(), range.end_pt(), 1e-9);
    EXPECT_EQ(partner_of(joined), nullptr);
    delete_model(body);
}

// A unit square and a face with two corners near the square's top right
// corner: the nearer one (5e-5 away) is matched with it, and the other
// one's foot on the square's right edge lies 1e-4 below that edge's end,
// so it is that end vertex.
BODY* second_corner_near_an_end() {
    return loose_faces({{0, 0, 0},
                        {1, 0, 0},
                        {1, 1, 0},
                        {0, 1, 0},
                        {1 + 1e-4, 1 - 1e-4, 0},
                        {2, 1 - 1e-4, 0},
                        {2, 2, 0},
                        {1 + 5e-5, 1, 0}},
                       {{0, 1, 2, 3}, {4, 5, 6, 7}});
}

TEST_F(StitchSingleBody, AFootAtAnEdgesEndVertexDoesNotSplitTheEdge) {
    BODY* body = second_corner_near_an_end();
    const int edges = count_of(body, get_edges);
    ntq_stitch_options options = pass_options(1e-3);
    ntq_stitch_results results;
    zm_stitch_single_body(body, 1e-3, &results, &options);
    EXPECT_EQ(results.edges_with_splits, 0);
    EXPECT_EQ(count_of(body, get_edges), edges);
    delete_model(body);
}

// A U-shaped face whose slit is 5e-6 wide: the two sides of the slit are
// free edges of the one face that meet each other.
BODY* face_with_a_slit() {
    const double g = 5e-6;
    return loose_faces({{0, 0, 0},
                        {1, 0, 0},
                        {1, 1, 0},
                        {0.5 + g, 1, 0},
                        {0.5 + g, 0.5, 0},
                        {0.5, 0.5, 0},
                        {0.5, 1, 0},
                        {0, 1, 0}},
                       {{0, 1, 2, 3, 4, 5, 6, 7}});
}

struct self_case {
    const char* what;
    double above_min;  // the pass tolerance less the minimum, in resmch
    int version;
    int compared;
};

TEST_F(StitchSingleBody, AFaceIsPairedWithItselfOnlyNearTheMinimumTolerance) {
    const double min_tol = 1e-5;
    const self_case cases[] = {
        {"at the minimum", 0, bv::latest, 1},
        {"one resmch above", 1, bv::latest, 1},
        {"three resmch above", 3, bv::latest, 0},
        {"one resmch above, older form", 1, bv::v2210000, 0},
        {"at the minimum, older form", 0, bv::v2210000, 1},
    };
    for (const self_case& c : cases) {
        const scoped_behaviour_version version(c.version);
        BODY* body = face_with_a_slit();
        EDGE* left = edge_between(body, {0.5, 0.5, 0}, {0.5, 1, 0});
        EDGE* right = edge_between(body, {0.5 + 5e-6, 0.5, 0}, {0.5 + 5e-6, 1, 0});
        const double x = min_tol + c.above_min * QOR::get_resmch();
        ntq_stitch_options options = pass_options(x, min_tol);
        ntq_stitch_results results;
        const int answer = zm_stitch_single_body(body, x, &results, &options);
        EXPECT_EQ(answer, c.compared) << c.what;
        EXPECT_EQ(partner_of(left), c.compared ? right : nullptr) << c.what;
        delete_model(body);
    }
}

// Two unit cubes of loose single-sided faces touching over the plane x = 1,
// their bottoms on one plane, A's faces first: A's wall on x = 1 is lifted
// by lift_a and B's by lift_b. At the bottom edge of that plane the two
// bottoms meet each other, carrying one another on across it, before
// either meets its own wall.
BODY* touching_cubes_with_lifted_walls(double lift_a, double lift_b) {
    const std::vector<QOR::position> cube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                             {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const std::vector<polygon> sides = {{0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5},
                                        {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}};
    std::vector<QOR::position> corners;
    std::vector<polygon> faces;
    for (const double dx : {0.0, 1.0}) {
        const double lift = dx == 0.0 ? lift_a : lift_b;
        for (const polygon& side : sides) {
            bool wall = true;
            for (const int i : side) {
                wall = wall && cube[static_cast<std::size_t>(i)].x() + dx == 1.0;
            }
            polygon face;
            for (const int i : side) {
                const QOR::position& c = cube[static_cast<std::size_t>(i)];
                face.push_back(static_cast<int>(corners.size()));
                corners.emplace_back(c.x() + dx, c.y(), c.z() + (wall ? lift : 0.0));
            }
            faces.push_back(face);
        }
    }
    return loose_faces(corners, faces, SINGLE_SIDED);
}

// The edge of the face from a to b (either way round).
EDGE* edge_of_face(ENTITY* face, const QOR::position& a, const QOR::position& b) {
    ENTITY_LIST edges;
    get_edges(face, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        const double ends = std::min((e->start_pos() - a).len() + (e->end_pos() - b).len(),
                                     (e->start_pos() - b).len() + (e->end_pos() - a).len());
        if (ends < 1e-9) {
            return e;
        }
    }
    return nullptr;
}

struct seam_case {
    const char* what;
    double lift_b;
    double second_x;  // the tolerance of the second pass
    bool exchanged;
};

// The first pass records the seam between the two bottoms, whose own walls
// lie beyond its reach; a later pass finds the walls' edges face to face
// and refused, and the seam then gives way to each cube's own fold, unless
// one of the two folds is still out of reach: the seam then stays, and
// nothing of the attempt is left.
TEST_F(StitchSingleBody, ASeamBetweenTouchingSolidsGivesWayToEachSolidsOwnFold) {
    const double lift_a = 4e-3;
    const seam_case cases[] = {
        {"both folds within the pass", lift_a, 1e-2, true},
        {"B's fold beyond the pass", 6e-3, 5e-3, false},
    };
    for (const seam_case& c : cases) {
        SCOPED_TRACE(c.what);
        BODY* body = touching_cubes_with_lifted_walls(lift_a, c.lift_b);
        ENTITY_LIST faces;
        get_faces(body, faces);
        ASSERT_EQ(faces.count(), 12);
        EDGE* bottom_a = edge_of_face(faces[0], {1, 0, 0}, {1, 1, 0});
        EDGE* wall_a = edge_of_face(faces[2], {1, 0, lift_a}, {1, 1, lift_a});
        EDGE* bottom_b = edge_of_face(faces[6], {1, 0, 0}, {1, 1, 0});
        EDGE* wall_b = edge_of_face(faces[10], {1, 0, c.lift_b}, {1, 1, c.lift_b});
        for (EDGE* e : {bottom_a, wall_a, bottom_b, wall_b}) {
            ASSERT_NE(e, nullptr);
        }
        for (const double x : {1e-5, c.second_x}) {
            ntq_stitch_options options = pass_options(x);
            ntq_stitch_results results;
            EXPECT_EQ(zm_stitch_single_body(body, x, &results, &options), 1) << x;
            if (x == 1e-5) {
                ASSERT_EQ(partner_of(bottom_a), bottom_b) << "the first pass takes the seam";
            }
        }
        if (c.exchanged) {
            EXPECT_EQ(partner_of(wall_a), bottom_a);
            EXPECT_EQ(partner_of(wall_b), bottom_b);
            ENTITY_LIST edges;
            get_edges(body, edges);
            for (int i = 0; i < edges.count(); ++i) {
                EXPECT_NE(partner_of(static_cast<EDGE*>(edges[i])), nullptr) << "edge " << i;
            }
        } else {
            EXPECT_EQ(partner_of(bottom_a), bottom_b);
            EXPECT_EQ(partner_of(wall_a), nullptr);
            EXPECT_EQ(partner_of(wall_b), nullptr);
        }
        delete_model(body);
    }
}

}  // namespace
