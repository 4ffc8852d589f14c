#include "platform/intersect/face_vertex_checks.hpp"

#include "platform/intersect/intersect_errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

bool vk_check_face_shared_vertex(FACE* face, CHECK_ENTITY*, ENTITY_LIST* touching) {
    if (face == nullptr) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "vk_check_face_shared_vertex",
                        "no face");
    }
    ENTITY_LIST own_edges, vertices;
    get_edges(face, own_edges);
    get_vertices(face, vertices);
    // Vertex links reach only one edge group, so the faces around a pinch
    // are not reachable from the vertex: the faces of the face's body (or
    // shell, for a face outside a body) are scanned instead.
    ENTITY* owner = get_owner(face);
    if (owner == nullptr) {
        owner = face;
    }
    ENTITY_LIST faces;
    get_faces(owner, faces);
    bool found = false;
    for (int k = 0; k < faces.count(); ++k) {
        ENTITY* other = faces[k];
        if (other == face) {
            continue;
        }
        ENTITY_LIST other_vertices, other_edges;
        get_vertices(other, other_vertices);
        bool shares_vertex = false;
        for (int j = 0; j < other_vertices.count() && !shares_vertex; ++j) {
            shares_vertex = vertices.contains(other_vertices[j]);
        }
        if (!shares_vertex) {
            continue;
        }
        get_edges(other, other_edges);
        bool shares_edge = false;
        for (int j = 0; j < other_edges.count() && !shares_edge; ++j) {
            shares_edge = own_edges.contains(other_edges[j]);
        }
        if (!shares_edge) {
            found = true;
            if (touching != nullptr) {
                touching->add(other);
            }
        }
    }
    return found;
}
