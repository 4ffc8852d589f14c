// Topology links, gathering order, partners, vertex links, replacements and
// deletion.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/attrib.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/kernel/test_attribs.hpp"

namespace {

using namespace kernel_test;

// A text of positions that identifies entities independently of addresses.
std::string describe(const ENTITY_LIST& list) {
    // Vertices give their position and edges the midpoint between their ends, whatever their
    // curve; other kinds give the default position. An edge from 0,0,0 to 1,0,0 becomes
    // "0.5,0.0,0.0 ".
    std::string text;
    for (int i = 0; i < list.count(); ++i) {
        ENTITY* e = list[i];
        QOR::position p;
        if (is_VERTEX(e)) {
            p = static_cast<VERTEX*>(e)->position();
        } else if (is_EDGE(e)) {
            const QOR::position a = static_cast<EDGE*>(e)->start_pos();
            const QOR::position b = static_cast<EDGE*>(e)->end_pos();
            p = QOR::position((a.x() + b.x()) / 2, (a.y() + b.y()) / 2, (a.z() + b.z()) / 2);
        }
        // std::to_string writes six decimals, so three characters keep one decimal of a
        // single-digit, non-negative number: 0.500000 becomes 0.5. Points closer than that can
        // look alike.
        text += std::to_string(p.x()).substr(0, 3) + "," + std::to_string(p.y()).substr(0, 3) +
                "," + std::to_string(p.z()).substr(0, 3) + " ";
    }
    return text;
}

int edges_seen_by_traverse = 0;
// The callback receives nothing but the entity, so its target list is passed through this
// variable, which must be set before record_edge runs.
ENTITY_LIST* traverse_target = nullptr;
int record_edge(ENTITY* e) {
    traverse_target->add(e);
    ++edges_seen_by_traverse;
    // 1 lets the walk go on; 0 would stop it.
    return 1;
}

struct fixture_case {
    const char* name;
    BODY* (*make)();
    int faces;
    int edges;
    int vertices;
    int wires;
};

TEST(Gathering, CountsAndOrderAreStable) {
    // Expected counts follow from sharing. The loose box has 6 faces with 4 edges of their own, so
    // 24 edges and 24 vertices, where the block shares them and has 12 and 8. The open block lacks
    // a face but no edge.
    const fixture_case cases[] = {
        {"block", [] { return make_block(); }, 6, 12, 8, 0},
        {"open block", make_open_block, 5, 12, 8, 0},
        {"two squares", make_two_squares_body, 2, 8, 8, 0},
        {"loose box", make_loose_box, 6, 24, 24, 0},
        {"wire body", make_wire_body, 0, 2, 3, 1},
    };
    for (const fixture_case& c : cases) {
        std::string first_order;
        // The second run builds the same body again at other addresses, so an order that depended
        // on pointers could differ between the runs.
        for (int run = 0; run < 2; ++run) {
            BODY* body = c.make();
            ENTITY_LIST faces;
            ENTITY_LIST edges;
            ENTITY_LIST vertices;
            ENTITY_LIST wires;
            get_faces(body, faces);
            get_edges(body, edges);
            get_vertices(body, vertices);
            get_wires(body, wires);
            EXPECT_EQ(faces.count(), c.faces) << c.name;
            EXPECT_EQ(edges.count(), c.edges) << c.name;
            EXPECT_EQ(vertices.count(), c.vertices) << c.name;
            EXPECT_EQ(wires.count(), c.wires) << c.name;
            ENTITY_LIST traversed;
            // Points at a list local to this run; it is set again before the next walk.
            traverse_target = &traversed;
            traverse_entity(body, EDGE_TYPE, record_edge);
            // Stops the test on a mismatch, because the loop below uses one count to index both
            // lists.
            ASSERT_EQ(traversed.count(), edges.count()) << c.name;
            for (int i = 0; i < edges.count(); ++i) {
                EXPECT_EQ(traversed[i], edges[i]) << c.name << " edge " << i;
            }
            const std::string order = describe(edges) + "|" + describe(vertices);
            if (run == 0) {
                first_order = order;
            } else {
                EXPECT_EQ(order, first_order) << c.name;
            }
            delete_model(body);
        }
    }
}

// An edge that starts and ends at one vertex (a closed curve, a degenerate
// edge at a pole) shows the vertex once, to one walk and to the lists alike.
TEST(Gathering, ClosedEdgeVisitsItsVertexOnce) {
    auto* v = new VERTEX(new APOINT(0, 0, 0));
    auto* e = new EDGE(v, v, nullptr, FORWARD);
    auto* c = new COEDGE(e, FORWARD, nullptr, nullptr);
    // A closed ring of one coedge: it is its own next and previous.
    c->set_next(c);
    c->set_previous(c);
    auto* wire = new WIRE(c);
    auto* body = new BODY;
    body->set_wire(wire);
    wire->set_body(body);
    std::vector<ENTITY*> visited;
    for_each_topology(body, [&](ENTITY* x) {
        visited.push_back(x);
        // True asks for the walk to continue.
        return true;
    });
    // Parents come before what they hold. The vertex stands once at the end although it is both
    // start and end of the edge.
    EXPECT_EQ(visited, (std::vector<ENTITY*>{body, wire, c, e, v}));
    ENTITY_LIST all;
    get_all_topology(body, all);
    EXPECT_EQ(all.count(), 5);
    delete_model(body);
}

TEST(Gathering, BlockOrderFollowsFacesLoopsCoedges) {
    BODY* block = make_block();
    ENTITY_LIST vertices;
    get_vertices(block, vertices);
    // The bottom face's loop runs 0, 3, 2, 1: its first edge gives 0 then 3.
    EXPECT_EQ(describe(vertices),
              "0.0,0.0,0.0 0.0,1.0,0.0 1.0,1.0,0.0 1.0,0.0,0.0 "
              "0.0,0.0,1.0 1.0,0.0,1.0 1.0,1.0,1.0 0.0,1.0,1.0 ");
    // The corner at 0,0,0, where three edges and three faces of the block meet.
    VERTEX* corner = static_cast<VERTEX*>(vertices[0]);
    ENTITY_LIST around;
    get_edges(corner, around);
    EXPECT_EQ(around.count(), 3);
    EXPECT_EQ(around[0], corner->edge(0)) << "the linked edge comes first";
    ENTITY_LIST faces_at_corner;
    get_faces(corner, faces_at_corner);
    EXPECT_EQ(faces_at_corner.count(), 3);
    // The counter is shared with record_edge and may hold a total from an earlier test.
    edges_seen_by_traverse = 0;
    // The first face makes the counter 1 and answers 1, the second makes it 2 and answers 0, so
    // four of the six faces are not visited.
    traverse_entity(block, FACE_TYPE, [](ENTITY*) { return ++edges_seen_by_traverse < 2 ? 1 : 0; });
    EXPECT_EQ(edges_seen_by_traverse, 2) << "the walk stops when the callback answers 0";
    delete_model(block);
}

TEST(Partner, NullAndSelfBothMeanNone) {
    auto pair = make_two_loose_sheets();
    BODY* sheet = pair.first;
    COEDGE* c = sheet->lump()->shell()->face()->loop()->start();
    // A coedge without a partner may store null or itself. Code that walks the ring must treat
    // both as a ring of one, or it would follow null or count the coedge twice.
    for (COEDGE* raw : {static_cast<COEDGE*>(nullptr), c}) {
        c->set_partner(raw);
        EXPECT_EQ(c->partner_or_null(), nullptr);
        EXPECT_EQ(c->edge()->coedge_count(), 1);
        ENTITY_LIST ring;
        coedges_of_edge(c->edge(), ring);
        EXPECT_EQ(ring.count(), 1);
        ENTITY_LIST faces;
        get_faces(c->edge(), faces);
        EXPECT_EQ(faces.count(), 1);
    }
    delete_model(pair.first);
    delete_model(pair.second);
}

TEST(Edge, SameSenseClearsStoredRangeAndBox) {
    BODY* block = make_block();
    EDGE* e = block->lump()->shell()->face()->loop()->start()->edge();
    const QOR::box b(QOR::position(0, 0, 0), QOR::position(1, 1, 1));
    e->set_param_range(QOR::interval(0.0, 2.0));
    e->set_bound(&b);
    // Passes the sense the edge already has: the stored range and box must be dropped even though
    // the direction does not change.
    e->set_sense(e->sense(), 1);
    EXPECT_FALSE(e->has_stored_param_range());
    EXPECT_EQ(e->bound(), nullptr);
    EXPECT_TRUE(e->param_range().empty()) << "a base CURVE gives no parameters";
    delete_model(block);
}

TEST(Vertex, EdgeLinksAndHalfEdgesAgree) {
    auto* v = new VERTEX(new APOINT(0, 0, 0));
    auto* w = new VERTEX(new APOINT(1, 0, 0));
    // Both vertices are unlinked here, so this edge links itself to each. The order matters,
    // because f then finds them linked and adds no link of its own.
    auto* e = new EDGE(v, w, nullptr, FORWARD);
    auto* f = new EDGE(w, v, nullptr, FORWARD);
    EXPECT_EQ(v->edge(0), e) << "a new edge links itself to an unlinked vertex";
    EXPECT_EQ(v->edge(1), nullptr) << "one link per edge group";
    v->add_edge(f);
    EXPECT_EQ(v->edge(1), f);
    // f runs from w to v, so v is its end, and its record at v is {f, true}.
    EXPECT_EQ(v->get_half_edge(1), (half_edge{f, true}));
    v->add_half_edge({f, true});
    EXPECT_EQ(v->count_edges(), 2) << "a record is kept once";
    // Takes away the link, not the edge, which is still alive for lose() below. The later record
    // moves down from index 1 to 0.
    v->delete_edge(e);
    EXPECT_EQ(v->edge(0), f);
    EXPECT_TRUE(v->get_half_edge(1).empty());
    v->set_edge(nullptr);
    EXPECT_EQ(v->count_edges(), 0);
    // No body owns these entities, so they are ended one by one.
    for (ENTITY* x : std::initializer_list<ENTITY*>{e, f, v, w}) {
        x->lose();
    }
}

TEST(Tolerant, ReplacingKeepsCoedgesLinksAndAttributes) {
    BODY* block = make_block();
    EDGE* exact = block->lump()->shell()->face()->loop()->start()->edge();
    VERTEX* start = exact->start();
    auto* mark = new TEST_ATTRIB(exact, 5);
    // Forgets the hooks called so far, so that the log below shows just those of the replacement.
    attrib_hook_log().clear();
    TEDGE* tedge = nullptr;
    ASSERT_EQ(replace_edge_with_tedge(exact, 1, 0, tedge, {}, 0, 0.01), 1);
    EXPECT_TRUE(is_TEDGE(tedge));
    EXPECT_EQ(tedge->get_tolerance(), 0.01);
    // The attribute moves over to the new edge as the same object; it is not copied.
    EXPECT_EQ(mark->owner(), tedge);
    EXPECT_EQ(attrib_hook_log(), std::vector<std::string>{"replace:5"});

    EDGE* back = nullptr;
    replace_tedge_with_edge(tedge, back, 0, 0);
    EXPECT_FALSE(is_TEDGE(back));
    EXPECT_EQ(mark->owner(), back);
    // An edge of the block lies between two faces, so both coedges have to follow the replacement.
    EXPECT_EQ(back->coedge_count(), 2);
    ENTITY_LIST coedges;
    coedges_of_edge(back, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        EXPECT_EQ(static_cast<COEDGE*>(coedges[i])->edge(), back);
    }
    ENTITY_LIST edges;
    get_edges(block, edges);
    EXPECT_TRUE(edges.contains(back));
    // The new edge takes the old one's place, so the count stays 12, and the tolerant edge must be
    // out of reach.
    EXPECT_FALSE(edges.contains(tedge));
    EXPECT_EQ(edges.count(), 12);
    ENTITY_LIST around;
    // The vertex was taken before the replacements and is still in use. Its edge link has to lead
    // to the new edge, or a search from the vertex would reach the replaced one.
    get_edges(start, around);
    EXPECT_TRUE(around.contains(back));
    EXPECT_FALSE(around.contains(tedge));

    TVERTEX* tv = nullptr;
    ASSERT_EQ(replace_vertex_with_tvertex(start, tv), 1);
    EXPECT_EQ(back->start(), tv);
    double edge_tol = 0;
    double vertex_tol = 0;
    // The edge is exact again by now, so the one tolerant vertex accounts for this 1. Once it is
    // replaced as well, the answer is 0.
    EXPECT_EQ(max_tolerance(block, edge_tol, vertex_tol), 1);
    VERTEX* exact_again = nullptr;
    replace_tvertex_with_vertex(tv, exact_again);
    EXPECT_EQ(max_tolerance(block, edge_tol, vertex_tol), 0);
    EXPECT_EQ(exact_again->get_tolerance(), 0.0);
    delete_model(block);
}

TEST(Delete, FaceGoesWithWhatOnlyItUses) {
    BODY* block = make_block();
    FACE* top = block->lump()->shell()->face()->next();
    delete_entity(top);
    ENTITY_LIST faces;
    ENTITY_LIST edges;
    ENTITY_LIST vertices;
    get_faces(block, faces);
    get_edges(block, edges);
    get_vertices(block, vertices);
    EXPECT_EQ(faces.count(), 5);
    EXPECT_EQ(edges.count(), 12) << "every edge of the top face is shared";
    EXPECT_EQ(vertices.count(), 8);
    for (int i = 0; i < edges.count(); ++i) {
        // Checks the edges themselves too: one could still be listed after it had been lost.
        EXPECT_FALSE(edges[i]->is_lost());
    }

    BODY* squares = make_two_squares_body();
    // The squares share nothing, so of 8 edges the 4 of the deleted face go with it.
    delete_entity(squares->lump()->shell()->face());
    ENTITY_LIST left;
    get_edges(squares, left);
    EXPECT_EQ(left.count(), 4) << "loose faces own their edges";
    delete_model(block);
    delete_model(squares);
}

}  // namespace

namespace {

TEST(Gathering, FacesUnderNestedSubshellsAreAllVisited) {
    // shell: face a; subshell s1 (face b) with child s2 (face c); subshell s3 (face d).
    FACE* a = new FACE;
    FACE* b = new FACE;
    FACE* c = new FACE;
    FACE* d = new FACE;
    // Built from the inside out, because s1 takes its child s2 and its sibling s3 as existing
    // objects.
    auto* s2 = new SUBSHELL(c);
    auto* s3 = new SUBSHELL(d);
    auto* s1 = new SUBSHELL(b, s2, s3);
    auto* shell = new SHELL(a, s1);
    // The parents are set by hand: s1 and s3 lie directly under the shell, s2 under s1.
    for (SUBSHELL* s : {s1, s3}) {
        s->set_parent(shell);
    }
    s2->set_parent(s1);
    std::vector<FACE*> seen;
    for (FACE* f = shell->first_face(); f != nullptr; f = f->next_face()) {
        seen.push_back(f);
    }
    // The walk goes down before it goes sideways: after b comes c from the child s2, then d from
    // the sibling s3.
    EXPECT_EQ(seen, (std::vector<FACE*>{a, b, c, d}));
    EXPECT_EQ(shell->face_count(), 4);
    kernel_test::delete_model(shell);
}

}  // namespace
