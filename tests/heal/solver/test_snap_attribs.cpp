#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/graph_node.hpp"
#include "heal/veviruza/solver/snap_arc.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

ENTITY_LIST list_of(std::initializer_list<ENTITY*> entities) {
    ENTITY_LIST l;
    for (ENTITY* e : entities) {
        l.add(e);
    }
    return l;
}

FACE* face_at(BODY* body, int index) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    return static_cast<FACE*>(faces[index]);
}

VERTEX* first_vertex(BODY* body) {
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    return static_cast<VERTEX*>(vertices[0]);
}

bool has(const std::string& text, const std::string& token) {
    return text.find(token) != std::string::npos;
}

// The graph a solver stage leaves on a block: surface nodes on the bottom
// and top planes joined by a snap arc, a vertex node on one corner, and a
// face marker on the bottom plane listing two faces. The nodes hold no use
// but their attributes'.
struct snapped_block {
    BODY* body = make_block_with_geometry();
    SURFACE* bottom = face_at(body, 0)->geometry();
    SURFACE* top = face_at(body, 1)->geometry();
    ZM_SurfSnap* bottom_node = new ZM_SurfSnap(bottom);
    ZM_SurfSnap* top_node = new ZM_SurfSnap(top);
    ZM_GNode* vertex_node = new ZM_GNode;
    ZM_GArc_Snap* arc =
        ZM_GArc_Snap::create(bottom_node, top_node, ZM_GARC_UNDIRECTED, ZM_GARC_EDGE);
    ATTRIB_ZM_VERTEX_SNAP* vertex_attrib =
        new ATTRIB_ZM_VERTEX_SNAP(first_vertex(body), vertex_node);
    ATTRIB_ZM_FACE_MARKER* marker = new ATTRIB_ZM_FACE_MARKER(bottom, face_at(body, 0));

    snapped_block() {
        marker->add_face(face_at(body, 2));
        bottom_node->set_body_for_change(body);
        bottom_node->set_node_tol(0.05);
        bottom_node->set_transformation(ZM_Trans(QOR::translate_transf({0, 0, 0.001}), 1.0, 2.0));
        arc->set_direction(ZM_GARC_FORWARD);
    }
    // The vertex node stands in for the unstable-vertex stage's node, which
    // takes its attribute down with it; here the attribute goes first.
    ~snapped_block() {
        if (ATTRIB_ZM_VERTEX_SNAP* a = ATTRIB_ZM_VERTEX_SNAP::get_snap_node(first_vertex(body))) {
            a->lose();
        }
        arc->cleanup();
        arc->lose();
        for (ZM_GNode* n : std::vector<ZM_GNode*>{bottom_node, top_node, vertex_node}) {
            n->cleanup();
            n->remove(1);
        }
        delete_model(body);
    }
};

TEST(SolverSnapAttribs, NodesAndAttributesFindEachOther) {
    snapped_block b;
    ATTRIB_ZM_SURFACE_SNAP* on_bottom = ATTRIB_ZM_SURFACE_SNAP::get_snap_node(b.bottom);
    ASSERT_NE(on_bottom, nullptr);
    EXPECT_EQ(on_bottom->get_zm_surf_snap(), b.bottom_node);
    EXPECT_EQ(b.bottom_node->surface_attrib(), on_bottom);
    EXPECT_EQ(b.bottom_node->owner_surface(), b.bottom);
    EXPECT_EQ(b.bottom_node->use_count(), 1);
    EXPECT_EQ(ATTRIB_ZM_VERTEX_SNAP::get_snap_node(first_vertex(b.body)), b.vertex_attrib);
    EXPECT_EQ(b.vertex_attrib->get_zm_vert_snap(), b.vertex_node);
    EXPECT_EQ(ATTRIB_ZM_SURFACE_SNAP::get_snap_node(face_at(b.body, 3)->geometry()), nullptr);
    EXPECT_EQ(b.marker->face_list().count(), 2);

    struct row {
        const ENTITY* e;
        int level;
        int type;
        const char* name;
    };
    const std::vector<row> rows = {
        {b.bottom_node, ZM_SurfSnap_LEVEL, ZM_SurfSnap_TYPE, "ZM_SurfSnap"},
        {b.vertex_node, ZM_GNode_LEVEL, ZM_GNode_TYPE, "ZM_GNode"},
        {b.arc, ZM_GArc_Snap_LEVEL, ZM_GArc_Snap_TYPE, "ZM_GArc"},
        {on_bottom, ATTRIB_ZM_SURFACE_SNAP_LEVEL, ATTRIB_ZM_SURFACE_SNAP_TYPE,
         "surface_snape_node"},
        {b.vertex_attrib, ATTRIB_ZM_VERTEX_SNAP_LEVEL, ATTRIB_ZM_VERTEX_SNAP_TYPE,
         "vertex_snape_node"},
        {b.marker, ATTRIB_ZM_FACE_MARKER_LEVEL, ATTRIB_ZM_FACE_MARKER_TYPE,
         "face_marker_on_surface"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.e->identity(0), r.type) << r.name;
        EXPECT_EQ(r.e->identity(r.level), r.type) << r.name;
        EXPECT_EQ(r.e->identity(r.level + 1), -1) << r.name;
        EXPECT_EQ(r.e->identity(2), ATTRIB_ZM_TYPE) << r.name;
        EXPECT_STREQ(r.e->type_name(), r.name);
        EXPECT_EQ(r.e->is_deepcopyable(), 0) << r.name;
    }
    EXPECT_EQ(b.arc->identity(ZM_GArc_LEVEL), ZM_GArc_TYPE);
    EXPECT_EQ(b.bottom_node->identity(ZM_GNode_LEVEL), ZM_GNode_TYPE);
    EXPECT_TRUE(is_ZM_GArc(b.arc) && is_ZM_GArc_Snap(b.arc) && !is_ZM_GArc_Snap(nullptr));
    EXPECT_TRUE(is_ZM_GNode(b.bottom_node) && !is_ZM_SurfSnap(b.vertex_node));
}

// Freeing from either side: the attribute's free makes the node forget the
// attribute (the attribute keeps its node); the node's free lets the
// attribute go with its use. Losing the attribute then releases the node.
TEST(SolverSnapAttribs, FreeingTheLinkFromEitherSide) {
    snapped_block b;
    ATTRIB_ZM_SURFACE_SNAP* on_bottom = b.bottom_node->surface_attrib();
    on_bottom->free_surf_snap();
    EXPECT_EQ(b.bottom_node->surface_attrib(), nullptr);
    EXPECT_EQ(b.bottom_node->owner_surface(), nullptr);
    EXPECT_EQ(on_bottom->get_zm_surf_snap(), b.bottom_node);
    EXPECT_EQ(b.bottom_node->use_count(), 1);
    on_bottom->lose();
    EXPECT_EQ(b.bottom_node->use_count(), 0);

    ATTRIB_ZM_SURFACE_SNAP* on_top = b.top_node->surface_attrib();
    b.top_node->free_surface_snap();
    EXPECT_EQ(b.top_node->surface_attrib(), nullptr);
    EXPECT_EQ(on_top->get_zm_surf_snap(), nullptr);
    EXPECT_EQ(b.top_node->use_count(), 0);
    on_top->free_surf_snap();
    on_top->lose();

    // A surface's loss takes its attribute with it, and the node lets go.
    auto* lone = new ZM_SurfSnap(b.top);
    lone->add();
    b.vertex_attrib->lose();
    EXPECT_EQ(b.vertex_node->use_count(), 0);
    ATTRIB_ZM_SURFACE_SNAP::get_snap_node(b.top)->lose();
    EXPECT_EQ(lone->surface_attrib(), nullptr);
    EXPECT_EQ(lone->use_count(), 1);
    lone->cleanup();
    lone->remove(1);
}

// A save of the model holds the attributes without their nodes; the
// restored model has the attributes with no node and no faces, and saving
// it again gives the same bytes.
TEST(SolverSnapAttribs, SaveRestoreOfTheModelLeavesTheGraphOut) {
    snapped_block b;
    const std::string text = save_entities(list_of({b.body}));
    for (const char* token : {"N\"surface_snape_node\"3 N\"attrib_ZM\"2", "N\"vertex_snape_node\"3",
                              "N\"face_marker_on_surface\"3"}) {
        EXPECT_TRUE(has(text, token)) << token;
    }
    EXPECT_FALSE(has(text, "ZM_SurfSnap"));
    EXPECT_FALSE(has(text, "ZM_GArc"));
    EXPECT_FALSE(has(text, "ZM_GNode"));

    const ENTITY_LIST restored = restore_entities(text);
    auto* body = static_cast<BODY*>(restored[0]);
    ATTRIB_ZM_SURFACE_SNAP* on_bottom =
        ATTRIB_ZM_SURFACE_SNAP::get_snap_node(face_at(body, 0)->geometry());
    ASSERT_NE(on_bottom, nullptr);
    EXPECT_EQ(on_bottom->get_zm_surf_snap(), nullptr);
    on_bottom->free_surf_snap();
    ATTRIB_ZM_VERTEX_SNAP* on_vertex = ATTRIB_ZM_VERTEX_SNAP::get_snap_node(first_vertex(body));
    ASSERT_NE(on_vertex, nullptr);
    EXPECT_EQ(on_vertex->get_zm_vert_snap(), nullptr);
    auto* marker = static_cast<ATTRIB_ZM_FACE_MARKER*>(
        find_leaf_attrib(face_at(body, 0)->geometry(), ATTRIB_ZM_FACE_MARKER_TYPE));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->face_list().iteration_count(), 0);
    EXPECT_EQ(save_entities(restored), text);
    delete_model(body);
}

// Nodes and arcs saved as they are: only their names, so that the restored
// ones are bare; the snap arc writes the plain arc's name twice.
TEST(SolverSnapAttribs, SavedNodesAndArcsComeBackBare) {
    auto* surface_node = new ZM_SurfSnap;
    surface_node->set_node_tol(0.5);
    auto* plain_node = new ZM_GNode;
    auto* snap_arc = new ZM_GArc_Snap;
    auto* plain_arc = new ZM_GArc;
    const ENTITY_LIST roots = list_of({surface_node, plain_node, snap_arc, plain_arc});
    const std::string text = save_entities(roots);
    EXPECT_TRUE(has(text, "N\"ZM_SurfSnap\"4 N\"ZM_GNode\"3 N\"attrib_ZM\"2 N\"attrib\"1"));
    EXPECT_TRUE(has(text, "N\"ZM_GArc\"4 N\"ZM_GArc\"3 N\"attrib_ZM\"2"));
    EXPECT_TRUE(has(text, "N\"ZM_GArc\"3 N\"attrib_ZM\"2"));

    const ENTITY_LIST restored = restore_entities(text);
    ASSERT_EQ(restored.count(), 4);
    auto* node = static_cast<ZM_SurfSnap*>(restored[0]);
    ASSERT_TRUE(is_ZM_SurfSnap(node));
    EXPECT_EQ(node->get_node_tol(), -1.0);
    EXPECT_EQ(node->surface_attrib(), nullptr);
    EXPECT_EQ(node->get_body(), nullptr);
    EXPECT_EQ(node->degree(), 0);
    const ZM_Trans identity;
    EXPECT_EQ(node->get_transformation().get_major_scale(), identity.get_major_scale());
    EXPECT_TRUE(is_ZM_GNode(restored[1]) && !is_ZM_SurfSnap(restored[1]));
    EXPECT_TRUE(is_ZM_GArc_Snap(restored[2]));
    EXPECT_TRUE(is_ZM_GArc(restored[3]) && !is_ZM_GArc_Snap(restored[3]));
    EXPECT_EQ(static_cast<ZM_GArc*>(restored[2])->first_vertex(), nullptr);
    EXPECT_EQ(static_cast<ZM_GArc*>(restored[2])->degree(), 0);
    EXPECT_EQ(save_entities(restored), text);
    for (const ENTITY_LIST* l : {&roots, &restored}) {
        for (int i = 0; i < l->count(); ++i) {
            (*l)[i]->lose();
        }
    }
}

// A copy of the model copies the attributes and their nodes: the copied
// attributes point to the copied nodes, which find the copied surfaces,
// keep tolerance and transform, and start without arcs; the copied marker
// lists the copied faces.
TEST(SolverSnapAttribs, CopyOfTheModelCopiesNodesWithoutTheGraph) {
    snapped_block b;
    pointer_map map;
    auto* body = static_cast<BODY*>(copy_entities(list_of({b.body}), false, &map)[0]);
    auto* bottom_copy = static_cast<SURFACE*>(map.find(b.bottom));
    auto* node_copy = static_cast<ZM_SurfSnap*>(map.find(b.bottom_node));
    ASSERT_NE(node_copy, nullptr);
    EXPECT_NE(node_copy, b.bottom_node);
    EXPECT_EQ(ATTRIB_ZM_SURFACE_SNAP::get_snap_node(bottom_copy)->get_zm_surf_snap(), node_copy);
    EXPECT_EQ(node_copy->owner_surface(), bottom_copy);
    EXPECT_EQ(node_copy->get_body(), body);
    EXPECT_EQ(node_copy->get_node_tol(), 0.05);
    EXPECT_EQ(node_copy->get_transformation().get_major_scale(), 2.0);
    EXPECT_EQ(node_copy->use_count(), 1);
    EXPECT_EQ(node_copy->degree(), 0);
    EXPECT_EQ(node_copy->out_degree(), 0);
    EXPECT_EQ(map.find(b.arc), nullptr);
    auto* vertex_node_copy = static_cast<ZM_GNode*>(map.find(b.vertex_node));
    ASSERT_NE(vertex_node_copy, nullptr);
    EXPECT_EQ(ATTRIB_ZM_VERTEX_SNAP::get_snap_node(first_vertex(body))->get_zm_vert_snap(),
              vertex_node_copy);
    auto* marker_copy = static_cast<ATTRIB_ZM_FACE_MARKER*>(map.find(b.marker));
    ASSERT_NE(marker_copy, nullptr);
    EXPECT_EQ(marker_copy->face_list().count(), 2);
    EXPECT_EQ(marker_copy->face_list()[0], face_at(body, 0));
    EXPECT_EQ(marker_copy->face_list()[1], face_at(body, 2));
    EXPECT_EQ(save_entities(list_of({body})), save_entities(list_of({b.body})));
    auto* top_node_copy = static_cast<ZM_GNode*>(map.find(b.top_node));
    ATTRIB_ZM_VERTEX_SNAP::get_snap_node(first_vertex(body))->lose();
    EXPECT_EQ(vertex_node_copy->use_count(), 0);
    for (ZM_GNode* n : std::vector<ZM_GNode*>{node_copy, top_node_copy, vertex_node_copy}) {
        n->cleanup();
        n->remove(1);
    }
    delete_model(body);
}

// A copied reference to an entity of the wrong class is refused by the
// fix-up, inside a frame that leaves nothing behind.
TEST(SolverSnapAttribs, FixUpRefusesANodeOfAnotherClass) {
    snapped_block b;
    // Each copy's node sits at index 0 of the list; the array offers an
    // entity of the wrong class there.
    const ENTITY_LIST surface_nodes = list_of({b.bottom_node});
    ENTITY* a_face[] = {face_at(b.body, 0)};
    const outcome surface_result = api_frame(bb_type::api, [&] {
        auto* copy = new ATTRIB_ZM_SURFACE_SNAP;
        copy->copy_common(const_cast<ENTITY_LIST&>(surface_nodes), b.bottom_node->surface_attrib());
        copy->fix_common(a_face, 1);
    });
    EXPECT_FALSE(surface_result.ok());
    const ENTITY_LIST vertex_nodes = list_of({b.vertex_node});
    ENTITY* a_surface_node[] = {b.top_node};
    const outcome vertex_result = api_frame(bb_type::api, [&] {
        auto* copy = new ATTRIB_ZM_VERTEX_SNAP;
        copy->copy_common(const_cast<ENTITY_LIST&>(vertex_nodes), b.vertex_attrib);
        copy->fix_common(a_surface_node, 1);
    });
    EXPECT_FALSE(vertex_result.ok());
    EXPECT_EQ(b.top_node->use_count(), 1) << "the refused copy took no use";
}

}  // namespace
