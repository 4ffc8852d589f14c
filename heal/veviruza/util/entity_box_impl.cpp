#include "heal/veviruza/util/entity_box_impl.hpp"

#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace heal_internal {

namespace {

[[noreturn]] void nothing_to_box(const char* what) {
    sys_error(kernel_api_error_code(kernel_api_error::NO_GEOMETRY),
              std::string("entity box: ") + what + " has no geometry to box");
}

QOR::box point_box(const VERTEX* vertex) {
    return vertex == nullptr ? QOR::box() : QOR::box(vertex->position());
}

// The curve's parameters over the edge: the edge's range read in the
// curve's own direction.
QOR::interval curve_range_of(const EDGE* edge) {
    const QOR::interval r = edge->param_range();
    return edge->sense() == FORWARD || r.empty() ? r : QOR::interval(-r.high(), -r.low());
}

QOR::box curve_box(const EDGE* edge) {
    const CURVE* curve = edge->geometry();
    if (curve == nullptr || !curve->has_equation()) {
        return {};
    }
    const QOR::interval range = curve_range_of(edge);
    if (range.empty()) {
        return {};
    }
    return curve->equation().bound(&range);
}

// The union of the boxes of the loop's edges; void for a loop without any.
QOR::box loop_box(const LOOP* loop) {
    QOR::box result;
    COEDGE* first = loop->start();
    for (COEDGE* c = first; c != nullptr;) {
        if (c->edge() != nullptr) {
            result |= heal_edge_box(c->edge());
        }
        c = c->next();
        if (c == first) {
            break;
        }
    }
    return result;
}

QOR::box face_box(const FACE* face) {
    QOR::box result;
    for (LOOP* loop = face->loop(); loop != nullptr; loop = loop->next()) {
        result |= loop_box(loop);
    }
    const bool has_edges = !result.empty();
    if (has_edges) {
        return result;
    }
    const SURFACE* surface = face->geometry();
    if (surface == nullptr || !surface->has_equation()) {
        nothing_to_box("a face without edges");
    }
    return surface->equation().bound();
}

QOR::box faces_box(ENTITY* entity) {
    ENTITY_LIST faces;
    get_faces(entity, faces);
    QOR::box result;
    for (int i = 0; i < faces.count(); ++i) {
        result |= face_box(static_cast<FACE*>(faces[i]));
    }
    return result;
}

QOR::box body_box(BODY* body) {
    QOR::box result = faces_box(body);
    ENTITY_LIST wires;
    get_wires(body, wires);
    for (int i = 0; i < wires.count(); ++i) {
        ENTITY_LIST edges;
        get_edges(wires[i], edges);
        for (int j = 0; j < edges.count(); ++j) {
            result |= heal_edge_box(static_cast<EDGE*>(edges[j]));
        }
    }
    return result;
}

QOR::box untransformed_box(ENTITY* entity) {
    if (is_entity_type(entity, 1, BODY_TYPE)) {
        return body_box(static_cast<BODY*>(entity));
    }
    if (is_entity_type(entity, 1, LUMP_TYPE) || is_entity_type(entity, 1, SHELL_TYPE)) {
        return faces_box(entity);
    }
    if (is_entity_type(entity, 1, FACE_TYPE)) {
        return face_box(static_cast<FACE*>(entity));
    }
    if (is_entity_type(entity, 1, LOOP_TYPE)) {
        const QOR::box b = loop_box(static_cast<LOOP*>(entity));
        if (b.empty()) {
            nothing_to_box("a loop without edges");
        }
        return b;
    }
    if (is_entity_type(entity, 1, COEDGE_TYPE)) {
        return heal_edge_box(static_cast<COEDGE*>(entity)->edge());
    }
    if (is_entity_type(entity, 1, EDGE_TYPE)) {
        return heal_edge_box(static_cast<EDGE*>(entity));
    }
    nothing_to_box("an entity of this kind");
}

}  // namespace

QOR::box heal_edge_box(EDGE* edge) {
    if (edge == nullptr) {
        nothing_to_box("a missing edge");
    }
    QOR::box result = curve_box(edge) | point_box(edge->start()) | point_box(edge->end());
    if (result.empty()) {
        nothing_to_box("an edge without curve and vertices");
    }
    return result;
}

QOR::box heal_entity_box(ENTITY* entity, const QOR::transf* transform) {
    if (entity == nullptr) {
        nothing_to_box("a missing entity");
    }
    const QOR::box b = untransformed_box(entity);
    return transform == nullptr || b.empty() ? b : b.transformed(*transform);
}

}  // namespace heal_internal
