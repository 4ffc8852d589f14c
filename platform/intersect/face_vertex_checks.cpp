/*
 * Finds faces that touch a given face at a vertex without sharing an edge with it. One entry point
 * answers for a single face by scanning the faces of its owner; the other reports on each face of
 * an owner in turn. The second first builds an index from vertex to faces, so that only faces with
 * a common vertex have their edges compared. Both leave the final decision to shares_an_edge.
 */
#include "platform/intersect/face_vertex_checks.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/intersect/intersect_errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

bool shares_an_edge(const ENTITY_LIST& own_edges, ENTITY* other) {
    ENTITY_LIST other_edges;
    get_edges(other, other_edges);
    for (int j = 0; j < other_edges.count(); ++j) {
        if (own_edges.contains(other_edges[j])) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Faces are added to touching without clearing it, so a list used for several calls gathers the
// results of all of them.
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
        ENTITY_LIST other_vertices;
        get_vertices(other, other_vertices);
        bool shares_vertex = false;
        for (int j = 0; j < other_vertices.count() && !shares_vertex; ++j) {
            shares_vertex = vertices.contains(other_vertices[j]);
        }
        // One common edge rules the other face out, even if the two also meet at a vertex away
        // from that edge. The vertex test comes first and spares most pairs the gathering of
        // edges.
        if (shares_vertex && !shares_an_edge(own_edges, other)) {
            found = true;
            if (touching != nullptr) {
                touching->add(other);
            }
        }
    }
    return found;
}

void vk_for_each_face_shared_vertex(
    ENTITY* owner, QOR::function_ref<void(FACE* face, const ENTITY_LIST& touching)> visit) {
    if (owner == nullptr) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "vk_for_each_face_shared_vertex",
                        "no owner");
    }
    ENTITY_LIST faces;
    get_faces(owner, faces);
    // The faces at each vertex, by their index in the owner's order.
    std::unordered_map<const ENTITY*, std::vector<int>> faces_at;
    std::vector<ENTITY_LIST> vertices_of(static_cast<std::size_t>(faces.count()));
    for (int i = 0; i < faces.count(); ++i) {
        ENTITY_LIST& vertices = vertices_of[static_cast<std::size_t>(i)];
        get_vertices(faces[i], vertices);
        for (int j = 0; j < vertices.count(); ++j) {
            faces_at[vertices[j]].push_back(i);
        }
    }
    std::vector<int> candidates;
    for (int i = 0; i < faces.count(); ++i) {
        candidates.clear();
        const ENTITY_LIST& vertices = vertices_of[static_cast<std::size_t>(i)];
        for (int j = 0; j < vertices.count(); ++j) {
            const std::vector<int>& at = faces_at[vertices[j]];
            candidates.insert(candidates.end(), at.begin(), at.end());
        }
        // A face that shares several vertices is collected once for each. Sorting brings the
        // repeats together for unique and restores the owner's order: 0, 2, 0, 1, 2 becomes 0, 1,
        // 2.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        ENTITY_LIST own_edges;
        get_edges(faces[i], own_edges);
        ENTITY_LIST touching;
        for (int k : candidates) {
            if (k != i && !shares_an_edge(own_edges, faces[k])) {
                touching.add(faces[k]);
            }
        }
        // The visitor is called for each face, with an empty list where nothing touches. The list
        // dies at the end of this pass, so a visitor that needs it longer must copy it.
        visit(static_cast<FACE*>(faces[i]), touching);
    }
}
