#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/graph_node.hpp"
#include "heal/veviruza/solver/snap_arc.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

std::vector<ENTITY*> entries(const ENTITY_LIST& list) {
    std::vector<ENTITY*> live;
    for (int i = 0; i < list.count(); ++i) {
        if (list[i] != nullptr) {
            live.push_back(list[i]);
        }
    }
    return live;
}

using nodes = std::vector<ENTITY*>;

// The orientation lists of two nodes joined by one arc.
struct orientation {
    nodes a_out, a_in, b_out, b_in;
};

orientation lists_of(const ZM_GNode* a, const ZM_GNode* b) {
    return {entries(a->out_nodes()), entries(a->in_nodes()), entries(b->out_nodes()),
            entries(b->in_nodes())};
}

void expect_lists(const orientation& got, const orientation& want, const std::string& step) {
    EXPECT_EQ(got.a_out, want.a_out) << step;
    EXPECT_EQ(got.a_in, want.a_in) << step;
    EXPECT_EQ(got.b_out, want.b_out) << step;
    EXPECT_EQ(got.b_in, want.b_in) << step;
}

// Takes a graph down as its owner does: each element's lists go, then its
// owner's use; everything the graph made is lost.
template <class T>
void clear_all(const std::vector<T*>& elements) {
    for (T* e : elements) {
        e->cleanup();
        e->remove(1);
    }
}

// The orientation of one arc through a sequence of directions, checked
// after every step; the plain arc and the snap arc keep the same lists.
TEST(SolverGraphArc, DirectionSequencesKeepTheFourListsInStep) {
    struct step {
        const char* what;
        ZM_GArcDir set;
        bool a_to_b;
        bool b_to_a;
    };
    const std::vector<step> steps = {
        {"set forward", ZM_GARC_FORWARD, true, false},
        {"forward again", ZM_GARC_FORWARD, true, false},
        {"set backward", ZM_GARC_BACKWARD, false, true},
        {"undirected", ZM_GARC_UNDIRECTED, false, false},
        {"undirected again", ZM_GARC_UNDIRECTED, false, false},
        {"forward after undirected", ZM_GARC_FORWARD, true, false},
    };
    for (const bool snap : {false, true}) {
        SCOPED_TRACE(snap ? "snap arc" : "plain arc");
        ZM_GNode* a = snap ? new ZM_SurfSnap : new ZM_GNode;
        ZM_GNode* b = snap ? new ZM_SurfSnap : new ZM_GNode;
        ZM_GArc* arc =
            snap ? ZM_GArc_Snap::create(static_cast<ZM_SurfSnap*>(a), static_cast<ZM_SurfSnap*>(b),
                                        ZM_GARC_FORWARD, ZM_GARC_EDGE)
                 : ZM_GArc::create(a, b, ZM_GARC_FORWARD, ZM_GARC_UNSTABLE_VERTEX);
        // The plain arc starts undirected; the snap arc stores the direction
        // it was made with, but only setting one fills the lists.
        EXPECT_EQ(arc->direction(), snap ? ZM_GARC_FORWARD : ZM_GARC_UNDIRECTED);
        EXPECT_EQ(arc->arc_type(), snap ? ZM_GARC_EDGE : ZM_GARC_UNSTABLE_VERTEX);
        expect_lists(lists_of(a, b), {}, "made");
        EXPECT_EQ(arc->first_vertex(), a);
        EXPECT_EQ(arc->second_vertex(), b);
        EXPECT_EQ(arc->degree(), 2);
        EXPECT_EQ(entries(a->arcs_orig()), nodes{arc});
        EXPECT_EQ(entries(b->arcs_orig()), nodes{arc});
        EXPECT_EQ(entries(a->neighbours_orig()), nodes{b});
        EXPECT_EQ(entries(b->neighbours_orig()), nodes{a});
        for (const step& s : steps) {
            arc->set_direction(s.set);
            EXPECT_EQ(arc->direction(), s.set) << s.what;
            orientation want;
            if (s.a_to_b) {
                want = {{b}, {}, {}, {a}};
            } else if (s.b_to_a) {
                want = {{}, {b}, {a}, {}};
            }
            expect_lists(lists_of(a, b), want, s.what);
        }
        EXPECT_EQ(a->out_degree(), 1);
        EXPECT_EQ(b->in_degree(), 1);
        clear_all(std::vector<ZM_GArc*>{arc});
        clear_all(std::vector<ZM_GNode*>{a, b});
    }
}

TEST(SolverGraphArc, ArcToItselfIsListedOnceAndTheNodeIsItsOwnNeighbour) {
    auto* n = new ZM_GNode;
    ZM_GArc* loop = ZM_GArc::create(n, n, ZM_GARC_FORWARD, ZM_GARC_EDGE);
    EXPECT_EQ(entries(n->arcs_orig()), nodes{loop});
    EXPECT_EQ(entries(n->neighbours_orig()), nodes{n});
    EXPECT_EQ(loop->first_vertex(), n);
    EXPECT_EQ(loop->second_vertex(), n);
    EXPECT_EQ(loop->degree(), 1);
    loop->set_direction(ZM_GARC_FORWARD);
    EXPECT_EQ(entries(n->out_nodes()), nodes{n});
    EXPECT_EQ(entries(n->in_nodes()), nodes{n});
    loop->set_direction(ZM_GARC_UNDIRECTED);
    EXPECT_EQ(n->out_degree() + n->in_degree(), 0);
    clear_all(std::vector<ZM_GArc*>{loop});
    clear_all(std::vector<ZM_GNode*>{n});
}

// Three nodes in a path a - b - c with one arc directed; taking b out of
// the graph removes the arcs from both ends' arc lists and nothing else.
TEST(SolverGraphNode, RemoveNodeTakesOnlyTheArcsAway) {
    auto* a = new ZM_GNode;
    auto* b = new ZM_GNode;
    auto* c = new ZM_GNode;
    ZM_GArc* ab = ZM_GArc::create(a, b, ZM_GARC_FORWARD, ZM_GARC_EDGE);
    ZM_GArc* bc = ZM_GArc::create(b, c, ZM_GARC_FORWARD, ZM_GARC_EDGE);
    ab->set_direction(ZM_GARC_FORWARD);
    ZM_GArc* found = nullptr;
    EXPECT_EQ(b->get_arc_with_node(c, found), 1);
    EXPECT_EQ(found, bc);
    EXPECT_EQ(a->get_arc_with_node(c, found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(b->degree(), 2);

    b->remove_node();
    EXPECT_EQ(b->degree(), 0);
    EXPECT_EQ(a->degree(), 0);
    EXPECT_EQ(c->degree(), 0);
    EXPECT_EQ(entries(b->neighbours_orig()), (nodes{a, c}));
    EXPECT_EQ(entries(b->in_nodes()), nodes{a});
    EXPECT_EQ(entries(a->out_nodes()), nodes{b});
    EXPECT_EQ(b->get_arc_with_node(c, found), 0);
    clear_all(std::vector<ZM_GArc*>{ab, bc});
    clear_all(std::vector<ZM_GNode*>{a, b, c});
}

// The graph of a block's faces, built and taken down inside one frame: the
// snapper's lists are the users of nodes and arcs, each surface's attribute
// one more user of its node. After the take-down every node, arc, list and
// attribute is lost and no surface carries an attribute.
TEST(SolverGraphNode, UseCountsBalanceWhenTheGraphIsTakenDown) {
    BODY* body = make_block_with_geometry();
    ENTITY_LIST faces;
    get_faces(body, faces);
    std::vector<ZM_SurfSnap*> graph_nodes;
    std::vector<ZM_GArc*> graph_arcs;
    std::vector<ENTITY*> made;
    const outcome result = api_frame(bb_type::api, [&] {
        for (int i = 0; i < 3; ++i) {
            auto* node = new ZM_SurfSnap(static_cast<FACE*>(faces[i])->geometry());
            node->set_body_for_change(body);
            node->add();
            graph_nodes.push_back(node);
            made.push_back(node);
            made.push_back(node->surface_attrib());
            EXPECT_EQ(node->use_count(), 2) << "the list and the attribute";
        }
        for (int i = 0; i < 3; ++i) {
            ZM_GArc_Snap* arc = ZM_GArc_Snap::create(graph_nodes[i], graph_nodes[(i + 1) % 3],
                                                     ZM_GARC_UNDIRECTED, ZM_GARC_EDGE);
            arc->add();
            arc->set_direction(ZM_GARC_FORWARD);
            graph_arcs.push_back(arc);
            made.push_back(arc);
        }
        for (ZM_SurfSnap* node : graph_nodes) {
            EXPECT_EQ(node->degree(), 2);
            EXPECT_EQ(node->out_degree(), 1);
            EXPECT_EQ(node->in_degree(), 1);
        }
        clear_all(graph_arcs);
        clear_all(graph_nodes);
        for (ENTITY* e : made) {
            EXPECT_TRUE(e->is_lost()) << e->type_name();
        }
    });
    EXPECT_TRUE(result.ok());
    for (int i = 0; i < faces.count(); ++i) {
        SURFACE* s = static_cast<FACE*>(faces[i])->geometry();
        EXPECT_EQ(ATTRIB_ZM_SURFACE_SNAP::get_snap_node(s), nullptr);
    }
    delete_model(body);
}

// A graph built inside a failing frame leaves the model as it was.
TEST(SolverGraphNode, FailedFrameLeavesNoGraph) {
    BODY* body = make_block_with_geometry();
    ENTITY_LIST whole;
    whole.add(body);
    const std::string before = save_entities(whole);
    SURFACE* s = body->lump()->shell()->face()->geometry();
    const outcome result = api_frame(bb_type::api, [&](outcome& out) {
        auto* a = new ZM_SurfSnap(s);
        auto* b = new ZM_SurfSnap(s);
        a->add();
        ZM_GArc_Snap::create(a, b, ZM_GARC_FORWARD, ZM_GARC_EDGE)->set_direction(ZM_GARC_BACKWARD);
        a->set_node_tol(0.1);
        out = kernel_api_failure();
    });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(s->attrib(), nullptr);
    EXPECT_EQ(save_entities(whole), before);
    delete_model(body);
}

}  // namespace
