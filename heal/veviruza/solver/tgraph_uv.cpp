// The unstable-vertex graph: the vertices whose analytic surfaces the
// tangent graph cannot bring through one point, their surfaces gathered
// into groups, and a vertex node per vertex joined to the group nodes of
// the surfaces around it.

#include <new>

#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/tgraph.hpp"
#include "heal/veviruza/solver/uv_arc.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/solver/tgraph_uv";

// The tangent-graph node of the surface, or null.
ZM_SurfSnap* tangent_node_of(const SURFACE* surface) {
    const ATTRIB_ZM_SURFACE_SNAP* a = ATTRIB_ZM_SURFACE_SNAP::get_snap_node(surface);
    return a == nullptr ? nullptr : a->get_zm_surf_snap();
}

// Whether the two faces' surfaces are both tangent-graph nodes that each
// already reach a surface at the vertex: the tangent stage brings them
// through it.
bool reached_through_tangent_graph(SURFACE* si, SURFACE* sj, VERTEX* vertex) {
    if (si == nullptr || sj == nullptr || si == sj) {
        return false;
    }
    ZM_SurfSnap* ni = tangent_node_of(si);
    ZM_SurfSnap* nj = tangent_node_of(sj);
    return ni != nullptr && nj != nullptr && zm_node_has_neighbour_at_vertex(ni, vertex) != 0 &&
           zm_node_has_neighbour_at_vertex(nj, vertex) != 0;
}

// At a vertex of at most three analytic surfaces: every pair of its
// analytic faces (a face with itself included) that share no edge and that
// the tangent graph does not already bring through the vertex.
bool collect_unshared_face_pairs(VERTEX* vertex, ENTITY_LIST& surfaces) {
    ENTITY_LIST faces;
    zm_get_non_spline_faces_around_vertex(vertex, faces);
    bool found = false;
    for (int i = 0; i < faces.count(); ++i) {
        auto* fi = static_cast<FACE*>(faces[i]);
        for (int j = i; fi != nullptr && j < faces.count(); ++j) {
            auto* fj = static_cast<FACE*>(faces[j]);
            if (fj == nullptr || zm_has_shared_edge_on_face(fi, fj) != 0) {
                continue;
            }
            SURFACE* si = fi->geometry();
            SURFACE* sj = fj->geometry();
            if (reached_through_tangent_graph(si, sj, vertex)) {
                continue;
            }
            surfaces.add(si);
            surfaces.add(sj);
            found = true;
        }
    }
    return found;
}

void add_group_surface(ZM_GNode* group_node, SURFACE* s) {
    if (is_ZM_UVSurfSnap(group_node)) {
        static_cast<ZM_UVSurfSnap*>(group_node)->add_surface(s);
    }
}

// A new open arc from the vertex node to the group node.
ZM_GArc* new_uv_arc(ZM_GNode* vertex_node, ZM_GNode* group_node) {
    if (!is_ZM_UVertSnap(vertex_node) || !is_ZM_UVSurfSnap(group_node)) {
        return nullptr;
    }
    return ZM_UV_GArc_Snap::create(static_cast<ZM_UVertSnap*>(vertex_node),
                                   static_cast<ZM_UVSurfSnap*>(group_node), ZM_GARC_UNDIRECTED,
                                   ZM_GARC_EDGE);
}

}  // namespace

void ZM_Tangency_Graph_Builder::add_unstable_vertex_graph() {
    ENTITY_LIST surfaces;
    ENTITY_LIST vertices;
    ENTITY_LIST all_vertices;
    zm_get_entities_of_type(VERTEX_TYPE, body_, all_vertices);
    for (int v = 0; v < all_vertices.count(); ++v) {
        auto* vertex = static_cast<VERTEX*>(all_vertices[v]);
        if (vertex == nullptr) {
            continue;
        }
        ENTITY_LIST around;
        zm_get_non_spline_surfaces_around_vertex(vertex, around);
        if (around.iteration_count() > 3) {
            surfaces.add(around);
            vertices.add(vertex);
        } else if (collect_unshared_face_pairs(vertex, surfaces)) {
            vertices.add(vertex);
        }
    }
    make_unstable_vertex_groups(surfaces);
    for (int v = 0; v < vertices.count(); ++v) {
        add_unstable_vertex_node(static_cast<VERTEX*>(vertices[v]));
    }
}

void ZM_Tangency_Graph_Builder::make_unstable_vertex_groups(const ENTITY_LIST& surfaces) {
    for (int i = 0; i < surfaces.count(); ++i) {
        ENTITY* s = surfaces[i];
        if (s != nullptr && zm_find_uvertex_group_attrib(s) == nullptr) {
            new (source_file, __LINE__)
                ATTRIB_ZM_UVERTEX_GROUP(s, new (source_file, __LINE__) GROUP());
        }
    }
    // A new group's surface represents it. A surface already grouped keeps
    // its group's representative, or takes the group's first surface when
    // the group has none, so that one group never gets two nodes.
    for (int i = 0; i < surfaces.count(); ++i) {
        if (!is_SURFACE(surfaces[i])) {
            continue;
        }
        auto* s = static_cast<SURFACE*>(surfaces[i]);
        ATTRIB_ZM_UVERTEX_GROUP* group = zm_find_uvertex_group_attrib(s);
        if (group->get_representative() == nullptr) {
            group->set_representative(zm_uvertex_group_key(s, group));
        }
    }
    // Surfaces fitted to one another in the tangent stage move as one.
    for (int i = 0; i < surfaces.count(); ++i) {
        auto* s = static_cast<SURFACE*>(surfaces[i]);
        const ZM_SurfSnap* node = tangent_node_of(s);
        if (node == nullptr) {
            continue;
        }
        const ENTITY_LIST outs = node->out_nodes();
        for (int j = 0; j < outs.count(); ++j) {
            SURFACE* other = is_ZM_SurfSnap(outs[j])
                                 ? static_cast<ZM_SurfSnap*>(outs[j])->owner_surface()
                                 : nullptr;
            if (other != nullptr && surfaces.contains(other)) {
                zm_merge_uvertex_groups_with_rep(s, other);
            }
        }
    }
}

void ZM_Tangency_Graph_Builder::add_unstable_vertex_node(VERTEX* vertex) {
    if (vertex == nullptr) {
        return;
    }
    ENTITY_LIST surfaces;
    zm_get_non_spline_surfaces_around_vertex(vertex, surfaces);
    for (int i = 0; i < surfaces.count(); ++i) {
        auto* s = static_cast<SURFACE*>(surfaces[i]);
        ATTRIB_ZM_UVERTEX_GROUP* group = zm_find_uvertex_group_attrib(s);
        if (s == nullptr || group == nullptr) {
            continue;
        }
        const SURFACE* key = zm_uvertex_group_key(s, group);
        ZM_GNode* vertex_node = uv_node(vertex);
        ZM_GNode* group_node = uv_node(key);
        if (group_node != nullptr) {
            add_group_surface(group_node, s);
        }
        if (vertex_node == nullptr) {
            vertex_node = zm_new_uv_node(vertex, nullptr);
            if (vertex_node == nullptr) {
                return;
            }
            take_node(vertex_node);
            uv_keys_[vertex] = vertex_node;
        } else if (group_node != nullptr && vertex_node->neighbours_orig().contains(group_node)) {
            continue;
        }
        if (group_node == nullptr) {
            group_node = zm_new_uv_node(s, group);
            if (group_node == nullptr) {
                continue;
            }
            take_node(group_node);
            uv_keys_[key] = group_node;
        }
        if (ZM_GArc* arc = new_uv_arc(vertex_node, group_node)) {
            arc->add();
            arcs_.add(arc);
        }
    }
}
