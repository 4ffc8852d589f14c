// The stages of the body stitch that need no topology change: the free
// edges and vertices in a box, the pair tolerance, the choice among
// candidate edges and the pairing of free edges between matched vertices.

#include <gtest/gtest.h>

#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "heal/veviruza/util/box.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

// The vertex of the edge at the point.
VERTEX* vertex_at(EDGE* edge, const QOR::position& p) {
    return (edge->start_pos() - p).len() < 1e-9 ? edge->start() : edge->end();
}

FACE* face_of(EDGE* edge) {
    return edge->coedge()->loop()->face();
}

TEST(StitchBodyPairing, FreeEdgesOfAFaceInTheOtherFacesBox) {
    const double x = 1e-3;
    BODY* body = make_two_squares_with_geometry(1e-4);
    const coincident_pair pair = coincident_edges(body, 1e-4);
    boxCache cache(x);
    const QOR::box second_box = cache.get_entity_box(face_of(pair.second), x);
    ENTITY_LIST first_edges;
    get_edges(face_of(pair.first), first_edges);

    ENTITY_LIST edges;
    ENTITY_LIST vertices;
    zm_collect_free_edges_of_list_in_box(first_edges, second_box, cache, edges, vertices, x);
    // The edge along x = 1 and the two edges ending on it; only the
    // vertices at x = 1 lie in the box.
    EXPECT_EQ(edges.count(), 3);
    EXPECT_TRUE(edges.contains(pair.first));
    ASSERT_EQ(vertices.count(), 2);
    EXPECT_TRUE(vertices.contains(pair.first->start()));
    EXPECT_TRUE(vertices.contains(pair.first->end()));

    ENTITY_LIST body_vertices;
    ENTITY_LIST body_edges;
    zm_collect_free_edges_in_box(body, cache, second_box, body_vertices, body_edges, x);
    EXPECT_EQ(body_edges.count(), 7) << "three of the first square, four of the second";
    EXPECT_EQ(body_vertices.count(), 6);

    // A recorded partner counts as shared: neither edge is free any more.
    record_pair(pair.first, pair.second);
    ENTITY_LIST after;
    ENTITY_LIST after_vertices;
    zm_collect_free_edges_of_list_in_box(first_edges, second_box, cache, after, after_vertices, x);
    EXPECT_EQ(after.count(), 2);
    EXPECT_FALSE(after.contains(pair.first));
    delete_model(body);
}

struct tolerance_case {
    const char* what;
    bool attributes;
    int use_box_tol;
    double current;
    int version;
    double expected;
};

TEST(StitchBodyPairing, PairToleranceFromBoxToleranceLengthAndPassTolerance) {
    // A unit square's box tolerance is a twentieth of its diagonal; a third
    // of the unit length is larger.
    const double box_tol = std::sqrt(2.0) / 20.0;
    const tolerance_case cases[] = {
        {"the box tolerance, below the pass tolerance", true, 1, 0.1, bv::latest, box_tol},
        {"capped by the pass tolerance", true, 1, 0.01, bv::latest, 0.01},
        {"no attributes: the pass tolerance", false, 1, 0.1, bv::latest, 0.1},
        // The squares lie side by side in one shell, their normals parallel:
        // with the normal check the box tolerance does not apply.
        {"normals not opposed: a third of the length", true, 0, 0.5, bv::latest, 1.0 / 3.0},
        {"normals not opposed, older form: the pass tolerance", true, 0, 0.5, bv::v2210000, 0.5},
    };
    for (const tolerance_case& c : cases) {
        const scoped_behaviour_version version(c.version);
        BODY* body = make_two_squares_with_geometry(1e-4);
        const coincident_pair pair = coincident_edges(body, 1e-4);
        if (c.attributes) {
            stitch_attrib(pair.first);
            stitch_attrib(pair.second);
        }
        ntq_stitch_options options;
        options.current_tol = c.current;
        options.use_box_tol = c.use_box_tol;
        const double t = zm_pair_stitch_tolerance(pair.first, pair.second, pair.first->start(),
                                                  pair.second->end(), &options);
        EXPECT_NEAR(t, c.expected, 1e-6) << c.what;
        delete_model(body);
    }
}

TEST(StitchBodyPairing, TheCandidateNearestTheMidPointIsChosen) {
    BODY* body = make_two_squares_with_geometry(1e-4);
    const coincident_pair pair = coincident_edges(body, 1e-4);
    EDGE* far = edge_between(body, {2 + 1e-4, 0, 0}, {2 + 1e-4, 1, 0});
    ENTITY_LIST candidates;
    candidates.add(far);
    candidates.add(pair.second);
    ENTITY_LIST EA;
    ENTITY_LIST EB;
    EXPECT_EQ(zm_closest_free_edge_by_midpoint(pair.first, candidates, EA, EB), 1);
    EB.add(pair.second);
    EXPECT_EQ(zm_closest_free_edge_by_midpoint(pair.first, candidates, EA, EB), 0)
        << "a candidate already paired is passed over";
    delete_model(body);
}

struct pairing_case {
    const char* what;
    double gap;
    double tol;
    bool paired;
};

TEST(StitchBodyPairing, FreeEdgesBetweenMatchedVerticesPairWithinTheTolerance) {
    const pairing_case cases[] = {
        {"coincident", 0.0, 1e-3, true},
        {"gap below the tolerance", 1e-4, 1e-3, true},
        {"gap above the tolerance", 1e-2, 1e-3, false},
    };
    for (const pairing_case& c : cases) {
        BODY* body = make_two_squares_with_geometry(c.gap);
        const coincident_pair pair = coincident_edges(body, c.gap);
        ntq_stitch_options options;
        options.current_tol = c.tol;
        ENTITY_LIST VA;
        ENTITY_LIST VB;
        VA.add(pair.first->start());
        VB.add(vertex_at(pair.second, {1 + c.gap, 0, 0}));
        VA.add(pair.first->end());
        VB.add(vertex_at(pair.second, {1 + c.gap, 1, 0}));
        ENTITY_LIST EA;
        ENTITY_LIST EB;
        zm_pair_free_edges_of_matched_vertices(VA, VB, EA, EB, &options);
        if (c.paired) {
            ASSERT_EQ(EA.count(), 1) << c.what;
            EXPECT_EQ(EA[0], pair.first) << c.what;
            EXPECT_EQ(EB[0], pair.second) << c.what;
        } else {
            EXPECT_EQ(EA.count(), 0) << c.what;
            EXPECT_EQ(EB.count(), 0) << c.what;
        }
        delete_model(body);
    }
}

// Two unit squares across a gap larger than their box tolerance (a
// twentieth of the diagonal, 0.0707); the second square's edge facing the
// first starts `gap` away and ends `gap + skew` away.
struct far_pair_case {
    const char* what;
    double gap;
    double skew;
    double tolerance;
    bool paired;
};

TEST(StitchBodyPairing, EdgesMatchedFurtherApartThanTheBoxTolerancePairWhenTheyRunAlongEachOther) {
    const far_pair_case cases[] = {
        {"parallel at the gap", 0.1, 0.0, 0.1, true},
        {"one end further off than the gap: the edges do not agree", 0.1, 0.2, 0.1, false},
        {"a gap beyond a third of the length", 0.4, 0.0, 1.0 / 3.0, false},
    };
    for (const far_pair_case& c : cases) {
        SCOPED_TRACE(c.what);
        const double x = 1.0 + c.gap;
        BODY* body = make_two_squares_with_geometry(c.gap, c.skew);
        EDGE* first = edge_between(body, {1, 0, 0}, {1, 1, 0});
        EDGE* second = edge_between(body, {x, 0, 0}, {x + c.skew, 1, 0});
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        stitch_attrib(first);
        stitch_attrib(second);
        ntq_stitch_options options;
        options.current_tol = 0.5;
        ENTITY_LIST VA;
        ENTITY_LIST VB;
        VA.add(first->start());
        VB.add(vertex_at(second, {x, 0, 0}));
        VA.add(first->end());
        VB.add(vertex_at(second, {x + c.skew, 1, 0}));
        EXPECT_NEAR(zm_pair_stitch_tolerance(first, second, static_cast<VERTEX*>(VB[0]),
                                             static_cast<VERTEX*>(VB[1]), &options),
                    c.tolerance, 1e-5);
        ENTITY_LIST EA;
        ENTITY_LIST EB;
        zm_pair_free_edges_of_matched_vertices(VA, VB, EA, EB, &options);
        EXPECT_EQ(EA.count(), c.paired ? 1 : 0);
        delete_model(body);
    }
}

}  // namespace
