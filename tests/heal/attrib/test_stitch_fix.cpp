// The stitch aggregate's fix phase: every recorded pair merged into one
// shared edge, nothing merged while an open chain of free edges is left,
// and a partner recorded on an edge that is shared already let go.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/aggrstch_fix.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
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
    return body_of_shell(
        build_shell(block_corners(1, 1, 1), block_faces, false, SINGLE_SIDED, true));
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

// A long thin face along x < 0 and a small square across a gap at x = gap,
// their edges facing each other along y in [0, 0.1]: the small square's
// box tolerance is a twentieth of its diagonal, 0.00707.
struct survivor_case {
    const char* what;
    double gap;
    bool small_face_keeps_its_edge;
};

TEST_F(StitchFix, TheEdgeOfAFaceSmallerThanTheGapSurvivesTheMerge) {
    const survivor_case cases[] = {
        {"a gap larger than the small face's box tolerance", 0.01, true},
        {"a gap within it: the first edge survives", 0.001, false},
    };
    for (const survivor_case& c : cases) {
        SCOPED_TRACE(c.what);
        const double g = c.gap;
        BODY* body =
            body_of_shell(build_shell({{-10, 0, 0},
                                       {0, 0, 0},
                                       {0, 0.1, 0},
                                       {-10, 0.1, 0},
                                       {g, 0, 0},
                                       {g + 0.1, 0, 0},
                                       {g + 0.1, 0.1, 0},
                                       {g, 0.1, 0}},
                                      {{0, 1, 2, 3}, {4, 5, 6, 7}}, false, DOUBLE_SIDED, true));
        marked(body);
        EDGE* long_side = edge_between(body, {0, 0, 0}, {0, 0.1, 0});
        EDGE* small_side = edge_between(body, {g, 0, 0}, {g, 0.1, 0});
        ASSERT_NE(long_side, nullptr);
        ASSERT_NE(small_side, nullptr);
        stitch_attrib(long_side);
        stitch_attrib(small_side);
        ntq_stitch_options options;
        options.current_tol = 0.05;
        ASSERT_EQ(zm_stitch_two_edges(long_side, small_side, g, &options), 1);
        EXPECT_EQ(count_edges(body), 7);
        const double kept_x = c.small_face_keeps_its_edge ? g : 0.0;
        EXPECT_NE(edge_between(body, {kept_x, 0, 0}, {kept_x, 0.1, 0}), nullptr);
        delete_model(body);
    }
}

// Face A runs left of its short right side, x = 0.006 for y in [0.011,
// 0.031], its other sides leaving the side's ends steeply. Face B, an L of
// unit size, runs right of its short left side, x = 0 for y in [0, 0.02],
// with a short top side level from there to x = 0.02. The two copies of
// the side lie 0.0125 apart, more than half their length. A's copy in B's
// loop would cross B's short top side; B's copy in A's loop crosses none
// of A's sides, so B's copy is kept, although A's edge comes first.
TEST_F(StitchFix, ASideMovedByMuchOfItsLengthKeepsTheCopyThatLeavesBothLoopsSimple) {
    BODY* body =
        body_of_shell(build_shell({{-0.3, -1, 0},
                                   {0.006, 0.011, 0},
                                   {0.006, 0.031, 0},
                                   {-0.3, 1.04, 0},
                                   {0, 0, 0},
                                   {1, 0, 0},
                                   {1, 1, 0},
                                   {0.02, 1, 0},
                                   {0.02, 0.02, 0},
                                   {0, 0.02, 0}},
                                  {{0, 1, 2, 3}, {4, 5, 6, 7, 8, 9}}, false, DOUBLE_SIDED, true));
    marked(body);
    EDGE* a_side = edge_between(body, {0.006, 0.011, 0}, {0.006, 0.031, 0});
    EDGE* b_side = edge_between(body, {0, 0, 0}, {0, 0.02, 0});
    ASSERT_NE(a_side, nullptr);
    ASSERT_NE(b_side, nullptr);
    stitch_attrib(a_side);
    stitch_attrib(b_side);
    ntq_stitch_options options;
    options.current_tol = 0.05;
    const double gap = std::hypot(0.006, 0.011);
    ASSERT_EQ(zm_stitch_two_edges(a_side, b_side, gap, &options), 1);
    EXPECT_EQ(count_edges(body), 9);
    EXPECT_NE(edge_between(body, {0, 0, 0}, {0, 0.02, 0}), nullptr);
    ENTITY_LIST faces;
    get_faces(body, faces);
    ASSERT_EQ(faces.count(), 2);
    for (int i = 0; i < faces.count(); ++i) {
        EXPECT_FALSE(face_loop_crosses_itself(static_cast<FACE*>(faces[i]))) << "face " << i;
    }
    delete_model(body);
}

// -------- repair --------

// Three squares of a sheet around a small triangular hole: the left square's
// edge A runs up x = 1, the right square's edge B runs down from
// (1 + d, 1) to the corner (1, 0) they share, and the top face's edge e of
// length d closes the hole along y = 1.
struct triangle_hole {
    BODY* body;
    EDGE* a;
    EDGE* b;
    EDGE* e;
};

triangle_hole make_triangle_hole(double d) {
    BODY* body = body_of_shell(build_shell({{0, 0, 0},
                                            {1, 0, 0},
                                            {1, 1, 0},
                                            {0, 1, 0},
                                            {2, 0, 0},
                                            {2, 1, 0},
                                            {1 + d, 1, 0},
                                            {2, 2, 0},
                                            {0, 2, 0}},
                                           {{0, 1, 2, 3}, {1, 4, 5, 6}, {5, 7, 8, 3, 2, 6}}, true,
                                           DOUBLE_SIDED, true));
    return {body, edge_between(body, {1, 0, 0}, {1, 1, 0}),
            edge_between(body, {1 + d, 1, 0}, {1, 0, 0}),
            edge_between(body, {1, 1, 0}, {1 + d, 1, 0})};
}

ATTRIB_ZM_AGGR_STITCH* marked_at(BODY* body, double current_tol) {
    ATTRIB_ZM_AGGR_STITCH* a = marked(body);
    a->set_stitch_options()->current_tol = current_tol;
    return a;
}

TEST_F(StitchFix, RepairClosesASmallTriangleOfFreeEdges) {
    const triangle_hole t = make_triangle_hole(1e-4);
    ASSERT_NE(t.a, nullptr);
    ASSERT_NE(t.b, nullptr);
    ASSERT_NE(t.e, nullptr);
    ATTRIB_ZM_AGGR_STITCH* a = marked_at(t.body, 1e-3);
    ASSERT_EQ(count_edges(t.body), 12);
    const std::string before = save_of(t.body);
    {
        api_bb_save frame;
        a->repair();
        EXPECT_TRUE(t.e->is_lost());
        EXPECT_TRUE(t.b->is_lost());
        EXPECT_EQ(t.a->coedge_count(), 2);
        EXPECT_EQ(count_edges(t.body), 10);
        EXPECT_EQ(a->num_valid_unshared_edges(), 7) << "the sheet's outline stays free";
        frame.roll_back();
    }
    EXPECT_EQ(save_of(t.body), before);
    delete_model(t.body);
}

// A lens of a straight edge from (0, 0, 0) to (1, 0, 0) and a flat arc
// above it, `sagitta` high, on one double-sided plane face.
BODY* make_lens(double sagitta) {
    const double radius = (0.25 + sagitta * sagitta) / (2.0 * sagitta);
    const QOR::position centre(0.5, sagitta - radius, 0.0);
    auto* p = new VERTEX(new APOINT(0, 0, 0));
    auto* q = new VERTEX(new APOINT(1, 0, 0));
    auto* chord = new EDGE(p, q, new STRAIGHT({0, 0, 0}, {1, 0, 0}));
    auto* arc = new EDGE(p, q, new ELLIPSE(centre, {0, 0, -1}, QOR::position(0, 0, 0) - centre));
    auto* bottom = new COEDGE(chord, FORWARD, nullptr, nullptr);
    auto* top = new COEDGE(arc, REVERSED, bottom, bottom);
    bottom->set_previous(top);
    bottom->set_next(top);
    auto* face = new FACE(new LOOP(bottom), nullptr, new PLANE({0, 0, 0}, {0, 0, 1}));
    face->set_sides(DOUBLE_SIDED);
    return body_of_shell(new SHELL(face));
}

TEST_F(StitchFix, RepairRemovesAFreeFaceOfTwoMatchingEdges) {
    struct row {
        double sagitta;
        bool removed;
    };
    for (const row r : {row{5e-3, true}, row{0.2, false}}) {
        SCOPED_TRACE(r.sagitta);
        BODY* body = make_lens(r.sagitta);
        FACE* face = body->lump()->shell()->face();
        ATTRIB_ZM_AGGR_STITCH* a = marked_at(body, 0.01);
        ASSERT_EQ(a->num_valid_unshared_edges(), 2);
        {
            api_bb_save frame;
            a->repair();
            EXPECT_EQ(face->is_lost(), r.removed);
            frame.roll_back();
        }
        delete_model(body);
    }
}

TEST_F(StitchFix, TheRepairHelpersQuestions) {
    BODY* body = make_lens(0.2);
    COEDGE* bottom = body->lump()->shell()->face()->loop()->start();
    EXPECT_EQ(zm_coedge_far_from_face(bottom), 0);
    EXPECT_EQ(zm_coedge_pcurve_is_iso(bottom), 0) << "a plane face's coedge has no pcurve";
    EXPECT_EQ(zm_coedge_pcurve_is_iso(nullptr), 0);
    delete_model(body);
}

// A closed block of double-sided faces but for a small triangular hole in
// its top: the top is two triangles whose diagonals A (from (1, 1, 1)) and
// B (to a corner 1e-4 short of (1, 1, 1) along the back) meet at
// (0, 0, 1), and the back face's short edge e closes the hole.
BODY* make_block_with_a_triangle_hole() {
    std::vector<QOR::position> corners = block_corners(1, 1, 1);
    corners.push_back({1 - 1e-4, 1, 1});
    return body_of_shell(build_shell(corners,
                                     {{0, 3, 2, 1},
                                      {0, 1, 5, 4},
                                      {3, 0, 4, 7},
                                      {1, 2, 6, 5},
                                      {2, 3, 7, 8, 6},
                                      {4, 5, 6},
                                      {4, 8, 7}},
                                     true, DOUBLE_SIDED, true));
}

TEST_F(StitchFix, ClosingTheLastFreeLoopMakesTheBodyOneSided) {
    BODY* body = make_block_with_a_triangle_hole();
    ATTRIB_ZM_AGGR_STITCH* a = marked_at(body, 1e-3);
    ASSERT_EQ(a->num_valid_unshared_edges(), 3);
    {
        api_bb_save frame;
        a->repair();
        EXPECT_EQ(a->num_valid_unshared_edges(), 0);
        ENTITY_LIST faces;
        get_faces(body, faces);
        EXPECT_EQ(faces.count(), 7);
        for (int i = 0; i < faces.count(); ++i) {
            EXPECT_EQ(static_cast<FACE*>(faces[i])->sides(), SINGLE_SIDED);
        }
        frame.roll_back();
    }
    delete_model(body);
}

TEST_F(StitchFix, RepairKeepsTheEdgeOfAFacesPole) {
    // A closed block one of whose faces closes at a corner on an edge
    // without curve, as faces read from files close at a pole or an apex.
    BODY* body = make_block_with_geometry();
    LOOP* loop = body->lump()->shell()->face()->loop();
    COEDGE* at = loop->start();
    auto* pole = new EDGE(at->start(), at->start(), nullptr);
    auto* c = new COEDGE(pole, FORWARD, at->previous(), at);
    c->set_loop(loop);
    ATTRIB_ZM_AGGR_STITCH* a = marked_at(body, 1e-3);
    {
        api_bb_save frame;
        a->repair();
        EXPECT_FALSE(pole->is_lost());
        EXPECT_EQ(count_edges(body), 13);
        frame.roll_back();
    }
    delete_model(body);
}

}  // namespace
