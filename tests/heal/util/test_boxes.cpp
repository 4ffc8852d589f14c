/*
 * Compares the boxes computed for topology, from a whole body down to a single point, with corners
 * known from a 2 x 1 x 1 block or with a second call that has to agree. Two helpers do the
 * comparing: one wants a non-empty box with given corners, the other wants the exact ranges that
 * stand for no box. The fixture builds new models for each test, so a test may replace a vertex of
 * the block. Later tests add a tolerance, then the cache that remembers widened boxes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "heal/veviruza/util/box.hpp"
#include "platform/base/box.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/transf.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// A fatal assertion in a helper leaves only the helper: an empty box ends the comparison here,
// while the calling test goes on.
void expect_box(const QOR::box& b, const QOR::position& low, const QOR::position& high) {
    ASSERT_FALSE(b.empty());
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(b.range(axis).low(), low.coordinate(axis), 1e-12) << "axis " << axis;
        EXPECT_NEAR(b.range(axis).high(), high.coordinate(axis), 1e-12) << "axis " << axis;
    }
}

// Low 1 above high 0 is an inverted range. The comparison is exact because these ends are fixed
// values, not the result of a computation.
void expect_unset(const QOR::box& b) {
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(b.range(axis).low(), 1.0);
        EXPECT_EQ(b.range(axis).high(), 0.0);
    }
}

// A block of 2 x 1 x 1 with planes and straight edges, and a loose face
// with neither edges nor surface, whose box cannot be computed.
class HealBoxes : public ::testing::Test {
  protected:
    void SetUp() override {
        block = make_block_with_geometry(2.0, 1.0, 1.0);
        get_vertices(block, vertices);
        get_edges(block, edges);
        get_faces(block, faces);
        unboxable = new FACE();
    }
    void TearDown() override {
        delete_model(block);
        delete_model(unboxable);
        // TearDown also runs after a failed ASSERT, so an error left pending by one test does not
        // reach the next.
        set_pending_error(no_pending_error);
    }
    BODY* block = nullptr;
    FACE* unboxable = nullptr;
    ENTITY_LIST vertices, edges, faces;
};

TEST_F(HealBoxes, EntityBoxesByKind) {
    expect_box(zm_get_entity_box(block), {0, 0, 0}, {2, 1, 1});
    expect_box(zm_get_entity_box(block->lump()), {0, 0, 0}, {2, 1, 1});
    expect_box(zm_get_entity_box(block->lump()->shell()), {0, 0, 0}, {2, 1, 1});
    for (int i = 0; i < faces.count(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        const QOR::box b = zm_get_entity_box(face);
        EXPECT_EQ(b.diagonal(), zm_get_entity_box(face->loop()).diagonal());
        // A planar face of an axis-aligned block has no thickness along its normal, so exactly one
        // of its three ranges has length zero.
        int flat_axes = 0;
        for (int axis = 0; axis < 3; ++axis) {
            flat_axes += b.range(axis).length() == 0.0 ? 1 : 0;
        }
        EXPECT_EQ(flat_axes, 1);
    }
    auto* edge = static_cast<EDGE*>(edges[0]);
    const QOR::box edge_box = zm_get_entity_box(edge);
    // Building a box from both ends sorts the coordinates, so the expected corners hold whichever
    // way the edge runs.
    expect_box(edge_box, QOR::box(edge->start_pos(), edge->end_pos()).low(),
               QOR::box(edge->start_pos(), edge->end_pos()).high());
    EXPECT_EQ(zm_get_entity_box(edge->coedge()).diagonal(), edge_box.diagonal());
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const QOR::transf shift(identity, QOR::vector(10, 0, 0));
    expect_box(zm_get_entity_box(block, &shift), {10, 0, 0}, {12, 1, 1});
}

TEST_F(HealBoxes, EntitiesWithoutABoxGiveTheUnsetBox) {
    expect_unset(zm_get_entity_box(vertices[0]));
    expect_unset(zm_get_entity_box(unboxable));
    EXPECT_EQ(get_pending_error(), no_pending_error);
    // The values fit a twentieth of the box diagonal. The block gives sqrt(4 + 1 + 1) / 20; the
    // unset box has a difference of -1 on each axis, hence sqrt(3) / 20, so an entity without a
    // box still gets a usable positive tolerance.
    EXPECT_DOUBLE_EQ(zm_edge_box_tolerance(unboxable), std::sqrt(3.0) / 20.0);
    EXPECT_DOUBLE_EQ(zm_edge_box_tolerance(vertices[0]), std::sqrt(3.0) / 20.0);
    EXPECT_DOUBLE_EQ(zm_edge_box_tolerance(block), std::sqrt(6.0) / 20.0);
}

// A box that failed stays empty however far it is widened: the entity can
// never overlap anything and so never becomes a stitch candidate.
TEST_F(HealBoxes, FailedBoxStaysEmptyWhenWidened) {
    // Plain widening would turn the unset range 1..0 into the point 0.5..0.5 at t = 0.5 and into
    // 0..1 at t = 1, which overlaps the block. These tolerances catch a widening that forgets to
    // test for an empty box first.
    for (double t : {0.0, 0.5, 1.0, 100.0}) {
        const QOR::box b = zm_get_widened_entity_box(unboxable, t);
        EXPECT_TRUE(b.empty()) << t;
        EXPECT_FALSE(b.overlaps(zm_get_widened_entity_box(block, t))) << t;
    }
    expect_box(zm_get_widened_entity_box(block, 0.5), {-0.5, -0.5, -0.5}, {2.5, 1.5, 1.5});
}

TEST_F(HealBoxes, VertexAndPointBoxes) {
    expect_box(zm_make_point_box({1, 2, 3}, 0.25), {0.75, 1.75, 2.75}, {1.25, 2.25, 3.25});
    auto* vertex = static_cast<VERTEX*>(vertices[0]);
    const QOR::position p = vertex->position();
    const QOR::vector one(1, 1, 1);
    struct row {
        double vertex_tolerance;  // < 0: an exact vertex
        double half_size;
    };
    // A vertex tolerance of 0.05 adds to the 0.1 asked for and gives 0.15. One of 1e-7 adds
    // nothing: the comparison to 1e-12 would show it.
    for (const row& r : {row{-1.0, 0.1}, row{1e-7, 0.1}, row{0.05, 0.15}}) {
        SCOPED_TRACE(r.vertex_tolerance);
        VERTEX* v = vertex;
        if (r.vertex_tolerance >= 0.0) {
            TVERTEX* tolerant = nullptr;
            ASSERT_EQ(replace_vertex_with_tvertex(vertex, tolerant), 1);
            tolerant->set_tolerance(r.vertex_tolerance);
            v = tolerant;
        }
        expect_box(zm_get_vertex_box(v, 0.1), p - r.half_size * one, p + r.half_size * one);
        // Puts an exact vertex back so that the next row starts from one. The swap yields another
        // VERTEX, so the local pointer has to follow it.
        if (v != vertex) {
            VERTEX* exact = nullptr;
            replace_tvertex_with_vertex(static_cast<TVERTEX*>(v), exact);
            vertex = exact;
        }
    }
}

TEST_F(HealBoxes, EdgeBoxIsWidenedAndHoldsItsEnds) {
    auto* edge = static_cast<EDGE*>(edges[0]);
    const QOR::box b = zm_get_edge_box(edge, 0.1);
    EXPECT_TRUE(b.contains(edge->start_pos(), 0.0));
    // An end at 0 has a point box down to -0.1, just as far as the widened edge box, so touching
    // sides must count as held.
    EXPECT_TRUE(b >> zm_make_point_box(edge->start_pos(), 0.1));
    EXPECT_TRUE(b >> zm_make_point_box(edge->end_pos(), 0.1));
    EXPECT_NEAR(b.diagonal(), zm_get_entity_box(edge).widened(0.1).diagonal(), 1e-12);
}

TEST_F(HealBoxes, CacheAnswersTheFirstBoxUntilRemoved) {
    boxCache cache(0.1);
    EXPECT_EQ(cache.tolerance(), 0.1);
    auto* face = static_cast<FACE*>(faces[0]);
    const QOR::box first = cache.get_entity_box(face, 0.1);
    EXPECT_NEAR(first.diagonal(), zm_get_widened_entity_box(face, 0.1).diagonal(), 1e-12);
    // The tolerance is not part of the key: asking again with 1.0 still answers the box made with
    // 0.1.
    const QOR::box again = cache.get_entity_box(face, 1.0);
    EXPECT_EQ(again.diagonal(), first.diagonal());
    auto* edge = static_cast<EDGE*>(edges[0]);
    EXPECT_EQ(cache.get_edge_box(edge, 0.2).diagonal(), zm_get_edge_box(edge, 0.2).diagonal());
    EXPECT_EQ(cache.get_edge_box(edge, 5.0).diagonal(), zm_get_edge_box(edge, 0.2).diagonal());
    EXPECT_TRUE(cache.get_entity_box(unboxable, 1.0).empty());
    // Three entities were asked for: the face, the edge and the face without a box. The empty
    // answer is therefore stored too.
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.remove(face), 1);
    EXPECT_EQ(cache.remove(face), 0);
    // Once removed, the face is computed again with the tolerance now given, so 1.0 yields a
    // larger box than 0.1 did.
    EXPECT_GT(cache.get_entity_box(face, 1.0).diagonal(), first.diagonal());
}

}  // namespace
