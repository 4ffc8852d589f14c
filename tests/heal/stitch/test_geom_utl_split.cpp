// Splitting an edge at a vertex and absorbing an edge into its neighbour.

#include <gtest/gtest.h>

#include <string>

#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "heal/veviruza/topclean/pcurve_refit.hpp"
#include "heal/veviruza/util/heal_errors.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "tests/heal/stitch/geom_utl_fixtures.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"
#include "tests/heal/topclean/topclean_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;
using namespace geom_utl_test;

// The tests split an edge at a vertex, absorb an edge into its neighbour, and do one after the
// other on an edge shared by two faces. Besides the topology they follow the data that hangs on
// the edges: recorded end positions and cached lengths in the stitch attribute, and the pcurves on
// the coedges. Refused calls and rolled back frames must leave the model unchanged, which is
// checked by comparing its saved text. Anything that itself alters that text, such as creating an
// attribute or caching a length, therefore has to come before the first save.
bool near(const QOR::position& p, const QOR::position& q) {
    return (p - q).len() < 1e-9;
}

// After the split e keeps its start and ends at the vertex, while the new piece runs from the
// vertex to the old end. The attribute data and the pcurve have to be divided in the same way.
TEST(SplitEdgeAtVertex, PiecesMeetAtTheVertexWithRecordedEndsPcurvesAndLinks) {
    BODY* body = polygon_sheet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EDGE* e = edge_between(body, {0, 0, 0}, {1, 0, 0});
    ATTRIB_ZM_ENT_STITCH_EDGE* a = stitch_attrib(e);
    // The recorded end lies 1e-4 off the real end vertex, so the test can tell whether the piece
    // took over the record or just the vertex position.
    const QOR::position recorded_end(1, 1e-4, 0);
    a->set_end(recorded_end);
    // Reading the length here caches it, so the 0.4 expected later shows that the split cleared
    // the old value. The distance to the recorded end would be about 1.000000005, outside the
    // tolerance, so the length is that of the edge itself.
    ASSERT_NEAR(a->get_len(), 1.0, 1e-9);
    const surface& plane = get_face_of(e)->geometry()->equation();
    // A line on a plane does not need a pcurve, so the coedge is given one for the split to
    // divide.
    topclean_test::give_pcurve(e->coedge(), plane);
    auto* v = new VERTEX(new APOINT(0.4, 0, 0));

    EDGE* piece = nullptr;
    ASSERT_EQ(zm_split_edge_at_vertex(e, v, piece), 1);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(e->start()->position(), QOR::position(0, 0, 0));
    EXPECT_EQ(e->end(), v);
    EXPECT_EQ(piece->start(), v);
    EXPECT_TRUE(near(piece->end_pos(), {1, 0, 0}));
    EXPECT_EQ(e->coedge()->next()->edge(), piece) << "the piece follows e in its loop";

    ATTRIB_ZM_ENT_STITCH_EDGE* b = find_edge_stitch_attrib(piece);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(near(a->get_end(), {0.4, 0, 0}));
    EXPECT_TRUE(near(b->get_start(), {0.4, 0, 0}));
    EXPECT_TRUE(near(b->get_end(), recorded_end)) << "the piece takes e's recorded end";
    EXPECT_NEAR(a->get_len(), 0.4, 1e-9) << "the cached length was reset";
    // This is 1 - 0.4 along the edge. Measured to the recorded end it would be about 0.6000000083
    // and fail.
    EXPECT_NEAR(b->get_len(), 0.6, 1e-9);

    // Each pcurve has to cover exactly the range of its own coedge and meet the coedge's ends in
    // space. One left over the full old range would fail on the range check.
    for (EDGE* half : {e, piece}) {
        COEDGE* c = half->coedge();
        ASSERT_NE(c->geometry(), nullptr);
        const pcurve& pc = c->geometry()->equation();
        EXPECT_NEAR(pc.param_range().low(), c->param_range().low(), 1e-9);
        EXPECT_NEAR(pc.param_range().high(), c->param_range().high(), 1e-9);
        EXPECT_TRUE(near(pc.eval_3d(c->param_range().low()), c->start_pos()));
        EXPECT_TRUE(near(pc.eval_3d(c->param_range().high()), c->end_pos()));
    }
    expect_valid(body, "after the split");
    // The pointer is compared, not the shape, so even an equal pcurve put in its place would be
    // noticed.
    const PCURVE* exact = piece->coedge()->geometry();
    refit_edge_pcurves_to_range(piece);
    EXPECT_EQ(piece->coedge()->geometry(), exact) << "a pcurve over the exact range stays";
    delete_model(body);
}

TEST(SplitEdgeAtVertex, AVertexOffTheEdgeSplitsNothing) {
    BODY* body = polygon_sheet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EDGE* e = edge_between(body, {0, 0, 0}, {1, 0, 0});
    // The attribute is created before the text is saved, so that it is part of the state being
    // compared.
    stitch_attrib(e);
    const std::string before = save_of(body);
    VERTEX* corner = e->end();
    // Three ways to miss: 0.2 beside the line, on the line but past its end at 1.5, and the vertex
    // where the edge already ends.
    for (VERTEX* v :
         {new VERTEX(new APOINT(0.4, 0.2, 0)), new VERTEX(new APOINT(1.5, 0, 0)), corner}) {
        // The pointer starts with a non-null value that is never followed, so the null check
        // proves that the refused call wrote to it.
        EDGE* piece = reinterpret_cast<EDGE*>(body);
        EXPECT_EQ(zm_split_edge_at_vertex(e, v, piece), 0);
        EXPECT_EQ(piece, nullptr);
        EXPECT_EQ(save_of(body), before);
        // The corner belongs to the body and goes with it. The other two vertices were never
        // attached, so they are deleted here.
        if (v != corner) {
            delete_model(v);
        }
    }
    delete_model(body);
}

TEST(SplitEdgeAtVertex, RollBackRestoresTheModel) {
    BODY* body = polygon_sheet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EDGE* e = edge_between(body, {0, 0, 0}, {1, 0, 0});
    stitch_attrib(e)->get_len();
    topclean_test::give_pcurve(e->coedge(), get_face_of(e)->geometry()->equation());
    const std::string before = save_of(body);
    // The vertex is made before the frame opens, so the roll back does not take it away and the
    // test deletes it at the end.
    auto* v = new VERTEX(new APOINT(0.5, 0, 0));
    {
        api_bb_save frame;
        EDGE* piece = nullptr;
        ASSERT_EQ(zm_split_edge_at_vertex(e, v, piece), 1);
        frame.roll_back();
    }
    EXPECT_EQ(save_of(body), before);
    delete_model(v);
    delete_model(body);
}

struct absorb_case {
    const char* name;
    // Chooses which of the two edges at v is absorbed. The far end is then the start of the
    // removed edge when true, and its end when false.
    bool remove_the_edge_before_v;
};

TEST(AbsorbEdgeAtVertex, CollinearLinesBecomeOneEdgeToTheFarVertex) {
    for (const absorb_case& row : {absorb_case{"the edge after v goes", false},
                                   absorb_case{"the edge before v goes", true}}) {
        SCOPED_TRACE(row.name);
        // The vertex at (0.5, 0, 0) lies in the middle of a straight side, so absorbing either
        // half leaves a square with 4 edges and 4 vertices.
        BODY* body = polygon_sheet({{0, 1, 0}, {0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}});
        EDGE* before_v = edge_between(body, {0, 0, 0}, {0.5, 0, 0});
        EDGE* after_v = edge_between(body, {0.5, 0, 0}, {1, 0, 0});
        EDGE* e = row.remove_the_edge_before_v ? before_v : after_v;
        EDGE* e2 = row.remove_the_edge_before_v ? after_v : before_v;
        VERTEX* v = before_v->end();
        ATTRIB_ZM_ENT_STITCH_EDGE* a1 = stitch_attrib(e);
        ATTRIB_ZM_ENT_STITCH_EDGE* a2 = stitch_attrib(e2);
        // The record sits 1e-4 off the far vertex of the edge that goes, so it can only reach the
        // kept edge by being copied from the removed one's attribute.
        const QOR::position far_recorded =
            row.remove_the_edge_before_v ? QOR::position(0, 1e-4, 0) : QOR::position(1, 1e-4, 0);
        if (row.remove_the_edge_before_v) {
            a1->set_start(far_recorded);
        } else {
            a1->set_end(far_recorded);
        }
        // Both lengths are cached before the call, so the sum 0.5 + 0.5 = 1 can be checked
        // afterwards.
        a1->get_len();
        a2->get_len();
        CURVE* own_line = e2->geometry();

        EXPECT_EQ(zm_absorb_edge_at_vertex(e, e2, v), 1);
        expect_joined(body, 4, e2, e);
        ENTITY_LIST vertices;
        get_vertices(body, vertices);
        EXPECT_EQ(vertices.count(), 4);
        // v is only looked up by its address here, since the absorption has taken it out of the
        // body.
        EXPECT_FALSE(vertices.contains(v)) << "v had no other edge";
        EXPECT_EQ(e2->geometry(), own_line) << "the kept edge keeps its own line";
        EXPECT_TRUE(near(e2->start_pos(), {0, 0, 0}));
        EXPECT_TRUE(near(e2->end_pos(), {1, 0, 0}));
        EXPECT_NEAR(e2->length(), 1.0, 1e-9);
        EXPECT_TRUE(
            near(row.remove_the_edge_before_v ? a2->get_start() : a2->get_end(), far_recorded))
            << "the kept edge takes the recorded far end";
        EXPECT_NEAR(a2->get_len(), 1.0, 1e-9) << "the two cached lengths add";
        expect_valid(body, row.name);
        delete_model(body);
    }
}

TEST(AbsorbEdgeAtVertex, RefusesWhatWouldTearALoopAndChangesNothing) {
    struct refusal {
        const char* name;
        BODY* body;
        EDGE* e;
        EDGE* e2;
        VERTEX* v;
    };
    // At (1, 0, 0) the edge between the two cells also ends, so the bottom edges are not the only
    // ones there.
    BODY* grid = make_grid_sheet(2, 1, true);
    EDGE* grid_e = edge_between(grid, {1, 0, 0}, {2, 0, 0});
    EDGE* grid_e2 = edge_between(grid, {0, 0, 0}, {1, 0, 0});
    lone_coedge_fixture lone = square_with_a_circle_at_a_corner();
    BODY* square = polygon_sheet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EDGE* bottom = edge_between(square, {0, 0, 0}, {1, 0, 0});
    EDGE* top = edge_between(square, {1, 1, 0}, {0, 1, 0});
    for (const refusal& row : {
             refusal{"a third edge lies between them at v", grid, grid_e, grid_e2, grid_e->start()},
             refusal{"the absorbed coedge is alone in its face loop", lone.body, lone.circle,
                     lone.side, lone.corner},
             refusal{"the edges do not share the vertex", square, bottom, top, bottom->end()},
         }) {
        SCOPED_TRACE(row.name);
        const std::string before = save_of(row.body);
        // The function reports a refusal by raising an error, not by its return value. The frame
        // turns that error into an outcome whose number can be compared.
        const outcome result =
            api_frame(bb_type::api, [&] { zm_absorb_edge_at_vertex(row.e, row.e2, row.v); });
        EXPECT_EQ(result.error_number(), veviruza_error_code(veviruza_error::UNACCEPTABLE_MODEL));
        // Equal text shows that the refusal left nothing half done.
        EXPECT_EQ(save_of(row.body), before);
    }
    delete_model(grid);
    delete_model(lone.body);
    delete_model(square);
}

// What the single-body stitch does to a shared edge whose split went
// unused: split it at a vertex, then absorb the piece back.
TEST(SplitThenAbsorb, ASharedEdgeComesBackWhole) {
    BODY* grid = make_grid_sheet(2, 1, true);
    EDGE* middle = edge_between(grid, {1, 0, 0}, {1, 1, 0});
    // The partner confirms that two faces use this edge, so split and absorption have to treat
    // both coedges.
    ASSERT_NE(middle->coedge()->partner_or_null(), nullptr);
    const std::string before = save_of(grid);
    auto* v = new VERTEX(new APOINT(1, 0.5, 0));
    {
        api_bb_save frame;
        EDGE* piece = nullptr;
        ASSERT_EQ(zm_split_edge_at_vertex(middle, v, piece), 1);
        // The ring of the new piece must hold one coedge for each face. With one only, the loop of
        // the other face would still run over the unsplit edge.
        ENTITY_LIST ring;
        coedges_of_edge(piece, ring);
        EXPECT_EQ(ring.count(), 2) << "both faces' coedges were split";
        expect_valid(grid, "split");

        EXPECT_EQ(zm_absorb_edge_at_vertex(piece, middle, v), 1);
        ENTITY_LIST edges;
        get_edges(grid, edges);
        // The split raised the count from 7 to 8, and the absorption brings it back. The 6
        // vertices are the 3 by 2 grid points, without v.
        EXPECT_EQ(edges.count(), 7);
        ENTITY_LIST vertices;
        get_vertices(grid, vertices);
        EXPECT_EQ(vertices.count(), 6);
        EXPECT_NEAR(middle->length(), 1.0, 1e-9);
        EXPECT_NEAR((middle->start_pos() - middle->end_pos()).len(), 1.0, 1e-9);
        ENTITY_LIST kept_ring;
        coedges_of_edge(middle, kept_ring);
        EXPECT_EQ(kept_ring.count(), 2);
        expect_valid(grid, "absorbed back");
        // Undoing both steps together must also work, although the absorption has already taken
        // the piece out again.
        frame.roll_back();
    }
    EXPECT_EQ(save_of(grid), before);
    delete_model(v);
    delete_model(grid);
}

TEST(AbsorbEdgeAtVertex, RollBackRestoresTheModel) {
    BODY* body = polygon_sheet({{0, 1, 0}, {0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    EDGE* e = edge_between(body, {0.5, 0, 0}, {1, 0, 0});
    EDGE* e2 = edge_between(body, {0, 0, 0}, {0.5, 0, 0});
    // Reading both lengths creates the attributes and fills their caches, so the roll back has to
    // restore them along with the topology.
    stitch_attrib(e)->get_len();
    stitch_attrib(e2)->get_len();
    const std::string before = save_of(body);
    {
        api_bb_save frame;
        EXPECT_EQ(zm_absorb_edge_at_vertex(e, e2, e2->end()), 1);
        frame.roll_back();
    }
    EXPECT_EQ(save_of(body), before);
    expect_valid(body, "rolled back");
    delete_model(body);
}

}  // namespace
