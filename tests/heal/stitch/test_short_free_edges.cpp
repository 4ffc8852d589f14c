// Short free edges: collapsed before the schedule when they fold back onto
// a much longer neighbour (unless another body ends there too), joined to a
// neighbour that continues them, and left where they turn a corner.

#include <gtest/gtest.h>

#include <vector>

#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/stitch/short_free_edges.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

class ShortFreeEdges : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

// One planar face in the plane z = 0 on the corners, every edge carrying a
// stitch attribute unless told otherwise.
BODY* face_on(const std::vector<QOR::position>& corners, bool attributes = true) {
    std::vector<int> polygon;
    for (int i = 0; i < static_cast<int>(corners.size()); ++i) {
        polygon.push_back(i);
    }
    BODY* body = body_of_shell(build_shell(corners, {polygon}, false, SINGLE_SIDED, true));
    if (attributes) {
        ENTITY_LIST edges;
        get_edges(body, edges);
        for (int i = 0; i < edges.count(); ++i) {
            stitch_attrib(static_cast<EDGE*>(edges[i]));
        }
    }
    return body;
}

int edge_count(ENTITY* e) {
    ENTITY_LIST edges;
    get_edges(e, edges);
    return edges.count();
}

// A face whose edge from (1, 0) runs back 1e-5 along the x axis before the
// loop turns up to (0, 1): the short edge folds back onto the long one.
constexpr double fold = 1e-5;
const std::vector<QOR::position> folded_corners = {
    {1 - fold, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};

TEST_F(ShortFreeEdges, AShortEdgeFoldingBackOntoItsLongNeighbourIsCollapsed) {
    BODY* body = face_on(folded_corners);
    EDGE* short_edge = edge_between(body, {1, 0, 0}, {1 - fold, 0, 0});
    ASSERT_NE(short_edge, nullptr);
    ntq_stitch_options options;  // tangent tolerance 0: the foot must be exact
    EXPECT_EQ(zm_is_collapsible_short_edge(short_edge, &options), 1);
    EXPECT_EQ(zm_is_collapsible_short_edge(edge_between(body, {0, 0, 0}, {1, 0, 0}), &options), 0)
        << "the long edge is not short";

    ENTITY_LIST bodies;
    bodies.add(body);
    zm_prepare_short_free_edges(bodies, &options);
    EXPECT_EQ(edge_count(body), 3);
    EXPECT_EQ(body->lump()->shell()->first_face()->loop()->coedge_count(), 3);
    delete_model(body);
}

TEST_F(ShortFreeEdges, AShortEdgeIsNotCollapsedWhenAnotherBodyEndsAtBothItsEnds) {
    BODY* body = face_on(folded_corners);
    // A sliver of another body whose corners lie at both ends of the short
    // edge, within ten times the minimum tolerance.
    BODY* other = face_on({{1, 0, 5e-5}, {1 - fold, 0, 5e-5}, {1 - fold, -1, 5e-5}});
    BODY* far = face_on({{1, 0, 5e-4}, {1 - fold, 0, 5e-4}, {1 - fold, -1, 5e-4}});
    EDGE* short_edge = edge_between(body, {1, 0, 0}, {1 - fold, 0, 0});
    ntq_stitch_options options;
    ENTITY_LIST bodies;
    for (BODY* b : {body, other, far}) {
        bodies.add(b);
    }
    EXPECT_EQ(zm_other_body_has_edge_ends(short_edge, body, bodies, &options), 1);
    ENTITY_LIST without_near;
    without_near.add(body);
    without_near.add(far);
    EXPECT_EQ(zm_other_body_has_edge_ends(short_edge, body, without_near, &options), 0);

    zm_prepare_short_free_edges(bodies, &options);
    EXPECT_EQ(edge_count(body), 4);
    for (BODY* b : {body, other, far}) {
        delete_model(b);
    }
}

TEST_F(ShortFreeEdges, PrepareMakesEveryFaceSingleSided) {
    BODY* body = make_two_squares_with_geometry();
    ENTITY_LIST bodies;
    bodies.add(body);
    ntq_stitch_options options;
    zm_prepare_short_free_edges(bodies, &options);
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        EXPECT_EQ(static_cast<FACE*>(faces[i])->sides(), SINGLE_SIDED);
    }
    delete_model(body);
}

// A square with a short edge of 2e-5 just below its top right corner:
// straight on along the right side, or turning a corner.
struct join_case {
    const char* name;
    std::vector<QOR::position> corners;
    bool attributes;
    int joined;
};

TEST_F(ShortFreeEdges, AShortEdgeJoinsTheNeighbourThatContinuesIt) {
    const double s = 2e-5;
    const std::vector<join_case> cases = {
        {"straight on", {{0, 0, 0}, {1, 0, 0}, {1, 1 - s, 0}, {1, 1, 0}, {0, 1, 0}}, true, 1},
        {"without stitch attributes",
         {{0, 0, 0}, {1, 0, 0}, {1, 1 - s, 0}, {1, 1, 0}, {0, 1, 0}},
         false,
         0},
        {"a notch turning back on both sides",
         {{0, 0, 0}, {1, 0, 0}, {1 - s, 0.2 * s, 0}, {1 - s, 1, 0}, {0, 1, 0}},
         true,
         0},
        {"a tiny triangle: no side is short against the others",
         {{0, 0, 0}, {s, 0, 0}, {s, s, 0}},
         true,
         0},
    };
    for (const join_case& c : cases) {
        SCOPED_TRACE(c.name);
        BODY* body = face_on(c.corners, c.attributes);
        const int before = edge_count(body);
        ntq_stitch_results results;
        EXPECT_EQ(zm_join_short_free_edges(body, 1e-4, &results), c.joined);
        EXPECT_EQ(results.short_edges_joined, c.joined);
        EXPECT_EQ(edge_count(body), before - c.joined);
        delete_model(body);
    }
}

TEST_F(ShortFreeEdges, TheSecondPassMergesAShortEdgeIntoTheNeighbourRunningAlongIt) {
    const double s = 2e-5;
    struct row {
        const char* name;
        std::vector<QOR::position> corners;
        int merged;
    };
    const std::vector<row> rows = {
        {"straight on", {{0, 0, 0}, {1, 0, 0}, {1, 1 - s, 0}, {1, 1, 0}, {0, 1, 0}}, 1},
        {"a notch", {{0, 0, 0}, {1, 0, 0}, {1 - s, 0.2 * s, 0}, {1 - s, 1, 0}, {0, 1, 0}}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* body = face_on(r.corners);
        const int before = edge_count(body);
        ntq_stitch_options options;
        options.current_tol = 0.0;  // the box tolerances alone say what is short
        zm_merge_short_free_edges(body, &options);
        EXPECT_EQ(edge_count(body), before - r.merged);
        delete_model(body);
    }
}

// Two unit squares `gap` apart whose facing sides are both split 0.05 below
// their top corners: each short edge there continues its long neighbour,
// and has a copy on the other square, near it, or beyond a third of its
// length but moved as a whole within the squares' box tolerance (0.0707),
// or beyond that.
TEST_F(ShortFreeEdges, AShortEdgeWithACopyOnAnotherFaceIsNotMerged) {
    const struct {
        const char* name;
        double gap;
        int merged;
    } rows[] = {
        {"its copy near", 1e-4, 0},
        {"its copy beyond a third of its length, within the box tolerance", 0.03, 0},
        {"its copy beyond the box tolerance", 0.08, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const double x = 1.0 + r.gap;
        BODY* body = body_of_shell(build_shell({{0, 0, 0},
                                                {1, 0, 0},
                                                {1, 0.95, 0},
                                                {1, 1, 0},
                                                {0, 1, 0},
                                                {x, 0, 0},
                                                {x + 1, 0, 0},
                                                {x + 1, 1, 0},
                                                {x, 1, 0},
                                                {x, 0.95, 0}},
                                               {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}}, false,
                                               SINGLE_SIDED, true));
        ENTITY_LIST edges;
        get_edges(body, edges);
        for (int i = 0; i < edges.count(); ++i) {
            stitch_attrib(static_cast<EDGE*>(edges[i]));
        }
        ntq_stitch_options options;
        options.current_tol = 0.0;
        zm_merge_short_free_edges(body, &options);
        EXPECT_EQ(edge_count(body), edges.count() - r.merged);
        delete_model(body);
    }
}

TEST_F(ShortFreeEdges, ANearVertexIsOneOfTheFaceBeyondTheEdgesAroundTheShortEdge) {
    // A pentagon: from the short edge's start (0, 0) the corner (0.05, 0.2)
    // is 0.206 away; the other corners are ends of the edges around it.
    BODY* body = face_on({{0, 0, 0}, {0.02, 0, 0}, {0.2, 0.1, 0}, {0.05, 0.2, 0}, {-0.1, 0.1, 0}});
    EDGE* x = edge_between(body, {0, 0, 0}, {0.02, 0, 0});
    EXPECT_EQ(zm_short_edge_has_near_vertex(x, 0.3), 1);
    EXPECT_EQ(zm_short_edge_has_near_vertex(x, 0.15), 0);
    delete_model(body);
}

}  // namespace
