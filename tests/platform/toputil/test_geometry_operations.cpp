// The operations that read geometry: tolerant edges and vertices, edge
// convexity, short-edge removal, face areas and sliver detection.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/degenerate_edges.hpp"
#include "platform/toputil/edge_convexity.hpp"
#include "platform/toputil/edge_split.hpp"
#include "platform/toputil/face_operations.hpp"
#include "platform/toputil/not_performed.hpp"
#include "platform/toputil/sliver_faces.hpp"
#include "platform/toputil/split_track_list.hpp"
#include "platform/toputil/tolerant_entities.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/toputil/toputil_fixtures.hpp"

namespace {

using namespace kernel_test;
using toputil_test::count_of;
using toputil_test::rolls_back_exactly;

// The block with its top face's plane lifted by `lift`, so that the top
// face's four edges lie `lift` away from it.
BODY* block_with_lifted_top(double lift) {
    BODY* block = make_block_with_geometry();
    FACE* top = block->lump()->shell()->face()->next();
    // Only the surface is replaced. With a lift of 1e-4 the plane lies at z = 1.0001 while the
    // edges and vertices stay at z = 1, which opens the gap the tolerant tests measure.
    top->set_geometry(new PLANE(QOR::position(0, 0, 1 + lift), QOR::z_axis));
    return block;
}

// Relies on the builder's order, in which the top is the second face of the shell's chain. A
// change to that order would break the tests that use this.
FACE* top_face(BODY* block) {
    return block->lump()->shell()->face()->next();
}

TEST(MakeTolerant, EdgesAndVerticesWithinToleranceBecomeTolerant) {
    BODY* block = block_with_lifted_top(1e-4);
    // The counters start at different nonzero values to show that the call adds to them instead of
    // setting them: 1 + 4 edges and 2 + 4 vertices.
    int edges_made = 1;
    int vertices_made = 2;
    int failures = 0;
    split_track_list tracker;
    ASSERT_TRUE(api_make_tolerant_edges_and_vertices(block, edges_made, vertices_made, 1e-3, 1,
                                                     nullptr, failures, &tracker, 1)
                    .ok());
    EXPECT_EQ(edges_made, 1 + 4);
    EXPECT_EQ(vertices_made, 2 + 4);
    EXPECT_EQ(failures, 0);
    // The tracker collects edges that could not be made tolerant, so with no failures it stays
    // empty.
    EXPECT_EQ(tracker.iteration_count(), 0);
    ENTITY_LIST tedges;
    get_tedges(block, tedges);
    ASSERT_EQ(tedges.iteration_count(), 4);
    for (int i = 0; i < tedges.count(); ++i) {
        // The tolerance stored is the gap actually measured, 1e-4, and not the larger limit of
        // 1e-3 that was passed in.
        EXPECT_NEAR(static_cast<TEDGE*>(tedges[i])->get_tolerance(), 1e-4, 1e-9);
    }
    EXPECT_EQ(count_of(block, get_tvertices), 4);
    // The tolerant edges take the place of plain ones and are still found as edges, so the total
    // remains 12.
    EXPECT_EQ(count_of(block, get_edges), 12);

    // A second call finds nothing more to do.
    ASSERT_TRUE(
        api_make_tolerant_edges_and_vertices(block, edges_made, vertices_made, 1e-3, 1).ok());
    // The counters were not reset, so unchanged values mean that the second call added nothing.
    EXPECT_EQ(edges_made, 5);
    EXPECT_EQ(vertices_made, 6);
    delete_model(block);
}

TEST(MakeTolerant, GapsAboveToleranceAreCountedAndTracked) {
    BODY* block = block_with_lifted_top(1e-4);
    const std::string before = dump_model(block);
    int e = 0;
    int v = 0;
    int failures = 0;
    split_track_list tracker;
    // The limit of 1e-5 is below the gap of 1e-4, so all four edges fail. Such failures are
    // reported through the counter and the tracker, while the outcome is still ok.
    ASSERT_TRUE(
        api_make_tolerant_edges_and_vertices(block, e, v, 1e-5, 1, nullptr, failures, &tracker, 1)
            .ok());
    EXPECT_EQ(e + v, 0);
    EXPECT_EQ(failures, 4);
    EXPECT_EQ(tracker.iteration_count(), 4);
    EXPECT_EQ(dump_model(block), before);
    delete_model(block);
}

TEST(MakeTolerant, OnlyTheListedEdges) {
    BODY* block = block_with_lifted_top(1e-4);
    ENTITY_LIST one;
    // The top has four edges with a gap, but only this one is listed. It becomes tolerant together
    // with its two end vertices, hence 1 and 2 below.
    one.add(top_face(block)->loop()->start()->edge());
    int e = 0;
    int v = 0;
    ASSERT_TRUE(api_make_tolerant_edges_and_vertices(block, e, v, 1e-3, 1, &one).ok());
    EXPECT_EQ(e, 1);
    EXPECT_EQ(v, 2);
    delete_model(block);
}

TEST(EdgeConvexity, SharpTangentAndConcaveEdges) {
    // A block: every edge convex.
    BODY* block = make_block_with_geometry();
    ENTITY_LIST out;
    // `out` receives the edges whose convexity code changed. A new block has no codes yet, so all
    // twelve edges are reported.
    ASSERT_TRUE(api_fix_edge_convexity(block, -1.0, &out, nullptr, 1e-3, 1, 1, 1e-6).ok());
    EXPECT_EQ(out.iteration_count(), 12) << "every code was unknown";
    ENTITY_LIST edges;
    get_edges(block, edges);
    for (int i = 0; i < edges.count(); ++i) {
        EXPECT_EQ(static_cast<EDGE*>(edges[i])->get_convexity(), cvty_convex);
    }
    ENTITY_LIST again;
    // A fresh list is used so that the twelve edges reported by the first call cannot be mistaken
    // for new changes.
    ASSERT_TRUE(api_fix_edge_convexity(block, -1.0, &again, &edges, 1e-3, 1, 1, 1e-6).ok());
    EXPECT_EQ(again.iteration_count(), 0) << "nothing changes the second time";

    // An L-shaped prism: the inner vertical edge is concave.
    const std::vector<QOR::position> corners = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0},
                                                {1, 2, 0}, {0, 2, 0}, {0, 0, 1}, {2, 0, 1},
                                                {2, 1, 1}, {1, 1, 1}, {1, 2, 1}, {0, 2, 1}};
    // Corners 0 to 5 run counter-clockwise at z = 0, and 6 to 11 lie above them in the same order.
    // The base is listed backwards so that its normal points down and out, while the top's points
    // up. Wrong winding would swap convex and concave.
    std::vector<polygon> faces = {{5, 4, 3, 2, 1, 0}, {6, 7, 8, 9, 10, 11}};
    for (int i = 0; i < 6; ++i) {
        // The modulo closes the ring: for i = 5, j is 0 and the side face is {5, 0, 6, 11}.
        const int j = (i + 1) % 6;
        faces.push_back({i, j, j + 6, i + 6});
    }
    BODY* prism = body_of_shell(build_shell(corners, faces, true, SINGLE_SIDED, true));
    ASSERT_TRUE(api_fix_edge_convexity(prism, -1.0, nullptr, nullptr, 1e-3, 1, 1, 1e-6).ok());
    ENTITY_LIST prism_edges;
    get_edges(prism, prism_edges);
    int concave = 0;
    int convex = 0;
    for (int i = 0; i < prism_edges.count(); ++i) {
        const EDGE_cvty c = static_cast<EDGE*>(prism_edges[i])->get_convexity();
        concave += c == cvty_concave ? 1 : 0;
        convex += c == cvty_convex ? 1 : 0;
    }
    // The prism has 6 base, 6 top and 6 vertical edges. Only the vertical one at (1, 1), from
    // corner 3 to corner 9, bends inwards, which leaves 17 convex.
    EXPECT_EQ(concave, 1);
    EXPECT_EQ(convex, 17);

    // Two squares in one plane meet tangentially, with no bend either way.
    const std::vector<QOR::position> flat = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0},
                                             {2, 1, 0}, {1, 1, 0}, {0, 1, 0}};
    // Both squares list corners 1 and 4, in opposite directions, so the edge between them has two
    // coedges. The other six edges have one each.
    BODY* sheet =
        body_of_shell(build_shell(flat, {{0, 1, 4, 5}, {1, 2, 3, 4}}, true, SINGLE_SIDED, true));
    ENTITY_LIST sheet_edges;
    get_edges(sheet, sheet_edges);
    for (int i = 0; i < sheet_edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(sheet_edges[i]);
        if (e->coedge_count() == 2) {
            EXPECT_EQ(compute_edge_convexity(e), cvty_tangent_inflect);
        } else {
            EXPECT_EQ(compute_edge_convexity(e), cvty_unknown) << "a free edge has one face";
        }
    }
    BODY* bare = make_block();
    // This block has the topology but no surfaces or curves, so the answer must be "unknown" and
    // not a guess.
    EXPECT_EQ(compute_edge_convexity(bare->lump()->shell()->face()->loop()->start()->edge()),
              cvty_unknown)
        << "no geometry to classify from";
    delete_model(bare);
    delete_model(sheet);
    delete_model(prism);
    delete_model(block);
}

TEST(RemoveDegenerateEdges, ShortEdgesGoWithOneVertexEach) {
    struct row {
        const char* name;
        double height;
        int removed;
    };
    // The height decides which edges are short. At 1e-8 the four vertical edges are under the 1e-6
    // tolerance; at 1e-3 they are well above it and nothing goes.
    const row rows[] = {{"1e-8 tall", 1e-8, 4}, {"1e-3 tall", 1e-3, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* block = make_block_with_geometry(1, 1, r.height);
        int count = 2;
        ASSERT_TRUE(api_remove_degenerate_edges(block, count, 1e-6, 1e-6).ok());
        // The count is added to the starting 2, giving 6 for the flat block and 2 for the other.
        EXPECT_EQ(count, 2 + r.removed);
        EXPECT_EQ(count_of(block, get_edges), 12 - r.removed);
        // Collapsing an edge merges its two ends into one vertex, so each removed edge costs one
        // vertex: 8 - 4 = 4.
        EXPECT_EQ(count_of(block, get_vertices), 8 - r.removed);
        delete_model(block);
    }
    BODY* block = make_block_with_geometry(1, 1, 1e-8);
    ENTITY_LIST edges;
    get_edges(block, edges);
    int count = 0;
    const std::string before = dump_model(block);
    api_frame(bb_type::trial, [&](outcome& result) {
        // This is the overload that takes a list of edges instead of a body.
        EXPECT_TRUE(api_remove_degenerate_edges(edges, count, -1.0, -1.0).ok());
        result = kernel_api_failure();
    });
    // `count` is a plain variable outside the model, so it keeps its 4 after the frame has undone
    // the removals.
    EXPECT_EQ(count, 4) << "tol -1 is resabs";
    EXPECT_EQ(dump_model(block), before);
    delete_model(block);
}

TEST(VertexEdgeCoincidence, AVertexOnAnEdgeSplitsIt) {
    // A square beside two half-height squares: their shared corner (twice,
    // once per loose face) lies on the middle of the square's right edge.
    const std::vector<QOR::position> corners = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},
                                                {1, 0, 0},   {2, 0, 0},   {2, 0.5, 0}, {1, 0.5, 0},
                                                {1, 0.5, 0}, {2, 0.5, 0}, {2, 1, 0},   {1, 1, 0}};
    // The faces are built without shared edges, so the body starts with 3 x 4 = 12 edges and as
    // many vertices, even where positions coincide.
    BODY* body = body_of_shell(build_shell(corners, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}},
                                           false, DOUBLE_SIDED, true));
    FACE* square = body->lump()->shell()->face();
    const std::string before = dump_model(body);
    int count = 3;
    api_frame(bb_type::trial, [&](outcome& result) {
        EXPECT_TRUE(api_heal_vertex_edge_coincidence(body, 1e-6, 1e-6, count).ok());
        result = kernel_api_failure();
    });
    EXPECT_EQ(dump_model(body), before);

    // The rollback restores the model but not this counter, so it has to be set again before the
    // real run.
    count = 3;
    ASSERT_TRUE(api_heal_vertex_edge_coincidence(body, 1e-6, 1e-6, count).ok());
    // Corners 7 and 8 both lie at (1, 0.5, 0). The first one splits the edge from (1, 0, 0) to (1,
    // 1, 0); the second then meets an end and not the inside of an edge. One split makes 3 + 1.
    EXPECT_EQ(count, 4) << "the second coincident corner lies at the new end";
    EXPECT_EQ(square->loop()->coedge_count(), 5);
    // One split turns 12 edges into 13 and the square's ring of four coedges into five.
    EXPECT_EQ(count_of(body, get_edges), 13);
    COEDGE* c = square->loop()->start();
    // Walks the whole ring to check the links: each coedge must end at the vertex where the next
    // one starts, and next and previous must agree, including around the new coedge.
    for (int i = 0; i < 5; ++i, c = c->next()) {
        EXPECT_EQ(c->end(), c->next()->start());
        EXPECT_EQ(c->next()->previous(), c);
        const QOR::interval r = c->edge()->param_range();
        // On a line with a unit direction, the parameter length equals the distance between the
        // ends. An edge that got a new end vertex but kept its old range would fail here.
        EXPECT_NEAR(QOR::distance(c->edge()->start_pos(), c->edge()->end_pos()), r.length(), 1e-12);
    }
    int again = 0;
    ASSERT_TRUE(api_heal_vertex_edge_coincidence(body, 1e-6, 1e-6, again).ok());
    // Every corner that lay inside an edge is now at an end, so a second run finds nothing to
    // split.
    EXPECT_EQ(again, 0);
    delete_model(body);
}

TEST(VertexEdgeCoincidence, SplittingAnEdgeOfTwoFacesSplitsBothRings) {
    BODY* block = make_block_with_geometry();
    COEDGE* first = top_face(block)->loop()->start();
    EDGE* edge = first->edge();
    // The same edge as used by the neighbouring face. A split that updated only the first ring
    // would leave this face's loop with a gap.
    COEDGE* partner = first->partner_or_null();
    ASSERT_NE(partner, nullptr);
    VERTEX* start = edge->start();
    VERTEX* old_end = edge->end();
    // Read before the split, since the edge's middle moves once it has been shortened.
    const QOR::position middle = edge_mid_pos(edge);
    auto* v = new VERTEX(new APOINT(middle));
    ENTITY_LIST made;
    EDGE* piece = vk_split_edge_at_vertex(edge, v, &made);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(made.count(), 1);
    // The original edge keeps its start and its coedge and now ends at `v`; the new piece runs
    // from `v` to the old end. Code that holds the old edge pointer therefore still has the first
    // half.
    EXPECT_EQ(edge->coedge(), first);
    EXPECT_EQ(edge->start(), start);
    EXPECT_EQ(edge->end(), v);
    EXPECT_EQ(piece->start(), v);
    EXPECT_EQ(piece->end(), old_end);
    // A reversed coedge runs from the edge's end to its start, so the piece, which lies at the
    // end, comes before it in the loop. For a forward coedge it comes after.
    COEDGE* follower = first->sense() == REVERSED ? first->previous() : first->next();
    EXPECT_EQ(follower->edge(), piece);
    EXPECT_EQ(first->loop()->coedge_count(), 5);
    EXPECT_EQ(partner->loop()->coedge_count(), 5);
    // The new piece is used by both faces, just as the original edge was, so each ring grows from
    // four coedges to five.
    EXPECT_EQ(piece->coedge_count(), 2);
    EXPECT_EQ(count_of(block, get_edges), 13);
    // Off the edge, or at its end: nothing happens.
    auto* off = new VERTEX(new APOINT(middle + QOR::vector(0.0, 0.0, 0.5)));
    // The vertex lies half a unit above the middle of the original edge, so it is not on the
    // piece. The null answer means that no split was made.
    EXPECT_EQ(vk_split_edge_at_vertex(piece, off), nullptr);
    EXPECT_EQ(vk_split_edge_at_vertex(piece, old_end), nullptr);
    // The refused vertex never became part of the block, so deleting the block would not delete
    // it.
    delete_model(off);
    delete_model(block);
}

// An arc whose range runs past the end of its circle's period (as one made
// by joining two arcs across the circle's start) splits at a vertex beyond
// the period's end: the circle answers that vertex's parameter in its first
// period.
TEST(VertexEdgeCoincidence, AnArcOverTheCirclesStartSplitsBeyondIt) {
    const double two_pi = 2.0 * M_PI;
    // Makes a vertex on the unit circle at angle `a`, so an angle and its circle parameter agree
    // up to whole periods.
    auto at = [](double a) { return new VERTEX(new APOINT(std::cos(a), std::sin(a), 0.0)); };
    // The range runs from about 5.78 to 6.78, with the period's end at about 6.28 inside it.
    const QOR::interval range(two_pi - 0.5, two_pi + 0.5);
    // The range is given explicitly because the end vertices alone do not tell which period the
    // arc is in.
    auto* arc = new EDGE(at(-0.5), at(0.5), new ELLIPSE(ellipse({0, 0, 0}, QOR::z_axis, {1, 0, 0})),
                         FORWARD, cvty_unknown, &range);
    auto* wire = new WIRE(new COEDGE(arc, FORWARD, nullptr, nullptr));
    auto* body = new BODY;
    // The wire and the body are linked in both directions, so the body can find its edges and the
    // final delete reaches them.
    body->set_wire(wire);
    wire->set_body(body);
    // Past the period's end first, then before it on the part left.
    for (const double angle : {0.25, -0.25}) {
        // The order of the angles matters. The split at 0.25 leaves `arc` running from 2 pi - 0.5
        // to 2 pi + 0.25, which still contains -0.25. The other way round, the stretch holding
        // 0.25 would have gone to the new piece.
        VERTEX* v = at(angle);
        EDGE* piece = vk_split_edge_at_vertex(arc, v);
        ASSERT_NE(piece, nullptr) << "at angle " << angle;
        EXPECT_EQ(arc->end(), v);
        EXPECT_EQ(piece->start(), v);
        // The circle answers 0.25 for the first vertex, which is outside the arc's range, so one
        // period must be added: 2 pi + 0.25. Both pieces have to use the shifted value, or their
        // ranges would no longer meet.
        EXPECT_NEAR(arc->param_range().high(), two_pi + angle, 1e-9);
        EXPECT_NEAR(piece->param_range().low(), two_pi + angle, 1e-9);
    }
    // Each of the two splits adds one edge to the single arc.
    EXPECT_EQ(count_of(body, get_edges), 3);
    delete_model(body);
}

TEST(SliverFaces, AreaAndDetectionOnPlanarFaces) {
    BODY* block = make_block_with_geometry(2, 3, 1);
    double area = 0.0;
    ASSERT_TRUE(calculate_area_topt(block->lump()->shell()->face(), area));
    // The first face spans the 2 by 3 sides of the block, so its area is 6.
    EXPECT_NEAR(area, 6.0, 1e-12);
    BODY* bare = make_block();
    // Without a surface there is nothing to measure, and the function reports this by returning
    // false.
    EXPECT_FALSE(calculate_area_topt(bare->lump()->shell()->face(), area));

    BODY* strip = make_block_with_geometry(1, 1e-5, 1);
    ENTITY_LIST slivers;
    ENTITY_LIST others;
    ASSERT_TRUE(api_detect_sliver_faces(strip, slivers, others, 1e-3, 1e-4, 1, 1).ok());
    // Four of the six faces have a side of 1e-5, which is far below the limit passed in. The
    // remaining two are 1 by 1 and are not reported.
    EXPECT_EQ(slivers.iteration_count(), 4);
    EXPECT_EQ(others.iteration_count(), 0);
    ENTITY_LIST none;
    ASSERT_TRUE(api_detect_sliver_faces(block, none, others, 1e-3, 1e-4, 1, 1).ok());
    EXPECT_EQ(none.iteration_count(), 0);
    EXPECT_FALSE(api_detect_sliver_faces(nullptr, none, others, 1e-3, 1e-4, 1, 1).ok());

    // A sliver sharing its edges stays; a free one goes with its own edges.
    const std::string strip_before = dump_model(strip);
    // The result is the number of faces removed. This sliver is thin enough to qualify but shares
    // its edges with its neighbours, so taking it out would open the body.
    EXPECT_EQ(remove_sliver_face(static_cast<FACE*>(slivers[0]), 1e-3, 1e-4, 1, 1, 1), 0);
    EXPECT_EQ(dump_model(strip), strip_before);
    const std::vector<QOR::position> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},    {0, 1, 0},
                                                {2, 0, 0}, {3, 0, 0}, {3, 1e-5, 0}, {2, 1e-5, 0}};
    // The two faces are built without sharing: a unit square, and a strip from x = 2 to x = 3 that
    // is only 1e-5 wide.
    BODY* loose = body_of_shell(
        build_shell(corners, {{0, 1, 2, 3}, {4, 5, 6, 7}}, false, DOUBLE_SIDED, true));
    FACE* square = loose->lump()->shell()->face();
    EXPECT_EQ(remove_sliver_face(square, 1e-3, 1e-4, 1, 1, 1), 0) << "not thin";
    // The function returns a count and not an outcome, so it is run inside a frame whose own
    // outcome shows whether the change was accepted.
    ASSERT_TRUE(api_frame(bb_type::api, [&] {
                    EXPECT_EQ(remove_sliver_face(square->next(), 1e-3, 1e-4, 1, 1, 1), 1);
                }).ok());
    EXPECT_EQ(face_count(loose), 1);
    // The strip had four edges and four vertices of its own. All of them go with it, which leaves
    // the square's four of each.
    EXPECT_EQ(count_of(loose, get_edges), 4);
    EXPECT_EQ(count_of(loose, get_vertices), 4);
    delete_model(loose);
    delete_model(strip);
    delete_model(bare);
    delete_model(block);
}

// trim_edge limits an edge's curve to the edge, forwards or reversed, and
// leaves the other edges on a shared curve their extent.
TEST(TrimEdge, CurveLimitedToTheEdgeAlone) {
    BODY* block = make_block_with_geometry();
    auto* edge = block->lump()->shell()->face()->loop()->start()->edge();
    const QOR::position start = edge->start_pos();
    const QOR::position end = edge->end_pos();
    // The vertex is placed exactly halfway, matching the parameter 0.5 passed to the split on the
    // next line.
    auto* half = new VERTEX(new APOINT(start + 0.5 * (end - start)));
    EDGE* piece = split_edge_at_vertex(edge, half, 0.5);
    ASSERT_NE(piece, nullptr);
    // A precondition for the rest of the test: only with a shared curve can trimming one piece
    // wrongly shorten the other.
    ASSERT_EQ(piece->geometry(), edge->geometry()) << "the pieces share one curve";

    bool changed = false;
    EXPECT_TRUE(rolls_back_exactly(
        block, [&] { EXPECT_TRUE(trim_edge(edge, 0, 1)); }, changed));
    // An exact rollback alone would also be reported for a trim that did nothing, so the change
    // itself is checked too.
    EXPECT_TRUE(changed);

    // The trial above was undone, so the trim is repeated here to stay.
    ASSERT_TRUE(trim_edge(edge, 0, 1));
    EXPECT_NE(piece->geometry(), edge->geometry()) << "the trimmed piece has its own curve";
    // Taken after the trim, because the trim gives the edge a different curve from the one it
    // shared before.
    const curve& trimmed = edge->geometry()->equation();
    EXPECT_TRUE(trimmed.subsetted());
    EXPECT_NEAR(trimmed.param_range().low(), 0.0, 1e-12);
    EXPECT_NEAR(trimmed.param_range().high(), 0.5, 1e-12);
    EXPECT_FALSE(piece->geometry()->equation().subsetted()) << "the other piece keeps its extent";
    // The curve may be limited but not shifted or rescaled: evaluating the edge at its end
    // parameter must still give the halfway vertex.
    EXPECT_NEAR(QOR::distance(edge_param_pos(edge, edge->end_param()), half->position()), 0.0,
                1e-12);
    const std::string once = dump_model(block);
    EXPECT_TRUE(trim_edge(edge, 0, 1));
    EXPECT_EQ(dump_model(block), once) << "trimming again changes nothing";

    // A reversed edge: the limit is its range in the curve's own parameters.
    ENTITY_LIST edges;
    get_edges(block, edges);
    // The last edge in the list is meant to be one the split did not touch; the assertion below
    // makes sure of it.
    auto* other = static_cast<EDGE*>(edges[edges.count() - 1]);
    ASSERT_TRUE(other != edge && other != piece);
    const QOR::position a = other->start_pos();
    const QOR::position b = other->end_pos();
    // The line starts at the edge's end and points to its start. Together with the reversed sense
    // set next, the edge still runs from `a` to `b`.
    other->set_geometry(new STRAIGHT(b, QOR::normalise(a - b)));
    other->set_sense(REVERSED);
    // Read after both the curve and the sense have been set, so it belongs to the reversed edge.
    const QOR::interval range = other->param_range();
    ASSERT_TRUE(trim_edge(other, 0, 1));
    // A reversed edge negates its curve's parameters. For length L the edge runs over [-L, 0] and
    // the curve must be limited to [0, L]; using the edge's range unchanged would keep the wrong
    // side of the line.
    EXPECT_EQ(other->geometry()->equation().param_range(), -range);
    EXPECT_NEAR(QOR::distance(edge_param_pos(other, other->start_param()), a), 0.0, 1e-12);
    delete_model(block);

    BODY* bare = make_block();
    const std::string before = dump_model(bare);
    EXPECT_FALSE(trim_edge(bare->lump()->shell()->face()->loop()->start()->edge(), 0, 1))
        << "no curve value";
    EXPECT_FALSE(trim_edge(nullptr, 0, 1));
    // Both refusals must come before any change is made, so the block's dump is still the same.
    EXPECT_EQ(dump_model(bare), before);
    delete_model(bare);
}

// One planar face whose loop passes a vertex twice: around two unit squares
// touching at the corner (1, 1), or, with `crossing`, through that corner
// from one square's diagonal to the other's so that the halves run opposite
// ways.
BODY* loop_touching_itself(bool crossing) {
    // The loop is 0, 1, 2, 3, 4, 5, 2, 6 and meets corner 2 twice. Cut there, it gives the squares
    // 0, 1, 2, 6 and 2, 3, 4, 5, which both run counter-clockwise.
    if (!crossing) {
        return body_of_shell(build_shell(
            {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {0, 1, 0}},
            {{0, 1, 2, 3, 4, 5, 2, 6}}, true, DOUBLE_SIDED, true));
    }
    // Here corner 2, at (1, 1), splits the loop into two triangles: 0, 1, 2 runs clockwise and 2,
    // 3, 4 counter-clockwise. They cannot both be outer boundaries on the same side of the plane.
    return body_of_shell(build_shell({{2, 2, 0}, {2, 0, 0}, {1, 1, 0}, {0, 2, 0}, {0, 0, 0}},
                                     {{0, 1, 2, 3, 4, 2}}, true, DOUBLE_SIDED, true));
}

TEST(LoopsAtVertices, ALoopTouchingItselfBecomesTwoFaces) {
    BODY* sheet = loop_touching_itself(false);
    bool changed = false;
    // The trial gets a counter of its own, since a rollback would not take back what it adds.
    int scratch = 0;
    EXPECT_TRUE(rolls_back_exactly(
        sheet,
        [&] { EXPECT_TRUE(heal_loops_at_vertices(sheet, 1e-6, 1e-6, scratch, 0, nullptr).ok()); },
        changed));
    EXPECT_TRUE(changed);

    // An empty tracker names nothing to examine.
    split_track_list none;
    int count = 1;
    const std::string before = dump_model(sheet);
    // An empty tracker is not the same as none at all: with a null tracker the whole body is
    // examined, as the trial above shows, but here nothing is, so the sheet keeps its double
    // corner.
    EXPECT_TRUE(heal_loops_at_vertices(sheet, 1e-6, 1e-6, count, 0, &none).ok());
    EXPECT_EQ(dump_model(sheet), before);

    // The tracked corner vertex leads to its face.
    ENTITY_LIST vertices;
    get_vertices(sheet, vertices);
    VERTEX* corner = nullptr;
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        // The exact comparison with zero works because the corner was built from the same
        // coordinates and nothing has moved it since.
        if (QOR::distance(v->position(), QOR::position(1, 1, 0)) == 0.0) {
            corner = v;
        }
    }
    ASSERT_NE(corner, nullptr);
    split_track_list tracker;
    // Only the vertex is tracked, so the healing has to find its way from there to the face whose
    // loop passes it twice.
    tracker.add(corner);
    const outcome result = heal_loops_at_vertices(sheet, 1e-6, 1e-6, count, 0, &tracker);
    EXPECT_TRUE(result.ok());
    EXPECT_FALSE(is_not_performed(result));
    // The starting 1 plus one loop split.
    EXPECT_EQ(count, 1 + 1);
    EXPECT_EQ(count_of(sheet, get_faces), 2);
    // The loop is cut at a vertex and not along an edge, so the eight edges remain and are divided
    // four to each face.
    EXPECT_EQ(count_of(sheet, get_edges), 8);
    EXPECT_EQ(tracker.iteration_count(), 2) << "the new face joins the tracker";
    ENTITY_LIST faces;
    get_faces(sheet, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        ASSERT_EQ(face->loop_count(), 1);
        EXPECT_EQ(face->loop()->coedge_count(), 4);
        // Each half must count as an outer boundary of its own face; a hole type would mean that
        // one half runs the wrong way.
        EXPECT_EQ(get_loop_type(face->loop()), loop_type::periphery);
        // The new face uses the same surface entity as the old one, not a copy of it.
        EXPECT_EQ(face->geometry(), static_cast<FACE*>(faces[0])->geometry());
    }
    EXPECT_EQ(corner->count_edges(), 2) << "one link per face's edge group";
    const std::string healed = dump_model(sheet);
    // A null tracker makes this run look at the whole body, so it shows that the healed corner,
    // where two faces now meet, is not taken for another loop to split.
    EXPECT_TRUE(heal_loops_at_vertices(sheet, 1e-6, 1e-6, count, 0, nullptr).ok());
    EXPECT_EQ(dump_model(sheet), healed);
    delete_model(sheet);

    // Halves running opposite ways, a square with a slit running in from a
    // corner and back along one edge (which passes the corner twice by
    // design), and a sound block: nothing changes.
    BODY* slit =
        body_of_shell(build_shell({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 0}},
                                  {{0, 1, 2, 4, 2, 3}}, true, DOUBLE_SIDED, true));
    // The bodies are made in the list itself and each pass deletes its own. The slit's loop 0, 1,
    // 2, 4, 2, 3 goes from corner 2 to the centre and back, so a part cut off there would enclose
    // no area.
    for (BODY* body : {loop_touching_itself(true), slit, make_block_with_geometry()}) {
        const std::string unchanged = dump_model(body);
        int none_made = 0;
        EXPECT_TRUE(heal_loops_at_vertices(body, 1e-6, 1e-6, none_made, 0, nullptr).ok());
        EXPECT_EQ(none_made, 0);
        EXPECT_EQ(dump_model(body), unchanged);
        delete_model(body);
    }
    // A null body is an error, unlike a body in which there is nothing to heal.
    EXPECT_FALSE(heal_loops_at_vertices(nullptr, 1e-6, 1e-6, count, 0, nullptr).ok());
}

}  // namespace
