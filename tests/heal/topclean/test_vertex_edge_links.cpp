// Vertex-edge links, vertex replacement and edge collapse.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heal/veviruza/topclean/replace_vertex.hpp"
#include "heal/veviruza/topclean/vertex_edge_links.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

// Edits the links from vertices to edges, replaces vertices and collapses edges, then checks the
// topology that is left. A vertex needs one link for each group of edges that can be reached from
// one another around it, and the edits must keep that rule. Two helpers verify it independently
// after the larger edits: one asks the topology utilities whether links need repair, the other
// walks the loops. Saved text shows that refused or rolled-back edits leave no trace.
std::string save_of(ENTITY* e) {
    ENTITY_LIST l;
    l.add(e);
    return save_entities(l);
}

// An edge of the body at the vertex, other than `not_this`.
EDGE* edge_at(ENTITY* body, VERTEX* v, EDGE* not_this = nullptr) {
    // The first match in list order wins, and null means that no other edge touches the vertex.
    ENTITY_LIST edges;
    get_edges(body, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e != not_this && (e->start() == v || e->end() == v)) {
            return e;
        }
    }
    return nullptr;
}

// Two squares that share one corner vertex (1, 1) and nothing else: two
// edge groups at that vertex.
BODY* squares_touching_at_a_corner() {
    // Index 2, the corner (1, 1, 0), is the only one used by both faces, so they have a vertex in
    // common but no edge through which a walk could pass from one to the other.
    return body_of_shell(
        build_shell({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}},
                    {{0, 1, 2, 3}, {2, 4, 5, 6}}, true, DOUBLE_SIDED));
}

// Every vertex of the body keeps exactly one valid link per edge group, as
// the topology utilities judge it.
void expect_links_consistent(BODY* body, const char* where) {
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        // A result of 0 means that there was nothing to repair.
        EXPECT_EQ(fix_vertex_edge_links(static_cast<VERTEX*>(vertices[i])), 0) << where;
    }
}

// Every loop of the body is a closed ring whose coedges meet end to start.
void expect_loops_closed(BODY* body, const char* where) {
    ENTITY_LIST loops;
    get_loops(body, loops);
    for (int i = 0; i < loops.count(); ++i) {
        COEDGE* start = static_cast<LOOP*>(loops[i])->start();
        ASSERT_NE(start, nullptr) << where;
        COEDGE* c = start;
        do {
            // The walk stops here rather than follow a null link. A fatal assertion leaves only
            // this helper, so the calling test goes on to its next check.
            ASSERT_NE(c->next(), nullptr) << where;
            EXPECT_EQ(c->next()->previous(), c) << where;
            EXPECT_EQ(c->end(), c->next()->start()) << where;
            EXPECT_FALSE(c->is_lost()) << where;
            c = c->next();
        } while (c != start);
    }
}

TEST(VertexEdgeLinks, EachEndGetsOneLinkPerEdgeGroup) {
    {
        BODY* block = make_block();
        VERTEX* v = vertex_at(block, {0, 0, 0});
        EDGE* e = edge_at(block, v);
        // Removes the links the vertex had, so the first call has to add one and the second, for
        // another edge of the same group, finds it by walking round the vertex.
        v->set_edge(nullptr);
        EXPECT_EQ(zm_link_edge_to_vertices(e), 1) << "no link: the edge is added";
        EXPECT_EQ(v->count_edges(), 1);
        EXPECT_EQ(zm_link_edge_to_vertices(edge_at(block, v, e)), 0) << "one link reaches it";

        // Makes a duplicate on purpose: excluding the edge already linked ensures that the second
        // link goes to a different edge of the same group.
        v->add_edge(edge_at(block, v, v->edge(0)));
        ASSERT_EQ(v->count_edges(), 2);
        EXPECT_EQ(zm_link_edge_to_vertices(e), 1) << "two links of one group: one goes";
        EXPECT_EQ(v->count_edges(), 1);
        expect_links_consistent(block, "block");
        delete_model(block);
    }
    {
        BODY* squares = squares_touching_at_a_corner();
        VERTEX* corner = vertex_at(squares, {1, 1, 0});
        ASSERT_EQ(corner->count_edges(), 1) << "a new edge links only a vertex without links";
        EDGE* second = edge_between(squares, {1, 1, 0}, {2, 1, 0});
        EDGE* first = edge_between(squares, {1, 0, 0}, {1, 1, 0});
        // The corner's one link already belongs to the first square's group, so only the second
        // square's edge has something to add.
        EXPECT_EQ(zm_link_edge_to_vertices(first), 0);
        EXPECT_EQ(zm_link_edge_to_vertices(second), 1) << "the second group gets its link";
        EXPECT_EQ(corner->count_edges(), 2);
        expect_links_consistent(squares, "squares");

        // The result is the number of links removed: 1 now, and 0 when the same group is dropped
        // again below.
        EXPECT_EQ(zm_drop_vertex_edges_of_group(corner, second), 1);
        ASSERT_EQ(corner->count_edges(), 1);
        EXPECT_EQ(zm_is_edge_in_vertex_group(corner, corner->edge(0), first), 1)
            << "the first group keeps its link";
        EXPECT_EQ(zm_drop_vertex_edges_of_group(corner, second), 0);
        delete_model(squares);
    }
}

TEST(VertexEdgeLinks, TheGroupWalkCrossesARecordedPartner) {
    BODY* body = make_two_squares_with_geometry();
    const coincident_pair pair = coincident_edges(body);
    VERTEX* v = pair.first->start();
    EDGE* bottom = edge_between(body, {0, 0, 0}, {1, 0, 0});
    EDGE* far_bottom = edge_between(body, {1, 0, 0}, {2, 0, 0});
    // The two edges meet at v within the first square, so they are one group with no recorded pair
    // needed. The second square's edge is out of reach until the pair is recorded.
    EXPECT_EQ(zm_is_edge_in_vertex_group(v, pair.first, bottom), 1);
    EXPECT_EQ(zm_is_edge_in_vertex_group(v, pair.first, pair.second), 0);
    record_pair(pair.first, pair.second);
    EXPECT_EQ(zm_is_edge_in_vertex_group(v, bottom, pair.second), 1);
    EXPECT_EQ(zm_is_edge_in_vertex_group(v, pair.first, far_bottom), 0)
        << "the partner's own vertex is another vertex: the walk stops at the partner";
    // An edge with no vertices, curve or coedges gives the walk nowhere to start or arrive, so
    // each query answers 0.
    auto* bare = new EDGE(nullptr, nullptr, nullptr);
    EXPECT_EQ(zm_is_edge_in_vertex_group(v, bare, bottom), 0);
    EXPECT_EQ(zm_is_edge_in_vertex_group(v, bottom, bare), 0);
    EXPECT_EQ(zm_drop_vertex_edges_of_group(v, bare), 0);
    delete_model(bare);
    delete_model(body);
}

TEST(VertexEdgeLinks, FixingLinksRelinksAndDropsLinksToEdgesElsewhere) {
    BODY* block = make_block();
    VERTEX* v = vertex_at(block, {0, 0, 0});
    VERTEX* w = vertex_at(block, {1, 1, 1});
    EDGE* elsewhere = edge_at(block, w);
    // Damages the model in two ways: v gets a link to an edge at the opposite corner, which does
    // not touch it, and w loses its links.
    v->add_edge(elsewhere);
    w->set_edge(nullptr);
    const std::string damaged = save_of(block);
    {
        // A null count is accepted, and the repair goes through the frame, so rolling back brings
        // the damage back exactly.
        api_bb_save frame;
        zm_fix_vertex_edge_links(block, nullptr);
        frame.roll_back();
    }
    EXPECT_EQ(save_of(block), damaged);
    int count = -1;
    zm_fix_vertex_edge_links(block, &count);
    // Only the link added at w is counted; the stray one taken off v is not part of the number.
    EXPECT_EQ(count, 1) << "the first edge at w relinks it; the others find that link";
    EXPECT_FALSE(v->edge_linked(elsewhere));
    EXPECT_EQ(w->count_edges(), 1);
    expect_links_consistent(block, "after the fix");
    // A second run finds nothing to do, and overwrites the count instead of adding to it.
    zm_fix_vertex_edge_links(block, &count);
    EXPECT_EQ(count, 0);
    zm_fix_vertex_edge_links(block, nullptr);
    delete_model(block);
}

TEST(VertexReplacement, MovesEveryEdgeEndWithinOneShellOnly) {
    BODY* body = make_two_squares_body();
    const coincident_pair pair = coincident_edges(body);
    VERTEX* old_vertex = pair.first->start();
    VERTEX* new_vertex = pair.second->end();
    ASSERT_NE(old_vertex, new_vertex);
    BODY* other = make_block();
    const std::string before = save_of(body);
    // Replacing a vertex by itself succeeds without doing anything, while a vertex of another
    // shell is refused. The saved text below covers both calls.
    EXPECT_EQ(zm_replace_vertex(old_vertex, old_vertex, nullptr), 1);
    EXPECT_EQ(zm_replace_vertex(old_vertex, vertex_at(other, {0, 0, 0}), nullptr), 0)
        << "another shell";
    EXPECT_EQ(save_of(body), before);

    {
        api_bb_save frame;
        EXPECT_EQ(zm_replace_vertex(old_vertex, new_vertex, nullptr), 1);
        EXPECT_TRUE(old_vertex->is_lost());
        EXPECT_EQ(pair.first->start(), new_vertex);
        EXPECT_EQ(edge_between(body, {0, 0, 0}, {1, 0, 0})->end(), new_vertex);
        ENTITY_LIST around;
        edges_around_vertex(new_vertex, around);
        // Each square brings two edges to the corner: its bottom side and its side on the common
        // line. These remain separate edges, hence four around the vertex and two groups.
        EXPECT_EQ(around.iteration_count(), 4);
        EXPECT_EQ(new_vertex->count_edges(), 2) << "one link for each square's group";
        // The changes are kept this time, not rolled back, because the check after the frame looks
        // at the edited body.
        frame.update_from_bb();
    }
    expect_links_consistent(body, "after the replacement");
    delete_model(other);
    delete_model(body);
}

TEST(EdgeCollapse, KeepsTheVertexWithMoreEdges) {
    struct row {
        const char* what;
        int nx;
        int ny;
        QOR::position a;
        QOR::position b;
        QOR::position kept;  // for a tie, the edge's start is kept
        bool tie;
    };
    // In the 2 x 2 grid the centre has 4 edges, the middle of a side 3 and a corner 2. In the 2 x
    // 1 grid both ends of the inner edge have 3, which makes the tie.
    const std::vector<row> rows = {
        {"four edges against three", 2, 2, {1, 1, 0}, {1, 0, 0}, {1, 1, 0}, false},
        {"two edges against three", 2, 2, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, false},
        {"three edges against three", 2, 1, {1, 0, 0}, {1, 1, 0}, {}, true},
    };
    for (const row& r : rows) {
        BODY* sheet = make_grid_sheet(r.nx, r.ny);
        EDGE* edge = edge_between(sheet, r.a, r.b);
        ASSERT_NE(edge, nullptr) << r.what;
        // Read before the collapse, since the edge is lost afterwards.
        const QOR::position kept_at = r.tie ? edge->start_pos() : r.kept;
        ENTITY_LIST edges_before;
        get_edges(sheet, edges_before);
        ENTITY_LIST vertices_before;
        get_vertices(sheet, vertices_before);
        {
            api_bb_save frame;
            VERTEX* kept = zm_collapse_edge(edge);
            ASSERT_NE(kept, nullptr) << r.what;
            EXPECT_TRUE((kept->position() - kept_at).len() < 1e-9) << r.what;
            EXPECT_TRUE(edge->is_lost()) << r.what;
            frame.update_from_bb();
        }
        ENTITY_LIST edges_after;
        get_edges(sheet, edges_after);
        ENTITY_LIST vertices_after;
        get_vertices(sheet, vertices_after);
        // Exactly one edge and one vertex go. The remaining edges of the dropped vertex must have
        // moved to the kept one, or the ring check below would find coedges that no longer meet.
        EXPECT_EQ(edges_after.iteration_count(), edges_before.iteration_count() - 1) << r.what;
        EXPECT_EQ(vertices_after.iteration_count(), vertices_before.iteration_count() - 1)
            << r.what;
        expect_loops_closed(sheet, r.what);
        expect_links_consistent(sheet, r.what);
        delete_model(sheet);
    }
}

TEST(EdgeCollapse, AWireKeepsItsFirstCoedgeAndALoneLoopIsRefused) {
    BODY* wire_body = make_wire_body();
    WIRE* wire = wire_body->wire();
    EDGE* first = wire->coedge()->edge();
    // Both edges are fetched up front, because the collapse takes the first coedge out of the
    // wire.
    EDGE* second = wire->coedge()->next()->edge();
    VERTEX* kept = zm_collapse_edge(first);
    // The joint with the second edge survives: two edges meet there against one at the free end.
    EXPECT_EQ(kept, second->start());
    // The wire pointed at the coedge that was removed, so it has to move on to the next one, which
    // now heads the chain and has nothing before it.
    EXPECT_EQ(wire->coedge()->edge(), second);
    EXPECT_EQ(wire->coedge()->previous(), nullptr);
    EXPECT_EQ(second->start()->count_edges(), 1);
    delete_model(wire_body);

    // A face on one closed edge: its loop would be left empty.
    auto* v = new VERTEX(new APOINT(1, 0, 0));
    auto* closed = new EDGE(v, v, new CURVE);
    auto* coedge = new COEDGE(closed, FORWARD, nullptr, nullptr);
    // The only coedge is its own neighbour. Taking it out would leave the loop without a start, so
    // the collapse answers null and changes nothing.
    coedge->set_next(coedge);
    coedge->set_previous(coedge);
    BODY* disc = body_of_shell(new SHELL(new FACE(new LOOP(coedge), nullptr, new SURFACE)));
    const std::string before = save_of(disc);
    EXPECT_EQ(zm_collapse_edge(closed), nullptr);
    EXPECT_EQ(save_of(disc), before);
    EXPECT_EQ(zm_collapse_edge(nullptr), nullptr);
    delete_model(disc);
}

TEST(EdgeCollapse, ARolledBackCollapseLeavesTheModelAsItWas) {
    BODY* sheet = make_grid_sheet(2, 2);
    EDGE* bottom_left = edge_between(sheet, {0, 0, 0}, {1, 0, 0});
    EDGE* bottom_right = edge_between(sheet, {1, 0, 0}, {2, 0, 0});
    EDGE* middle = edge_between(sheet, {1, 1, 0}, {1, 0, 0});
    // The two edges do not coincide; they are paired only so that the collapse of one has a
    // recorded partner to release. The save that follows includes this pair.
    record_pair(bottom_left, bottom_right);
    const std::string before = save_of(sheet);
    {
        api_bb_save frame;
        ASSERT_NE(zm_collapse_edge(bottom_left), nullptr);
        EXPECT_EQ(find_edge_stitch_attrib(bottom_right)->partner_edge(), nullptr)
            << "the partner of a collapsed edge lets go of it";
        // The second collapse works on the result of the first, in the same frame: (1, 0) was kept
        // with its 3 edges against the corner's 2, and now gives way to the centre with 4. The
        // rollback has to undo both.
        ASSERT_NE(zm_collapse_edge(middle), nullptr);
        frame.roll_back();
    }
    EXPECT_EQ(save_of(sheet), before);
    // The partner link lives in an attribute, and it must come back together with the topology.
    EXPECT_EQ(find_edge_stitch_attrib(bottom_left)->partner_edge(), bottom_right);
    delete_model(sheet);
}

}  // namespace
