// Vertex merging, degenerate-edge removal, edge-group repair and the
// non-manifold queries.

#include <gtest/gtest.h>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/degenerate_edges.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/split_track_list.hpp"
#include "platform/toputil/vertex_merge.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/toputil/toputil_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace toputil_test;

// Every vertex of the entity has exactly one link per edge group.
void expect_links_consistent(ENTITY* e) {
    ENTITY_LIST vertices;
    get_vertices(e, vertices);
    ENTITY_LIST edges;
    get_edges(e, edges);
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        ENTITY_LIST at;
        edges_ending_at_vertex(v, at, &edges);
        // A vertex links one edge per group, not each of its edges: a block corner with three
        // edges has one group and so one link.
        EXPECT_EQ(static_cast<std::size_t>(v->count_edges()), edge_groups_at_vertex(v, at).size());
        for (int k = 0; k < v->count_edges(); ++k) {
            EDGE* linked = v->edge(k);
            // The count alone would pass with one link missing and a foreign one in its place, so
            // each linked edge must also end at this vertex.
            EXPECT_TRUE(linked->start() == v || linked->end() == v);
        }
    }
}

// Each coedge of every loop runs on from where the previous one ends.
void expect_loops_closed(ENTITY* e) {
    ENTITY_LIST coedges;
    get_coedges(e, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        // Guards the calls through next() below. A failed ASSERT leaves only this helper; the
        // calling test goes on.
        ASSERT_NE(c->next(), nullptr);
        EXPECT_EQ(c->next()->previous(), c);
        EXPECT_EQ(c->end(), c->next()->start());
    }
}

TEST(MergeDuplicateVertices, MergesWithinToleranceOnly) {
    struct row {
        const char* name;
        double gap;
        int merged;
    };
    // The sheets meet at x = 1, where two pairs of corners lie `gap` apart. With a tolerance of
    // 1e-6, gaps of 0 and 1e-7 merge both pairs, while 1e-3 merges none.
    const row rows[] = {{"coincident", 0.0, 2}, {"1e-7 apart", 1e-7, 2}, {"1e-3 apart", 1e-3, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* body = make_two_sheets(r.gap);
        split_track_list tracker;
        int count = 5;  // counts add, never reset
        ASSERT_TRUE(api_merge_duplicate_vertices(body, count, 1e-6, -1.0, &tracker, 1).ok());
        EXPECT_EQ(count, 5 + r.merged);
        // The sheets start with 4 + 4 = 8 corners, so two merges leave 6.
        EXPECT_EQ(count_of(body, get_vertices), 8 - r.merged);
        EXPECT_EQ(tracker.iteration_count(), r.merged);
        expect_links_consistent(body);
        expect_loops_closed(body);
        delete_model(body);
    }
}

TEST(MergeDuplicateVertices, SharedCornerKeepsOneLinkPerSheet) {
    BODY* body = make_two_sheets(0.0);
    int count = 0;
    ASSERT_TRUE(api_merge_duplicate_vertices(body, count, 1e-6).ok());
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    int shared = 0;
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        ENTITY_LIST faces;
        get_faces(v, faces);
        // Only a corner merged from both sheets reaches two faces. The edges are not merged, so it
        // has four of them, two from each sheet, and each pair is a group.
        if (faces.iteration_count() == 2) {
            ++shared;
            EXPECT_EQ(v->count_edges(), 2) << "the sheets share no edge: two edge groups";
        }
    }
    EXPECT_EQ(shared, 2);
    delete_model(body);
}

TEST(MergeDuplicateVertices, RefusesNullAndRollsBackInAFailedFrame) {
    int count = 0;
    EXPECT_FALSE(api_merge_duplicate_vertices(nullptr, count, 1e-6).ok());
    BODY* body = make_two_sheets(0.0);
    const std::string before = dump_model(body);
    // The merge itself must succeed; the result set after it makes the frame fail. What is rolled
    // back is thus a finished merge, not one that stopped halfway.
    api_frame(bb_type::trial, [&](outcome& result) {
        EXPECT_TRUE(api_merge_duplicate_vertices(body, count, 1e-6).ok());
        result = kernel_api_failure();
    });
    EXPECT_EQ(dump_model(body), before);
    delete_model(body);
}

TEST(KillDegenEdgeVertex, RemovesTheEdgeAndOneVertex) {
    // Two squares sharing the middle edge; killing it merges its vertices.
    BODY* body = make_grid_sheet(2, 1);
    ENTITY_LIST edges;
    get_edges(body, edges);
    EDGE* middle = nullptr;
    for (int i = 0; i < edges.count(); ++i) {
        // An outer edge has one coedge; the edge between the squares has one in each, so a count
        // of 2 picks it out.
        if (static_cast<EDGE*>(edges[i])->coedge_count() == 2) {
            middle = static_cast<EDGE*>(edges[i]);
        }
    }
    ASSERT_NE(middle, nullptr);
    VERTEX* start = middle->start();
    const QOR::position at = start->position();
    const std::string before = dump_model(body);

    // A failing trial frame puts everything back.
    api_frame(bb_type::trial, [&](outcome& result) {
        kill_degen_edge_vertex(middle->coedge());
        result = kernel_api_failure();
    });
    EXPECT_EQ(dump_model(body), before);

    // `middle` can be used again because the roll-back has restored the edge together with its
    // coedges.
    const outcome done = api_frame(bb_type::api, [&] { kill_degen_edge_vertex(middle->coedge()); });
    ASSERT_TRUE(done.ok());
    // The sheet starts with 7 edges, 6 vertices and 8 coedges. Killing the middle edge takes one
    // edge, one vertex and one coedge from each square, so both four-sided loops become
    // three-sided.
    EXPECT_EQ(count_of(body, get_edges), 6);
    EXPECT_EQ(count_of(body, get_vertices), 5);
    EXPECT_EQ(count_of(body, get_coedges), 6);
    EXPECT_FALSE(start->is_lost());
    EXPECT_EQ(start->position().y(), at.y());
    expect_loops_closed(body);
    expect_links_consistent(body);
    delete_model(body);
}

TEST(KillDegenEdgeVertex, ClosedEdgeGoesAloneAndEmptyLoopIsRemoved) {
    // A face whose second loop is one closed edge.
    BODY* body = make_grid_sheet(1, 1);
    FACE* face = body->lump()->shell()->face();
    auto* v = new VERTEX(new APOINT(0.5, 0.5, 0));
    auto* ring = new EDGE(v, v, new CURVE, FORWARD);
    auto* c = new COEDGE(ring, FORWARD, nullptr, nullptr);
    // A lone coedge closes its loop by being its own next and previous.
    c->set_next(c);
    c->set_previous(c);
    auto* hole = new LOOP(c);
    face->loop()->set_next(hole);
    hole->set_face(face);
    ASSERT_EQ(face->loop_count(), 2);

    ASSERT_TRUE(api_frame(bb_type::api, [&] { kill_degen_edge_vertex(c); }).ok());
    // The ring held the loop's only coedge, so the emptied loop leaves the face and the square's
    // own 4 edges remain.
    EXPECT_EQ(face->loop_count(), 1);
    EXPECT_EQ(count_of(body, get_edges), 4);
    EXPECT_FALSE(v->is_lost()) << "the vertex of a closed edge stays";
    // With the ring gone, nothing in the body leads to `v`, so it is deleted separately.
    delete_model(v);
    delete_model(body);
}

TEST(FixEdgeGroup, RepairsDuplicateMissingAndForeignLinks) {
    BODY* block = make_block();
    int count = 0;
    ASSERT_TRUE(api_fix_edge_group(block, count).ok());
    ASSERT_EQ(count, 0) << "a fresh block is consistent";

    ENTITY_LIST vertices;
    get_vertices(block, vertices);
    auto* a = static_cast<VERTEX*>(vertices[0]);
    auto* b = static_cast<VERTEX*>(vertices[1]);
    auto* c = static_cast<VERTEX*>(vertices[2]);
    ENTITY_LIST at_a;
    edges_ending_at_vertex(a, at_a);
    ASSERT_GE(at_a.count(), 2);
    ENTITY_LIST at_c;
    edges_ending_at_vertex(c, at_c);
    // A second link in the same group at a, none at b, a foreign one at c.
    for (int i = 0; i < at_a.count(); ++i) {
        a->add_edge(static_cast<EDGE*>(at_a[i]));
    }
    // The edge already linked at `a` is not added twice: with three edges there, one link plus
    // three adds gives 3 links, not 4.
    ASSERT_EQ(a->count_edges(), at_a.count());
    b->set_edge(nullptr);
    EDGE* foreign = nullptr;
    ENTITY_LIST all;
    get_edges(block, all);
    for (int i = 0; i < all.count() && foreign == nullptr; ++i) {
        auto* e = static_cast<EDGE*>(all[i]);
        if (e->start() != c && e->end() != c) {
            foreign = e;
        }
    }
    c->add_edge(foreign);

    ASSERT_TRUE(api_fix_edge_group(block, count).ok());
    // At `a` all links but one are surplus, `b` lacks its link, and `c` has one too many. With
    // three edges at `a` that makes 2 + 1 + 1 = 4 repairs.
    EXPECT_EQ(count, (at_a.count() - 1) + 1 + 1);
    expect_links_consistent(block);
    const int first = count;
    ASSERT_TRUE(api_fix_edge_group(block, count).ok());
    EXPECT_EQ(count, first) << "a second call finds nothing to repair";
    EXPECT_FALSE(api_fix_edge_group(nullptr, count).ok());
    delete_model(block);
}

TEST(NonManifold, VertexAndEdgeQueriesAndUnzip) {
    // The second cube's origin falls on the first one's far corner (1, 1, 1), so there are 8 + 8 -
    // 1 = 15 vertices. With offset (1, 1, 0) the cubes instead share the edge from (1, 1, 0) to
    // (1, 1, 1).
    BODY* at_vertex = make_two_cubes({1, 1, 1});
    BODY* at_edge = make_two_cubes({1, 1, 0});
    BODY* block = make_block();

    ENTITY_LIST vertices;
    get_vertices(at_vertex, vertices);
    VERTEX* shared = nullptr;
    for (int i = 0; i < vertices.count(); ++i) {
        if (nonmanifold_vertex(static_cast<VERTEX*>(vertices[i]))) {
            // Checked before the assignment, so a second non-manifold vertex fails here; the
            // ASSERT after the loop covers finding none.
            EXPECT_EQ(shared, nullptr) << "only the shared corner is non-manifold";
            shared = static_cast<VERTEX*>(vertices[i]);
        }
    }
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(is_nonmanifold(shared));

    // Returns how many such edges there are, not just whether one exists.
    auto any_nonmanifold_edge = [](BODY* b) {
        ENTITY_LIST edges;
        get_edges(b, edges);
        int n = 0;
        for (int i = 0; i < edges.count(); ++i) {
            n += nonmanifold_edge(static_cast<EDGE*>(edges[i])) ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(any_nonmanifold_edge(at_edge), 1);
    EXPECT_EQ(any_nonmanifold_edge(block), 0);
    ENTITY_LIST block_vertices;
    get_vertices(block, block_vertices);
    EXPECT_FALSE(nonmanifold_vertex(static_cast<VERTEX*>(block_vertices[0])));

    ENTITY_LIST made;
    ASSERT_TRUE(api_frame(bb_type::api, [&] { unzip_nonmanifold_vertex(shared, made); }).ok());
    EXPECT_EQ(made.iteration_count(), 1);
    // `shared` stays with one cube and the new vertex serves the other, so 15 vertices become 16
    // and neither of the two is non-manifold.
    EXPECT_EQ(count_of(at_vertex, get_vertices), 16);
    EXPECT_FALSE(nonmanifold_vertex(shared));
    EXPECT_FALSE(nonmanifold_vertex(static_cast<VERTEX*>(made[0])));
    expect_links_consistent(at_vertex);
    delete_model(at_vertex);
    delete_model(at_edge);
    delete_model(block);
}

}  // namespace
