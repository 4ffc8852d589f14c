#include "heal/veviruza/attrib/owner_body.hpp"

#include "platform/kernel/attrib.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// An edge goes on from its owner, or from its first coedge without one.
ENTITY* up_from_edge(const EDGE* edge) {
    ENTITY* owner = edge->owner();
    return owner != nullptr ? owner : edge->coedge();
}

// One step up from an edge or a vertex; null when the entity is neither or
// the walk ends there. A vertex without owner goes on from its edge.
ENTITY* step_up_from_edge_or_vertex(ENTITY* e, bool& handled) {
    handled = true;
    if (is_entity_type(e, 1, EDGE_TYPE)) {
        return up_from_edge(static_cast<EDGE*>(e));
    }
    if (is_entity_type(e, 1, VERTEX_TYPE)) {
        auto* vertex = static_cast<VERTEX*>(e);
        if (ENTITY* owner = vertex->owner()) {
            return owner;
        }
        EDGE* edge = vertex->edge();
        return edge == nullptr ? nullptr : up_from_edge(edge);
    }
    handled = false;
    return e;
}

}  // namespace

// Edges and vertices are tested at level 1 rather than by their leaf type,
// so that a tolerant edge or vertex reaches its body like an exact one.
ENTITY* zm_find_owner_body(ENTITY* entity) {
    ENTITY* e = entity;
    while (e != nullptr) {
        if (is_entity_type(e, 0, BODY_TYPE)) {
            return e;
        }
        bool handled = false;
        ENTITY* up = step_up_from_edge_or_vertex(e, handled);
        if (!handled) {
            break;
        }
        if (up == nullptr) {
            return nullptr;
        }
        e = up;
    }
    for (; e != nullptr; e = e->owner()) {
        if (is_entity_type(e, 0, BODY_TYPE)) {
            return e;
        }
    }
    return nullptr;
}

ATTRIB* zm_find_body_aggr_attrib(ENTITY* entity, int type_id) {
    ENTITY* body = zm_find_owner_body(entity);
    return body == nullptr ? nullptr : find_leaf_attrib(body, type_id);
}
