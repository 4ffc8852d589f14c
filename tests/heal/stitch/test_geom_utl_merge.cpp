// Merging two edges at a vertex, the line and circle sameness test, curve
// limits and the curve conversions.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "platform/construct/faces_from_geometry.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "tests/heal/stitch/geom_utl_fixtures.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;
using namespace geom_utl_test;

// The tests build small sheet bodies with the fixtures, pick edges out of them by their end
// points, call one of the geometry functions and then measure what is left. A return of 1 means
// the change was made and 0 that it was refused, and both outcomes are checked against edge
// counts, end positions or curve samples. In the merge calls the first edge is absorbed and the
// second survives, so later checks follow the second. The rollback tests compare saved text from
// before and after, and the suites derived from ComponentStarted run between starting and stopping
// the healing component.
constexpr double pi = 3.14159265358979323846;

// The default tolerance suits points that should agree exactly. Points on a fitted curve need a
// wider one, such as the 1e-3 used for the curve conversions.
bool near(const QOR::position& p, const QOR::position& q, double tol = 1e-9) {
    return (p - q).len() < tol;
}

// An edge shared by two faces counts once: the 2 by 1 grid sheet gives 7, not 8.
int count_edges(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    return edges.count();
}

// A row either owns both curves, in a and other, or borrows one through b and leaves a null. The
// loop tells the two kinds apart by a alone.
TEST(SameLineOrCircle, AnswersSameOnlyForCurvesItCompared) {
    const straight x_axis({0, 0, 0}, {1, 0, 0});
    const intcurve spline(dipping_cubic());
    // An equal curve in a separate object, so that equality of shape can be told apart from
    // identity of the object.
    const intcurve same_spline(spline);
    struct row {
        const char* name;
        std::unique_ptr<curve> a;
        const curve* b;  // null: compare a with a second curve made below
        std::unique_ptr<curve> other;
        int expected;
    };
    auto line = [](QOR::position root, QOR::unit_vector dir) {
        return std::make_unique<straight>(root, dir);
    };
    // The length of the major vector is the radius along it, so {2, 0, 0} with ratio 1.0 is a
    // circle of radius 2, and with ratio 0.5 an ellipse with half axes 2 and 1. The normal is +z
    // throughout.
    auto conic = [](QOR::position centre, QOR::vector major, double ratio) {
        return std::make_unique<ellipse>(centre, QOR::unit_vector(0, 0, 1), major, ratio);
    };
    // sqrt(0.5) is about 0.7071, which makes {off_unit, off_unit, 0} a direction of length 1 at 45
    // degrees to the x axis.
    const double off_unit = std::sqrt(0.5);
    // A plain array, because the unique_ptr members make a row movable but not copyable, and a
    // vector filled from a braced list would have to copy its rows.
    row rows[] = {
        {"collinear lines with other roots", line({2, 0, 0}, {1, 0, 0}), nullptr,
         line({-3, 0, 0}, {-1, 0, 0}), 1},
        {"parallel lines 1e-3 apart", line({0, 0, 0}, {1, 0, 0}), nullptr,
         line({0, 1e-3, 0}, {1, 0, 0}), 0},
        {"crossing lines", line({0, 0, 0}, {1, 0, 0}), nullptr,
         line({0, 0, 0}, {off_unit, off_unit, 0}), 0},
        {"circles with other start directions", conic({0, 0, 0}, {2, 0, 0}, 1.0), nullptr,
         conic({0, 0, 0}, {0, -2, 0}, 1.0), 1},
        {"circles of other radii", conic({0, 0, 0}, {2, 0, 0}, 1.0), nullptr,
         conic({0, 0, 0}, {2.001, 0, 0}, 1.0), 0},
        {"circles about other centres", conic({0, 0, 0}, {2, 0, 0}, 1.0), nullptr,
         conic({0, 1e-4, 0}, {2, 0, 0}, 1.0), 0},
        {"equal ellipses", conic({0, 0, 0}, {2, 0, 0}, 0.5), nullptr,
         conic({0, 0, 0}, {2, 0, 0}, 0.5), 1},
        {"ellipses with axes 90 degrees apart", conic({0, 0, 0}, {2, 0, 0}, 0.5), nullptr,
         conic({0, 0, 0}, {0, 2, 0}, 0.5), 0},
        {"a line and a circle", line({0, 0, 0}, {1, 0, 0}), nullptr,
         conic({0, 0, 0}, {2, 0, 0}, 1.0), 0},
        {"two equal intcurves are not compared", nullptr, &spline, nullptr, 0},
    };
    for (row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.a != nullptr) {
            EXPECT_EQ(zm_same_line_or_circle(*r.a, *r.other), r.expected);
            // The arguments are swapped to show that the answer does not depend on their order.
            EXPECT_EQ(zm_same_line_or_circle(*r.other, *r.a), r.expected);
        } else {
            EXPECT_EQ(zm_same_line_or_circle(*r.b, same_spline), r.expected);
        }
    }
    // The same intcurve that scored 0 against its equal copy scores 1 against itself, so identity
    // of the object is enough even for a curve type that is not compared.
    EXPECT_EQ(zm_same_line_or_circle(spline, spline), 1) << "one object is itself";
    EXPECT_EQ(zm_same_line_or_circle(x_axis, x_axis), 1);
}

// Each row names the edge to absorb (e), the edge to keep (e2) and their vertex. The edge count
// shows whether the merge took place, and validity is checked after refusals as well.
TEST(MergeEdgesAtVertex, MergesWhatContinuesAndRefusesTheRest) {
    struct row {
        const char* name;
        BODY* body;
        EDGE* e;
        EDGE* e2;
        VERTEX* v;
        int expected;
        int edges_after;
    };
    // The corner at (0.5, 0, 0) lies on the straight line from (0, 0, 0) to (1, 0, 0), so the
    // five-sided sheet can lose it and keep its shape with 4 edges.
    BODY* pentagon = polygon_sheet({{0, 1, 0}, {0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    EDGE* p_right = edge_between(pentagon, {0.5, 0, 0}, {1, 0, 0});
    EDGE* p_left = edge_between(pentagon, {0, 0, 0}, {0.5, 0, 0});
    // Vertices at the angles 0 and pi cut the rim into two half circles, the second of which
    // follows the first in the loop.
    BODY* disc = disc_sheet({0.0, pi});
    COEDGE* upper_coedge = disc->lump()->shell()->face()->loop()->start();
    EDGE* upper = upper_coedge->edge();
    EDGE* lower = upper_coedge->next()->edge();
    BODY* square = polygon_sheet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EDGE* s_bottom = edge_between(square, {0, 0, 0}, {1, 0, 0});
    EDGE* s_right = edge_between(square, {1, 0, 0}, {1, 1, 0});
    // At (1, 0, 0) the edge between the two grid cells also ends, so the two collinear bottom
    // edges are not alone at that vertex.
    BODY* grid = make_grid_sheet(2, 1, true);
    EDGE* g_left = edge_between(grid, {0, 0, 0}, {1, 0, 0});
    EDGE* g_right = edge_between(grid, {1, 0, 0}, {2, 0, 0});
    // One vertex on the rim leaves a single closed edge, which the table passes as both the
    // absorbed and the kept edge.
    BODY* loop = disc_sheet({0.0});
    EDGE* whole = loop->lump()->shell()->face()->loop()->start()->edge();
    // Two rows use the same square. This works because both are refusals and leave its 4 edges for
    // the next row.
    row rows[] = {
        {"collinear lines", pentagon, p_right, p_left, p_left->end(), 1, 4},
        {"two arcs of one circle close the circle", disc, upper, lower, upper->end(), 1, 1},
        {"a corner", square, s_right, s_bottom, s_bottom->end(), 0, 4},
        {"a third edge at the vertex", grid, g_right, g_left, g_left->end(), 0, 7},
        {"no vertex", square, s_right, s_bottom, nullptr, 0, 4},
        {"a closed kept edge", loop, whole, whole, whole->start(), 0, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zm_merge_edges_at_vertex(r.e, r.e2, r.v, 0), r.expected);
        EXPECT_EQ(count_edges(r.body), r.edges_after);
        expect_valid(r.body, r.name);
    }
    // The kept edges are looked at only after the loop, so the bodies must live until then. p_left
    // began as the half from 0 to 0.5 and now reaches the far end of the absorbed one.
    EXPECT_TRUE(near(p_left->end_pos(), {1, 0, 0}));
    EXPECT_TRUE(lower->closed());
    EXPECT_NEAR(lower->length(), 2 * pi, 1e-9) << "the kept arc runs round the whole circle";
    for (BODY* b : {pentagon, disc, square, grid, loop}) {
        delete_model(b);
    }
}

// The intcurve join and the two-edge join read the component's options and
// its thread context.
class ComponentStarted : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test works on a component that
    // did not start.
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};
// The suites have names of their own because Google Test does not let one suite mix TEST and
// TEST_F, and MergeEdgesAtVertex already uses TEST.
class MergeIntcurveEdges : public ComponentStarted {};
class OptimizeTwoEdgeVertex : public ComponentStarted {};

// The three cuts cover a plain join, a forced absorption that is accepted and a forced one that is
// refused. Accepted results are compared with the uncut curve, point by point.
TEST_F(MergeIntcurveEdges, TwoIntcurveEdgesBecomeOneOnTheJoinedCurve) {
    struct row {
        const char* name;
        double cut;
        int force;
        int expected;
    };
    // The type is spelled out in each element because a range-for over a braced list cannot deduce
    // it from nested braces.
    for (const row& r : {
             row{"halves joined through a bridge", 0.5, 0, 1},
             row{"a short end absorbed by force", 0.999, 1, 1},
             // The long spline, stretched over a piece 1/180 of its length,
             // strays 0.003 from where it was: beyond the fit test.
             row{"an absorption that moves the long curve too far", 0.995, 1, 0},
         }) {
        SCOPED_TRACE(r.name);
        intcurve_sheet sheet = sheet_with_two_intcurve_edges(r.cut);
        // The uncut curve serves as the reference for the shape of the joined one.
        const bs3_curve_owner whole(dipping_cubic());
        // Both coedges get a pcurve before the merge, so that the later check on the kept coedge
        // shows one was made for the joined edge.
        for (EDGE* piece : {sheet.left, sheet.right}) {
            ASSERT_EQ(zm_add_pcurve_to_coedge(piece->coedge()), 1) << "an intcurve edge";
        }
        // Taken before the call, so that a refusal can be shown to leave the very same CURVE
        // object on the kept edge.
        const CURVE* before = sheet.left->geometry();
        ASSERT_EQ(zm_merge_edges_at_vertex(sheet.right, sheet.left, sheet.cut, r.force),
                  r.expected);
        // A refusal keeps all 5 edges of the sheet. The remaining checks describe a joined edge,
        // so the row ends here.
        if (r.expected == 0) {
            EXPECT_EQ(count_edges(sheet.body), 5);
            EXPECT_EQ(sheet.left->geometry(), before) << "the refused curve was not installed";
            expect_valid(sheet.body, r.name);
            delete_model(sheet.body);
            continue;
        }
        EXPECT_EQ(count_edges(sheet.body), 4);
        EXPECT_TRUE(near(sheet.left->start_pos(), {0, 0, 0}));
        EXPECT_TRUE(near(sheet.left->end_pos(), {1, 0, 0}));
        ASSERT_TRUE(is_INTCURVE(sheet.left->geometry()));
        ASSERT_NE(sheet.left->coedge()->geometry(), nullptr) << "the pcurve was made again";

        // Fetched after the merge, because the kept edge may carry a different CURVE from the one
        // it had before.
        const curve& joined = sheet.left->geometry()->equation();
        const QOR::interval range = sheet.left->param_range();
        // Eleven samples, with both ends included: i = 0 gives the start of the range, i = 5 its
        // middle and i = 10 its end.
        for (int i = 0; i <= 10; ++i) {
            const QOR::position p = joined.eval_position(range.interpolate(i / 10.0));
            // Inverting the sample and evaluating again gives its foot on the uncut curve. The
            // distance to that foot compares shapes only, so the joined curve is free to run at
            // another parametrisation.
            const QOR::position foot =
                bs3_curve_position(bs3_curve_invert(p, 0.0, whole.get()), whole.get());
            EXPECT_LT((p - foot).len(), 1e-3) << "sample " << i;
        }
        expect_valid(sheet.body, r.name);
        delete_model(sheet.body);
    }
}

TEST_F(MergeIntcurveEdges, RollBackRestoresTheModel) {
    intcurve_sheet sheet = sheet_with_two_intcurve_edges(0.5);
    for (EDGE* piece : {sheet.left, sheet.right}) {
        ASSERT_EQ(zm_add_pcurve_to_coedge(piece->coedge()), 1);
    }
    // The text is taken after the pcurves were added, so the roll back has to bring them back too.
    const std::string before = save_of(sheet.body);
    {
        // The frame is opened after the setup, so only the merge falls inside it and gets undone.
        api_bb_save frame;
        ASSERT_EQ(zm_merge_edges_at_vertex(sheet.right, sheet.left, sheet.cut, 0), 1);
        frame.roll_back();
    }
    EXPECT_EQ(save_of(sheet.body), before);
    expect_valid(sheet.body, "rolled back");
    delete_model(sheet.body);
}

// A merged edge whose face cannot have a pcurve on it again is no merge:
// the two edges and their pcurves stay (only the trim of their curves to
// them, which comes before the tests, is kept). The face's surface
// without an equation stands for a joined curve no pcurve can follow.
TEST_F(MergeIntcurveEdges, AMergeWhosePcurveCannotBeMadeAgainIsUndone) {
    // The order of the setup matters: the pcurves are fitted while the face still has its plane,
    // and only then does the face get a surface without an equation.
    intcurve_sheet sheet = sheet_with_two_intcurve_edges(0.5);
    for (EDGE* piece : {sheet.left, sheet.right}) {
        ASSERT_EQ(zm_add_pcurve_to_coedge(piece->coedge()), 1);
    }
    FACE* face = sheet.body->lump()->shell()->face();
    face->set_geometry(new SURFACE, 1);
    EXPECT_EQ(zm_merge_edges_at_vertex(sheet.right, sheet.left, sheet.cut, 0), 0);
    EXPECT_EQ(count_edges(sheet.body), 5);
    // Both edges must meet at the cut vertex again. The edge count alone would not show that their
    // ends were put back.
    EXPECT_EQ(sheet.left->end(), sheet.cut);
    EXPECT_EQ(sheet.right->start(), sheet.cut);
    // If a coedge had kept a pcurve for the joined edge, its range would be longer than the range
    // of the coedge, which covers one part only.
    for (EDGE* piece : {sheet.left, sheet.right}) {
        ASSERT_NE(piece->coedge()->geometry(), nullptr);
        EXPECT_NEAR(piece->coedge()->geometry()->equation().param_range().length(),
                    piece->coedge()->param_range().length(), 1e-9)
            << "each keeps the pcurve of its own part";
    }
    delete_model(sheet.body);
}

// The stitch's own round trip on a spline face: an edge split at a vertex
// and merged back keeps pcurves that lie on its face throughout.
TEST_F(MergeIntcurveEdges, ASplineFaceEdgeSplitAndMergedBackKeepsFittingPcurves) {
    FACE* face = make_face_spline(spline(make_bicubic_patch(0.3)));
    ASSERT_NE(face, nullptr);
    face->set_sides(DOUBLE_SIDED);
    BODY* body = body_of_shell(new SHELL(face));
    COEDGE* first = face->loop()->start();
    EDGE* e = first->edge();
    ASSERT_TRUE(is_INTCURVE(e->geometry()));
    // The face is made with a pcurve on this coedge already, so the test adds none itself.
    ASSERT_NE(first->geometry(), nullptr);
    expect_valid(body, "made");
    // Range and length are read before the split, since afterwards e covers only its first part.
    const QOR::interval range = e->param_range();
    const double length = e->length();
    // The point lies at 0.4 of the range, so the two parts differ in length and a mix-up of their
    // pcurve ranges would show.
    const QOR::position mid = edge_param_pos(e, range.interpolate(0.4));
    auto* v = new VERTEX(new APOINT(mid));
    EDGE* piece = nullptr;
    ASSERT_EQ(zm_split_edge_at_vertex(e, v, piece), 1);
    for (EDGE* half : {e, piece}) {
        const PCURVE* pc = half->coedge()->geometry();
        ASSERT_NE(pc, nullptr);
        EXPECT_NEAR(pc->equation().param_range().length(), half->coedge()->param_range().length(),
                    1e-9);
    }
    expect_valid(body, "split");
    // The piece is absorbed and e is kept, which brings the face back to its 4 sides.
    ASSERT_EQ(zm_merge_edges_at_vertex(piece, e, v, 0), 1);
    EXPECT_EQ(count_edges(body), 4);
    ASSERT_NE(e->coedge()->geometry(), nullptr);
    // The length is compared to 1e-4, looser than the 1e-9 used for lines and circles in these
    // tests.
    EXPECT_NEAR(e->length(), length, 1e-4) << "the joined curve runs over the whole side";
    expect_valid(body, "merged back");
    delete_model(body);
}

// The plane case is refused with 0 and no pcurve. The intcurve edges must give pcurves that follow
// the edge at the same parameter, not merely pass through the same points.
TEST(AddPcurveToCoedge, FitsWhereTheKernelWantsOneOnly) {
    BODY* square = polygon_sheet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    COEDGE* on_plane = edge_between(square, {0, 0, 0}, {1, 0, 0})->coedge();
    EXPECT_EQ(zm_add_pcurve_to_coedge(on_plane), 0) << "a line on a plane needs none";
    EXPECT_EQ(on_plane->geometry(), nullptr);
    EXPECT_EQ(zm_add_pcurve_to_coedge(nullptr), 0);

    intcurve_sheet sheet = sheet_with_two_intcurve_edges(0.5);
    // The left edge on the reversed curve, against it: the coedge's
    // parameter is the curve's negated.
    const intcurve backwards = -static_cast<const intcurve&>(sheet.left->geometry()->equation());
    // Curve and sense change together: walking the negated curve backwards visits the same points
    // in the same direction. With only one of the two changed, the edge would run the wrong way.
    sheet.left->set_geometry(new INTCURVE(backwards), 1, 1);
    sheet.left->set_sense(REVERSED);
    for (EDGE* e : {sheet.left, sheet.right}) {
        COEDGE* c = e->coedge();
        ASSERT_EQ(zm_add_pcurve_to_coedge(c), 1);
        ASSERT_NE(c->geometry(), nullptr);
        const QOR::interval range = c->param_range();
        for (int i = 0; i <= 4; ++i) {
            const double t = range.interpolate(i / 4.0);
            // A reversed coedge runs over the negated parameters of its edge, so its t of -0.3 is
            // 0.3 on the edge. Without the sign change the comparison would evaluate the edge
            // outside its range.
            const double on_edge = c->sense() == REVERSED ? -t : t;
            EXPECT_LT((c->geometry()->equation().eval_3d(t) - edge_param_pos(e, on_edge)).len(),
                      1e-3);
        }
        // The second call meets the pcurve made by the first and still reports success, so callers
        // may repeat it.
        EXPECT_EQ(zm_add_pcurve_to_coedge(c), 1) << "a pcurve already there stays";
    }
    delete_model(square);
    delete_model(sheet.body);
}

TEST_F(OptimizeTwoEdgeVertex, TheSecondEdgeSurvivesWhicheverTheVertexListsFirst) {
    for (bool e_listed_first : {true, false}) {
        SCOPED_TRACE(e_listed_first ? "e listed first" : "e2 listed first");
        BODY* pentagon = polygon_sheet({{0, 1, 0}, {0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}});
        EDGE* left = edge_between(pentagon, {0, 0, 0}, {0.5, 0, 0});
        EDGE* right = edge_between(pentagon, {0.5, 0, 0}, {1, 0, 0});
        VERTEX* v = left->end();
        // set_edge followed by add_edge fixes the order in which the vertex lists its edges: left,
        // then right. Swapping the roles of e and e2 below then covers both orders.
        v->set_edge(left);
        v->add_edge(right);
        EDGE* e = e_listed_first ? left : right;
        EDGE* e2 = e_listed_first ? right : left;
        EXPECT_EQ(zm_optimize_two_edge_vertex(v, e, e2), 1);
        // e2 must be the survivor in both passes, with 4 of the 5 edges left.
        expect_joined(pentagon, 4, e2, e);
        expect_valid(pentagon, "joined");
        delete_model(pentagon);
    }
    BODY* square = polygon_sheet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EDGE* bottom = edge_between(square, {0, 0, 0}, {1, 0, 0});
    EDGE* side = edge_between(square, {1, 0, 0}, {1, 1, 0});
    EXPECT_EQ(zm_optimize_two_edge_vertex(bottom->end(), side, bottom), 0) << "a corner";
    EXPECT_EQ(count_edges(square), 4);
    delete_model(square);
}

// The same check as for the intcurve edges, here on two lines and without the component started.
TEST(MergeEdgesAtVertex, RollBackRestoresTheModel) {
    BODY* pentagon = polygon_sheet({{0, 1, 0}, {0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    EDGE* e = edge_between(pentagon, {0.5, 0, 0}, {1, 0, 0});
    EDGE* e2 = edge_between(pentagon, {0, 0, 0}, {0.5, 0, 0});
    const std::string before = save_of(pentagon);
    {
        api_bb_save frame;
        ASSERT_EQ(zm_merge_edges_at_vertex(e, e2, e2->end(), 0), 1);
        frame.roll_back();
    }
    EXPECT_EQ(save_of(pentagon), before);
    delete_model(pentagon);
}

// Three cases: a curve used by two edges, a curve used by one edge only, and the circle of a
// closed edge.
TEST(LimitEdgeCurveToEdge, LimitsOwnCurvesAndLeavesSharedAndClosedOnes) {
    BODY* square = polygon_sheet({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    EDGE* bottom = edge_between(square, {0, 0, 0}, {2, 0, 0});
    EDGE* top = edge_between(square, {2, 1, 0}, {0, 1, 0});
    // The line starts at the origin with a unit direction, so its parameter is the distance along
    // x and the bottom edge covers 0 to 2.
    CURVE* shared = new STRAIGHT({0, 0, 0}, {1, 0, 0});
    bottom->set_geometry(shared, 1, 1);
    // A second edge on the same CURVE makes it shared. Limiting it in place would have cut the
    // curve of this edge as well.
    auto* elsewhere = new EDGE(nullptr, nullptr, shared);
    zm_limit_edge_curve_to_edge(bottom);
    // The reference is taken after the call, which gives the bottom edge another CURVE.
    const curve& limited = bottom->geometry()->equation();
    ASSERT_TRUE(limited.subsetted());
    EXPECT_NEAR(limited.param_range().low(), 0.0, 1e-9);
    EXPECT_NEAR(limited.param_range().high(), 2.0, 1e-9);
    EXPECT_NE(bottom->geometry(), shared) << "a shared curve is copied first";
    EXPECT_FALSE(shared->equation().subsetted());
    zm_limit_edge_curve_to_edge(top);
    EXPECT_TRUE(top->geometry()->equation().subsetted());
    expect_valid(square, "limited");

    BODY* disc = disc_sheet({0.0});
    EDGE* circle = disc->lump()->shell()->face()->loop()->start()->edge();
    zm_limit_edge_curve_to_edge(circle);
    EXPECT_FALSE(circle->geometry()->equation().subsetted()) << "a closed periodic edge";
    delete_model(elsewhere);
    delete_model(square);
    delete_model(disc);
}

// The first function hands back a separate INTCURVE and the second changes the edge itself. Both
// are tried on a line and on a full circle.
TEST(CurveConversions, EdgeCurvesBecomeIntcurvesOnTheSamePoints) {
    BODY* square = polygon_sheet({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    EDGE* bottom = edge_between(square, {0, 0, 0}, {2, 0, 0});
    BODY* disc = disc_sheet({0.0});
    EDGE* circle = disc->lump()->shell()->face()->loop()->start()->edge();
    for (EDGE* e : {bottom, circle}) {
        INTCURVE* made = nullptr;
        zm_edge_curve_as_intcurve(e, made);
        ASSERT_NE(made, nullptr);
        const curve& original = e->geometry()->equation();
        const QOR::interval range = e->curve_param_range();
        for (int i = 0; i <= 8; ++i) {
            const QOR::position p = original.eval_position(range.interpolate(i / 8.0));
            // The nearest point on the new curve is used, so only the shape has to agree, not the
            // parameter. The tolerance of 1e-3 leaves room for the fit to the circle.
            EXPECT_TRUE(near(made->equation().point_perp(p), p, 1e-3)) << i;
        }
        delete_model(made);
        zm_make_edge_curve_intcurve(e);
        EXPECT_TRUE(is_INTCURVE(e->geometry()));
        EXPECT_TRUE(near(e->start_pos(), e->geometry()->equation().point_perp(e->start_pos())));
    }
    INTCURVE* unchanged = nullptr;
    // An edge without a curve has nothing to convert, and the output pointer stays null.
    auto* bare = new EDGE(nullptr, nullptr, nullptr);
    zm_edge_curve_as_intcurve(bare, unchanged);
    EXPECT_EQ(unchanged, nullptr);

    const plane ground({0, 0, 0}, {0, 0, 1});
    intcurve on_surface(dipping_cubic(), 1e-6, &ground, &ground);
    // Negating turns the parameter t into -t, which is why both curves are evaluated at -0.25
    // below.
    on_surface.negate();
    bottom->set_geometry(new INTCURVE(on_surface), 1, 1);
    zm_make_plain_intcurve(bottom);
    const auto& plain = static_cast<const intcurve&>(bottom->geometry()->equation());
    EXPECT_EQ(plain.surf1(), nullptr);
    EXPECT_TRUE(plain.reversed());
    // Dropping the surfaces must not drop the reversal: the plain curve has to give the same point
    // at the same negative parameter.
    EXPECT_TRUE(near(plain.eval_position(-0.25), on_surface.eval_position(-0.25)));
    delete_model(bare);
    delete_model(square);
    delete_model(disc);
}

TEST(SplitEdgeAtMid, ANearlyClosedEdgeSplitsAtItsMiddle) {
    BODY* disc = disc_sheet({0.0});
    EDGE* circle = disc->lump()->shell()->face()->loop()->start()->edge();
    EDGE* piece = nullptr;
    ASSERT_EQ(zm_split_edge_at_mid(circle, piece, 0.01), 1);
    ASSERT_NE(piece, nullptr);
    // The circle has radius 1 and its vertex at (1, 0, 0), so the middle of its range, half a turn
    // on, is (-1, 0, 0).
    EXPECT_TRUE(near(circle->end_pos(), {-1, 0, 0}));
    EXPECT_TRUE(near(piece->start_pos(), {-1, 0, 0}));
    EXPECT_TRUE(near(piece->end_pos(), {1, 0, 0}));
    // The new vertex carries a mark that it came from splitting a closed edge.
    ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* a = find_vertex_geombuild_attrib(circle->end());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->get_from_closed_edge_split(), 1);
    expect_valid(disc, "split circle");

    BODY* square = polygon_sheet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EDGE* side = edge_between(square, {0, 0, 0}, {1, 0, 0});
    // The ends of this side are 1 apart, far more than the 0.01 passed in.
    EXPECT_EQ(zm_split_edge_at_mid(side, piece, 0.01), 0) << "an open edge";
    // piece still held the half circle from the first call, so a null here shows that a refusal
    // clears it.
    EXPECT_EQ(piece, nullptr);
    EXPECT_EQ(count_edges(square), 4);
    delete_model(disc);
    delete_model(square);
}

TEST(MergePcurves, TwoPlaneLinesJoinAtTheirCommonPoint) {
    const plane ground({0, 0, 0}, {0, 0, 1});
    auto line = [&](QOR::par_pos a, QOR::par_pos b) {
        return pcurve(bs2_curve_make_line(a, b, 1e-9), 1e-6, ground);
    };
    const pcurve first = line({0, 0}, {0.5, 0});
    const pcurve second = line({0.5, 0}, {1, 0});
    // The three modes must give the same result for two lines that already meet exactly.
    for (int mode : {0, 1, -1}) {
        SCOPED_TRACE(mode);
        QOR::position q(0.5, 0, 0);
        std::unique_ptr<pcurve> joined;
        ASSERT_EQ(zm_merge_pcurves(first, second, q, mode, joined), 1);
        ASSERT_NE(joined, nullptr);
        const QOR::interval r = joined->param_range();
        EXPECT_LT((joined->eval_position(r.low()) - QOR::par_pos(0, 0)).len(), 1e-6);
        EXPECT_LT((joined->eval_position(r.high()) - QOR::par_pos(1, 0)).len(), 1e-6);
        // Both inputs have a fit tolerance of 1e-6 and the joined pcurve keeps it. Adding the two
        // would give 2e-6 and fail here.
        EXPECT_NEAR(joined->fitol(), 1e-6, 1e-12);
    }
    // Neither pcurve comes near (5, 5, 0), so there is no common point to join at and the output
    // stays null.
    QOR::position far_away(5, 5, 0);
    std::unique_ptr<pcurve> none;
    EXPECT_EQ(zm_merge_pcurves(first, second, far_away, 0, none), 0);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
