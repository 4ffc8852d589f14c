/*
 * Puts one vertex in the place of another on the edges around it, provided both lie in the same
 * shell or wire, and then loses the old one. Attributes and remaining edge links pass to the new
 * vertex before that loss.
 */
#include "heal/veviruza/topclean/replace_vertex.hpp"

#include "heal/veviruza/topclean/vertex_edge_links.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

// Where a vertex lies, found through its first edge's first coedge.
struct vertex_place {
    SHELL* shell = nullptr;
    WIRE* wire = nullptr;
};

vertex_place place_of(VERTEX* v) {
    EDGE* edge = v->edge(0);
    COEDGE* coedge = edge == nullptr ? nullptr : edge->coedge();
    if (coedge == nullptr) {
        return {};
    }
    FACE* face = get_face_of_coedge(coedge);
    if (SHELL* shell = face == nullptr ? nullptr : get_owner_shell(face)) {
        return {shell, nullptr};
    }
    return {nullptr, coedge->wire()};
}

bool may_replace(VERTEX* a, VERTEX* b) {
    const vertex_place pa = place_of(a);
    const vertex_place pb = place_of(b);
    // Wires decide unless both vertices have a shell. A shell vertex against a wire vertex
    // compares null with a wire and is refused; two vertices without edges compare null with null
    // and pass.
    if (pa.shell != nullptr && pb.shell != nullptr) {
        return pa.shell == pb.shell;
    }
    return pa.wire == pb.wire;
}

}  // namespace

int zm_replace_vertex(VERTEX* old_vertex, VERTEX* new_vertex, EDGE* group_edge) {
    if (old_vertex == new_vertex) {
        return 1;
    }
    if (old_vertex == nullptr || new_vertex == nullptr || !may_replace(old_vertex, new_vertex)) {
        return 0;
    }
    // Gathered while the old vertex's links are whole, since the steps below change them.
    ENTITY_LIST around;
    zm_get_edges_around_vertex(old_vertex, around);
    if (group_edge != nullptr) {
        zm_drop_vertex_edges_of_group(old_vertex, group_edge);
    }
    merge_attrib(new_vertex, old_vertex);
    const int relink = version_below(bv::v2130000) ? 1 : 0;
    for (int i = 0; i < around.count(); ++i) {
        auto* edge = static_cast<EDGE*>(around[i]);
        if (edge == nullptr) {
            continue;
        }
        // Both ends are tested, as a closed edge can have the old vertex at each.
        if (edge->start() == old_vertex) {
            edge->set_start(new_vertex, 1, relink);
        }
        if (edge->end() == old_vertex) {
            edge->set_end(new_vertex, 1, relink);
        }
    }
    ENTITY_LIST reached;
    edges_around_vertex(new_vertex, reached);
    // Only edges not yet reachable from the new vertex are linked: if the old one links E1 and E4
    // and E1 is reached, just E4 is added.
    for (int i = 0; EDGE* linked = old_vertex->edge(i); ++i) {
        if (!reached.contains(linked)) {
            new_vertex->add_edge(linked);
        }
    }
    old_vertex->lose();
    return 1;
}
