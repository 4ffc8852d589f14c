// The unstable-vertex graph's classes: the unstable-group surface node and
// its pairs, the UV surface-set node, and the UV arc's orientation rules;
// their saves, copies and use counts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/unstable_surface_node.hpp"
#include "heal/veviruza/solver/uv_arc.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"
#include "platform/cellular/group.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// The plane lies at z = height with its normal along +z and belongs to no face. add() takes one
// use for the caller, so a test must end with a matching remove(1).
PLANE* loose_plane(double height) {
    auto* p = new PLANE(QOR::position(0, 0, height), QOR::unit_vector(0, 0, 1));
    p->add();
    return p;
}

bool has(const std::string& text, const std::string& token) {
    return text.find(token) != std::string::npos;
}

// Three surfaces of one unstable group (a, b, c), with the group's node on
// a, and two neighbours outside: a plain node on d and a second unstable
// group {e, f} with its node on e.
struct two_groups {
    // planes[i] lies at z = i and is the same object as the i-th of a to f; the vector lets the
    // destructor walk all six.
    std::vector<PLANE*> planes;
    PLANE *a, *b, *c, *d, *e, *f;
    GROUP* first_group;
    GROUP* second_group;
    ZM_Unstable_SurfSnap* node;
    ZM_Unstable_SurfSnap* other_group_node;
    ZM_SurfSnap* plain;

    two_groups() {
        for (int i = 0; i < 6; ++i) {
            planes.push_back(loose_plane(i));
        }
        a = planes[0], b = planes[1], c = planes[2], d = planes[3], e = planes[4], f = planes[5];
        first_group = new GROUP(a);
        for (PLANE* member : {a, b, c}) {
            new ATTRIB_ZM_UVERTEX_GROUP(member, first_group);
        }
        second_group = new GROUP(e);
        for (PLANE* member : {e, f}) {
            new ATTRIB_ZM_UVERTEX_GROUP(member, second_group);
        }
        node = new ZM_Unstable_SurfSnap(a);
        other_group_node = new ZM_Unstable_SurfSnap(e);
        plain = new ZM_SurfSnap(d);
        // The element type is spelled out because the three pointers have different classes, so a
        // bare braced list would not deduce. Each add() is the holder's use, which the destructor
        // gives back.
        for (ZM_GNode* n : std::vector<ZM_GNode*>{node, other_group_node, plain}) {
            n->add();
        }
    }
    // Nodes go before planes. cleanup() makes the node's attribute return its use, so the
    // remove(1) after it gives back the holder's use with no attribute still naming the node.
    ~two_groups() {
        for (ZM_GNode* n : std::vector<ZM_GNode*>{node, other_group_node, plain}) {
            n->cleanup();
            n->remove(1);
        }
        for (PLANE* p : planes) {
            // The lookup is null for d, which joined no group. Losing a, b and c, then e and f,
            // empties both groups, and a group goes with its last member, so neither GROUP is
            // removed by hand.
            if (ATTRIB_ZM_UVERTEX_GROUP* g = zm_find_uvertex_group_attrib(p)) {
                g->lose();
            }
            p->remove(1);
        }
    }
};

TEST(SolverUVGraphClasses, UnstableNodeSitsOnItsSurfaceWithTheSubclassAttribute) {
    two_groups g;
    // The lookup starts from the surface and the checks below go round the whole link: surface to
    // attribute, attribute to node, then node back to attribute and surface. A link set on one
    // side only would fail one of them.
    ATTRIB_ZM_UNSTABLE_SURF* attrib = ATTRIB_ZM_UNSTABLE_SURF::find(g.a);
    ASSERT_NE(attrib, nullptr);
    EXPECT_EQ(attrib->get_zm_surf_snap(), g.node);
    EXPECT_EQ(g.node->surface_attrib(), attrib);
    EXPECT_EQ(g.node->owner_surface(), g.a);
    EXPECT_EQ(g.node->group(), g.first_group);
    EXPECT_EQ(ATTRIB_ZM_SURFACE_SNAP::get_snap_node(g.a), nullptr)
        << "the plain lookup does not answer the subclass";
    EXPECT_EQ(g.node->use_count(), 2) << "the holder's and the attribute's";
}

// The pairs are found in either order; partners are gathered per surface
// and, for another unstable node, over the members of its group.
TEST(SolverUVGraphClasses, PairsAndPartners) {
    two_groups g;
    g.node->add_pair(g.a, g.d);
    g.node->add_pair(g.b, g.d);
    g.node->add_pair(g.c, g.f);
    // This is the fourth pair and the answer is 3, the number of pairs recorded before it, so
    // add_pair counts from zero.
    EXPECT_EQ(g.node->add_pair(g.b, g.e), 3);

    struct pair_row {
        const SURFACE* x;
        const SURFACE* y;
        int expected;
    };
    // The last two rows are the misses: a and b both occur in pairs but not with each other, and d
    // is not taken as paired with itself.
    for (const pair_row& r : std::vector<pair_row>{{g.a, g.d, 1},
                                                   {g.d, g.a, 1},
                                                   {g.c, g.f, 1},
                                                   {g.f, g.c, 1},
                                                   {g.a, g.b, 0},
                                                   {g.d, g.d, 0}}) {
        EXPECT_EQ(g.node->has_pair(r.x, r.y), r.expected);
    }

    struct partner_row {
        const char* what;
        const ZM_GNode* other;
        int count;
        std::vector<SURFACE*> partners;
    };
    // d stands in two of the four pairs, (a, d) and (b, d), so its partners are a and b.
    ENTITY_LIST of_d;
    EXPECT_EQ(g.node->partners_of_surface(g.d, of_d), 2);
    EXPECT_EQ(of_d.count(), 2);
    // The plain node stands for d alone, which gives a and b. The other group's node sits on e but
    // is asked for e and f: (b, e) gives b and (c, f) gives c. The node itself has no partners.
    const std::vector<partner_row> rows = {
        {"itself", g.node, 0, {}},
        {"a plain node", g.plain, 2, {g.a, g.b}},
        {"another group's node, over its members", g.other_group_node, 2, {g.b, g.c}},
    };
    for (const partner_row& r : rows) {
        // A fresh list per row keeps the partners of one row out of the next row's count.
        ENTITY_LIST out;
        EXPECT_EQ(g.node->partners_of_node(r.other, out), r.count) << r.what;
        // An equal count plus a successful lookup of each expected surface fixes the content
        // without fixing the order. lookup() answers a negative number for an absent entity.
        ASSERT_EQ(out.count(), static_cast<int>(r.partners.size())) << r.what;
        for (SURFACE* s : r.partners) {
            EXPECT_GE(out.lookup(s), 0) << r.what;
        }
    }
}

// The node's kind is the aggregate's unstable tag; a UV surface node is of
// the plain kind; without an aggregate neither has one. The sort of
// outgoing nodes puts the unstable kind first.
TEST(SolverUVGraphClasses, KindsFollowTheAggregateTags) {
    BODY* body = make_block_with_geometry();
    ENTITY_LIST faces;
    get_faces(body, faces);
    auto surface_of = [&](int i) { return static_cast<FACE*>(faces[i])->geometry(); };
    auto* unstable = new ZM_Unstable_SurfSnap(surface_of(0));
    auto* uv = new ZM_UVSurfSnap(surface_of(1));
    auto* plain_a = new ZM_SurfSnap(surface_of(2));
    auto* plain_b = new ZM_SurfSnap(surface_of(3));
    auto* hub = new ZM_SurfSnap(surface_of(4));
    const std::vector<ZM_SurfSnap*> nodes = {unstable, uv, plain_a, plain_b, hub};
    for (ZM_SurfSnap* n : nodes) {
        n->add();
        // The node reaches the aggregate through this body, so type() can answer a tag only once
        // the body is set and carries the attribute.
        n->set_body_for_change(body);
    }
    // The nodes exist before the aggregate. Null here and a tag after the attribute is made show
    // that the kind is not fixed at construction.
    EXPECT_EQ(unstable->type(), nullptr);
    EXPECT_EQ(uv->type(), nullptr);
    auto* aggregate = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    EXPECT_EQ(unstable->type(), aggregate->unstable_node_tag());
    EXPECT_EQ(uv->type(), aggregate->plain_node_tag());
    EXPECT_EQ(hub->type(), aggregate->plain_node_tag());

    // The unstable node is handed over last, so finding it at index 0 afterwards proves that the
    // sort moved it. The order of the two plain nodes is left open.
    ENTITY_LIST outs = entity_list_of({plain_a, plain_b, unstable});
    hub->set_outgoing_nodes(outs);
    hub->sort_outgoing_nodes();
    EXPECT_EQ(hub->out_nodes()[0], unstable);

    // The nodes sit on surfaces of the block, so they are released before the model is deleted.
    for (ZM_SurfSnap* n : nodes) {
        n->cleanup();
        n->remove(1);
    }
    delete_model(body);
}

TEST(SolverUVGraphClasses, UVSurfaceNodeListsItsSetOnce) {
    std::vector<PLANE*> planes = {loose_plane(0), loose_plane(1)};
    auto* node = new ZM_UVSurfSnap(planes[0]);
    node->add();
    // A UV surface node hangs on its surface by the same attribute class as the unstable-group
    // node, although its kind is the plain one.
    EXPECT_EQ(ATTRIB_ZM_UNSTABLE_SURF::find(planes[0])->get_zm_surf_snap(), node);
    node->add_surface(planes[1]);
    // planes[0] is already in the set from the constructor, so adding it again changes nothing,
    // and a null surface is ignored. Three calls therefore raise the count only from 1 to 2.
    node->add_surface(planes[0]);
    node->add_surface(nullptr);
    EXPECT_EQ(node->get_surface_count(), 2);
    EXPECT_EQ(node->get_first_surface(), planes[0]);
    EXPECT_EQ(node->get_vertex_count(), 0);
    // cleanup() empties the set and takes the attribute off the surface, but the node itself lives
    // on through the holder's use until remove(1).
    node->cleanup();
    EXPECT_EQ(node->get_surface_count(), 0);
    EXPECT_EQ(ATTRIB_ZM_UNSTABLE_SURF::find(planes[0]), nullptr);
    EXPECT_EQ(node->use_count(), 1) << "the attribute gave its use back";
    node->remove(1);
    for (PLANE* p : planes) {
        p->remove(1);
    }
}

// A vertex node at the corner of a block, joined to surface-set nodes: the
// first holds the three faces at the corner, each other one a single
// corner face.
struct corner_graph {
    // The member initializer runs before the constructor body, which already needs the block to
    // list its vertices.
    BODY* body = make_block_with_geometry();
    VERTEX* corner;
    ZM_UVertSnap* vertex_node;
    std::vector<ZM_UVSurfSnap*> sets;
    std::vector<ZM_UV_GArc_Snap*> arcs;

    // set_count must be at least 1, because sets[0] is filled at the end without a check. arcs[i]
    // joins the vertex node to sets[i], so one index serves both vectors.
    explicit corner_graph(int set_count) {
        ENTITY_LIST vertices;
        get_vertices(body, vertices);
        corner = static_cast<VERTEX*>(vertices[0]);
        vertex_node = new ZM_UVertSnap(corner);
        vertex_node->add();
        ENTITY_LIST around;
        vertex_node->get_analytic_surfaces_around_node(around);
        for (int i = 0; i < set_count; ++i) {
            // Set 0 starts on face 0 and the others cycle through the three corner faces: sets 1,
            // 2, 3 and 4 get faces 0, 1, 2 and 0.
            auto* surface = static_cast<SURFACE*>(around[i == 0 ? 0 : (i - 1) % 3]);
            auto* set = new ZM_UVSurfSnap(surface);
            set->add();
            sets.push_back(set);
            // The vertex node is the arc's start, so forward means out of the vertex. The sense
            // given here is not yet entered in the nodes' in and out lists; set_direction or
            // force_direction does that.
            auto* arc =
                ZM_UV_GArc_Snap::create(vertex_node, set, ZM_GARC_FORWARD, ZM_GARC_UNSTABLE_VERTEX);
            arc->add();
            arcs.push_back(arc);
        }
        // The face that set 0 was built on comes round again here and is kept once, so the set
        // ends with three faces.
        for (int i = 0; i < around.count(); ++i) {
            sets[0]->add_surface(static_cast<SURFACE*>(around[i]));
        }
    }
    // Arcs are released first because they refer to the nodes at both ends; the nodes follow, and
    // the block whose vertex and surfaces they use goes last.
    ~corner_graph() {
        for (ZM_UV_GArc_Snap* arc : arcs) {
            arc->cleanup();
            arc->remove(1);
        }
        vertex_node->cleanup();
        vertex_node->remove(1);
        for (ZM_UVSurfSnap* set : sets) {
            set->cleanup();
            set->remove(1);
        }
        delete_model(body);
    }
    bool into_vertex(int arc) const {
        // Both ends must agree: the set in the vertex node's in list and the vertex node in the
        // set's out list. An entry at one end only answers false.
        return vertex_node->in_nodes().lookup(sets[static_cast<std::size_t>(arc)]) >= 0 &&
               sets[static_cast<std::size_t>(arc)]->out_nodes().lookup(vertex_node) >= 0;
    }
    bool out_of_vertex(int arc) const {
        return vertex_node->out_nodes().lookup(sets[static_cast<std::size_t>(arc)]) >= 0 &&
               sets[static_cast<std::size_t>(arc)]->in_nodes().lookup(vertex_node) >= 0;
    }
};

TEST(SolverUVGraphClasses, CommonSurfacesOfVertexAndSet) {
    // Set 1 was built on one corner face and never enlarged, so it shares one surface with the
    // vertex node, against three for set 0.
    corner_graph g(2);
    ENTITY_LIST common;
    g.vertex_node->get_common_analytic_surfaces_from_node(g.sets[0], common);
    EXPECT_EQ(common.count(), 3);
    ENTITY_LIST with_second;
    g.vertex_node->get_common_analytic_surfaces_from_node(g.sets[1], with_second);
    EXPECT_EQ(with_second.count(), 1);
}

// set_direction: the vertex node receives arcs while more than one of its
// neighbours is not an in-neighbour, whatever the asked sense; a repeated
// call leaves one entry per list.
TEST(SolverUVGraphClasses, SetDirectionFollowsTheVertexCounts) {
    corner_graph g(3);
    EXPECT_EQ(g.vertex_node->in_degree() + g.vertex_node->out_degree(), 0)
        << "made arcs enter no list";
    struct step {
        int arc;
        ZM_GArcDir asked;
        bool into;
        int in_after;
        int out_after;
    };
    // There are three neighbours. Before the first step none is an in-neighbour (3 > 1), before
    // the second two are not (2 > 1), so both arcs go in, one asked forward and one backward. Then
    // one is left (1 > 1 fails) and arc 2 goes out. Repeating that call keeps the counts at 2 and
    // 1, and undirecting arc 1 drops the in count to 1.
    const std::vector<step> steps = {
        {0, ZM_GARC_FORWARD, true, 1, 0},     {1, ZM_GARC_BACKWARD, true, 2, 0},
        {2, ZM_GARC_FORWARD, false, 2, 1},    {2, ZM_GARC_FORWARD, false, 2, 1},
        {1, ZM_GARC_UNDIRECTED, false, 1, 1},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const step& s = steps[i];
        g.arcs[static_cast<std::size_t>(s.arc)]->set_direction(s.asked);
        // An undirected arc must stand in neither list, so into and its negation cannot both
        // describe it; the row's into value is not read in that case.
        if (s.asked != ZM_GARC_UNDIRECTED) {
            EXPECT_EQ(g.into_vertex(s.arc), s.into) << "step " << i;
            EXPECT_EQ(g.out_of_vertex(s.arc), !s.into) << "step " << i;
        } else {
            EXPECT_FALSE(g.into_vertex(s.arc) || g.out_of_vertex(s.arc)) << "step " << i;
        }
        EXPECT_EQ(g.vertex_node->in_degree(), s.in_after) << "step " << i;
        EXPECT_EQ(g.vertex_node->out_degree(), s.out_after) << "step " << i;
    }
}

// force_direction keeps the asked sense unless the vertex node's out nodes
// and the surfaces it shares with the set node would number more than
// three.
TEST(SolverUVGraphClasses, ForceDirectionIsBoundedAtThreeSurfaces) {
    struct row {
        const char* what;
        int outs_before;  // arcs 1.. forced out of the vertex first
        int arc;
        ZM_GArcDir asked;
        ZM_GArcDir stored;
    };
    // The sum of out nodes and shared surfaces decides: 0 + 3 = 3 passes, 1 + 3 = 4 does not, 3 +
    // 1 = 4 does not, 2 + 1 = 3 passes. A refused arc is stored as undirected, not turned round.
    const std::vector<row> rows = {
        {"a set of three corner faces, nothing out yet", 0, 0, ZM_GARC_FORWARD, ZM_GARC_FORWARD},
        {"the three corner faces after one out node", 1, 0, ZM_GARC_FORWARD, ZM_GARC_UNDIRECTED},
        {"into the vertex is bounded too", 1, 0, ZM_GARC_BACKWARD, ZM_GARC_UNDIRECTED},
        {"three out nodes and one shared face", 3, 4, ZM_GARC_FORWARD, ZM_GARC_UNDIRECTED},
        {"two out nodes and one shared face", 2, 4, ZM_GARC_FORWARD, ZM_GARC_FORWARD},
        {"undirected stays undirected", 0, 0, ZM_GARC_UNDIRECTED, ZM_GARC_UNDIRECTED},
    };
    for (const row& r : rows) {
        // Five sets leave arc 4 free even when arcs 1 to 3 have been forced out. The graph is
        // rebuilt per row because forced arcs stay in the lists.
        corner_graph g(5);
        for (int i = 1; i <= r.outs_before; ++i) {
            g.arcs[static_cast<std::size_t>(i)]->force_direction(ZM_GARC_FORWARD);
        }
        // The setup obeys the same bound: arcs 1, 2 and 3 each share one face, giving 0 + 1, 1 + 1
        // and 2 + 1, so all of them may go out. Were one refused, the row would test another case.
        ASSERT_EQ(g.vertex_node->out_degree(), r.outs_before) << r.what;
        ENTITY_LIST shared;
        g.vertex_node->get_common_analytic_surfaces_from_node(
            g.sets[static_cast<std::size_t>(r.arc)], shared);
        ZM_UV_GArc_Snap* arc = g.arcs[static_cast<std::size_t>(r.arc)];
        arc->force_direction(r.asked);
        EXPECT_EQ(arc->direction(), r.stored) << r.what << " (shared " << shared.count() << ")";
        // The stored sense and the node lists are checked against each other; for an undirected
        // result both must be false.
        const bool out = g.out_of_vertex(r.arc);
        const bool in = g.into_vertex(r.arc);
        EXPECT_EQ(out, r.stored == ZM_GARC_FORWARD) << r.what;
        EXPECT_EQ(in, r.stored == ZM_GARC_BACKWARD) << r.what;
    }
}

// Saved as names only: the second save of the restored entities gives the
// same bytes, and the restored nodes and arcs are bare.
TEST(SolverUVGraphClasses, SaveRestoreRoundTrip) {
    std::vector<PLANE*> planes = {loose_plane(0), loose_plane(1)};
    // Default-constructed entities have no surface and no ends, and no add() is called on them,
    // which is why the test ends them with lose() and not remove(1).
    auto* unstable = new ZM_Unstable_SurfSnap;
    auto* uv = new ZM_UVSurfSnap;
    auto* arc = new ZM_UV_GArc_Snap;
    const ENTITY_LIST roots = entity_list_of({unstable, uv, arc});
    const std::string text = save_entities(roots);
    // The names run from the most derived class down to its bases, each followed by its level: 5,
    // 4, 3.
    EXPECT_TRUE(has(text, "N\"ZM_Unstable_SurfSnap\"5 N\"ZM_SurfSnap\"4 N\"ZM_GNode\"3"));
    EXPECT_TRUE(has(text, "N\"ZM_UVSurfSnap\"5 N\"ZM_SurfSnap\"4 N\"ZM_GNode\"3"));
    // Levels 4 and 3 of the arc carry the same name, so this record does not mention
    // ZM_UV_GArc_Snap; the restored arc is accordingly tested as a ZM_GArc.
    EXPECT_TRUE(has(text, "N\"ZM_GArc\"4 N\"ZM_GArc\"3 N\"attrib_ZM\"2"));
    const ENTITY_LIST restored = restore_entities(text);
    ASSERT_EQ(restored.count(), 3);
    EXPECT_TRUE(is_ZM_Unstable_SurfSnap(restored[0]));
    // The two node classes are siblings below ZM_SurfSnap, so one must not answer the other's type
    // test.
    EXPECT_TRUE(is_ZM_UVSurfSnap(restored[1]) && !is_ZM_Unstable_SurfSnap(restored[1]));
    EXPECT_TRUE(is_ZM_GArc(restored[2]) && static_cast<ZM_GArc*>(restored[2])->degree() == 0);
    EXPECT_EQ(static_cast<ZM_Unstable_SurfSnap*>(restored[0])->pair_count(), 0);
    EXPECT_EQ(static_cast<ZM_UVSurfSnap*>(restored[1])->surface_attrib(), nullptr);
    EXPECT_EQ(save_entities(restored), text);
    for (const ENTITY_LIST* l : {&roots, &restored}) {
        for (int i = 0; i < l->count(); ++i) {
            (*l)[i]->lose();
        }
    }
    for (PLANE* p : planes) {
        p->remove(1);
    }
}

// A copy of a surface takes its unstable node along; the copied node keeps
// its pairs, naming the copied surfaces, and finds its copied attribute.
TEST(SolverUVGraphClasses, CopyKeepsPairsOnTheCopiedSurfaces) {
    PLANE* a = loose_plane(0);
    PLANE* d = loose_plane(1);
    auto* node = new ZM_Unstable_SurfSnap(a);
    node->add();
    node->add_pair(a, d);
    pointer_map map;
    // Only a is asked for. The node comes along through a's attribute and d through the node's
    // pair, and the map gives the copy of each original.
    const ENTITY_LIST copies = copy_entities(entity_list_of({a}), false, &map);
    auto* a_copy = static_cast<SURFACE*>(copies[0]);
    auto* node_copy = static_cast<ZM_Unstable_SurfSnap*>(map.find(node));
    auto* d_copy = static_cast<SURFACE*>(map.find(d));
    ASSERT_NE(node_copy, nullptr);
    ASSERT_NE(d_copy, nullptr);
    EXPECT_EQ(node_copy->owner_surface(), a_copy);
    EXPECT_EQ(ATTRIB_ZM_UNSTABLE_SURF::find(a_copy)->get_zm_surf_snap(), node_copy);
    ASSERT_EQ(node_copy->pair_count(), 1);
    EXPECT_EQ(node_copy->has_pair(a_copy, d_copy), 1);
    // The pair was redirected, not duplicated: the copied node no longer knows the original
    // surfaces.
    EXPECT_EQ(node_copy->has_pair(a, d), 0);
    EXPECT_EQ(node_copy->use_count(), 1) << "the copied attribute's";

    for (ZM_Unstable_SurfSnap* n : {node, node_copy}) {
        // The copied node has only its attribute's use, which cleanup() gives back. The extra use
        // keeps it alive through that call: 1, 2, 1, then 0 at remove(1). The original goes 2, 3,
        // 2, 1, and its last use is returned further down.
        n->add();
        n->cleanup();
        n->remove(1);
    }
    EXPECT_EQ(ATTRIB_ZM_UNSTABLE_SURF::find(a_copy), nullptr);
    // No add() was called on the copies here, so they are deleted as models, while the two
    // original planes give back the use taken in loose_plane.
    delete_model(a_copy);
    delete_model(d_copy);
    node->remove(1);
    a->remove(1);
    d->remove(1);
}

// The unstable-group node fits the members paired with its out nodes and
// moves them by one transform; a plain node fitted to an unstable node
// takes the members that node paired with it. Planes at heights: the
// members a (the node's own) and b, c, and the neighbour d.
TEST(SolverUVGraphClasses, UnstableGroupSnaps) {
    struct row {
        const char* what;
        bool snap_plain;          // snap the plain node (fitted to the group) instead
        // Each row starts with member 0, because the unstable node is built on a, which must
        // belong to the group.
        std::vector<int> group;   // members, 0 = a, 1 = b, 2 = c
        std::vector<int> paired;  // members paired with d
        double b_height;
        double d_height;
        int expected;
        double b_after;
        double d_after;
    };
    // In the second row b is paired with d, so it drops from 0.003 to d's height 0 and the answer
    // is 1. In the third b and c are both constrained to d, and b stays at 0.003 with answer 0. In
    // the last the roles turn: d moves from 0.003 to b's height 0.
    const std::vector<row> rows = {
        {"a group of one", false, {0}, {}, 0.003, 0.0, 0, 0.003, 0.0},
        {"a member paired with the neighbour moves onto it",
         false,
         {0, 1},
         {1},
         0.003,
         0.0,
         1,
         0.0,
         0.0},
        {"two constrained members and no unstable neighbour",
         false,
         {0, 1, 2},
         {1, 2},
         0.003,
         0.0,
         0,
         0.003,
         0.0},
        {"a neighbour fitted to the member paired with it",
         true,
         {0, 1},
         {1},
         0.0,
         0.003,
         1,
         0.0,
         0.0},
    };
    for (const row& r : rows) {
        PLANE* a = loose_plane(0.0);
        PLANE* b = loose_plane(r.b_height);
        // c exists in every row, but is a group member only where the row lists it.
        PLANE* c = loose_plane(0.0);
        PLANE* d = loose_plane(r.d_height);
        const std::vector<PLANE*> members = {a, b, c};
        auto* group = new GROUP(a);
        for (int m : r.group) {
            new ATTRIB_ZM_UVERTEX_GROUP(members[static_cast<std::size_t>(m)], group);
        }
        auto* unstable = new ZM_Unstable_SurfSnap(a);
        auto* plain = new ZM_SurfSnap(d);
        for (ZM_GNode* n : std::vector<ZM_GNode*>{unstable, plain}) {
            n->add();
        }
        // Pairs are recorded on the unstable node in both modes; when the plain node is snapped,
        // it reads them from that neighbour.
        for (int m : r.paired) {
            unstable->add_pair(members[static_cast<std::size_t>(m)], d);
        }
        int answer = 0;
        if (r.snap_plain) {
            // The out nodes are what a node is fitted to, so the node being snapped gets the other
            // one as its outgoing node.
            plain->set_outgoing_nodes(entity_list_of({unstable}));
            answer = plain->snap_out(ZM_SNAP_GROUPS_ONLY);
        } else {
            unstable->set_outgoing_nodes(entity_list_of({plain}));
            answer = unstable->snap_out(ZM_SNAP_GROUPS_ONLY);
        }
        EXPECT_EQ(answer, r.expected) << r.what;
        // The tolerance is far below the 0.003 gap, so a plane that failed to move, or moved only
        // part of the way, is caught.
        EXPECT_NEAR(b->root_point().z(), r.b_after, 1e-12) << r.what;
        EXPECT_NEAR(d->root_point().z(), r.d_after, 1e-12) << r.what;
        EXPECT_NEAR(a->root_point().z(), 0.0, 1e-12) << r.what << ": the node's own surface stays";
        for (ZM_GNode* n : std::vector<ZM_GNode*>{unstable, plain}) {
            n->cleanup();
            n->remove(1);
        }
        for (PLANE* p : {a, b, c, d}) {
            // Planes outside the row's group, d among them, have no membership to lose.
            if (ATTRIB_ZM_UVERTEX_GROUP* g = zm_find_uvertex_group_attrib(p)) {
                g->lose();
            }
            p->remove(1);
        }
    }
}

}  // namespace
