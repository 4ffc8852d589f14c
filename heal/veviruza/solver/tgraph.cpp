#include "heal/veviruza/solver/tgraph.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/fagmbld.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/solver/case_geometry.hpp"
#include "heal/veviruza/solver/snap_arc.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/unstable_surface_node.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/solver/tgraph";

// The surface a face stands for in the graph, or null.
SURFACE* face_surface(FACE* face) {
    return face == nullptr ? nullptr : zm_get_face_geometry(face);
}

}  // namespace

SURFACE* zm_uvertex_group_key(SURFACE* surface, const ATTRIB_ZM_UVERTEX_GROUP* group) {
    if (group == nullptr) {
        return surface;
    }
    if (SURFACE* representative = group->get_representative()) {
        return representative;
    }
    if (const GROUP* g = group->group()) {
        for (int i = 0; i < g->count(); ++i) {
            if (is_SURFACE(g->member(i))) {
                return static_cast<SURFACE*>(g->member(i));
            }
        }
    }
    return surface;
}

namespace {

// A snap attribute without a node is dead state, such as a restore leaves
// (the graph is never saved): it would hide the new node from the snaps
// that find a surface's node through its first snap attribute.
void lose_stale_snap_attribs(SURFACE* surface) {
    for (ATTRIB_ZM_SURFACE_SNAP* a = ATTRIB_ZM_SURFACE_SNAP::get_snap_node(surface);
         a != nullptr && a->get_zm_surf_snap() == nullptr;
         a = ATTRIB_ZM_SURFACE_SNAP::get_snap_node(surface)) {
        a->lose();
    }
}

// A group node keeps which of its members met which neighbour surface.
void record_pair(ZM_SurfSnap* node, const ATTRIB_ZM_UVERTEX_GROUP* group, SURFACE* member,
                 SURFACE* neighbour) {
    if (group == nullptr || !is_ZM_Unstable_SurfSnap(node)) {
        return;
    }
    auto* group_node = static_cast<ZM_Unstable_SurfSnap*>(node);
    if (group_node->has_pair(member, neighbour) == 0) {
        group_node->add_pair(member, neighbour);
    }
}

// The rebuild after a solve moves a vertex by at most this many times the
// largest move of a surface.
constexpr double rebuild_vertex_reach = 5.0;

// How far a point of both surfaces lies from where they touch once they
// are tangent. Near a line of contact the gap between two tangent surfaces
// grows with the square of the distance s from it while the angle between
// their normals grows with s itself, so with gap d and angle a at the
// point the contact lies about 2d/a away. 0 where the surfaces meet at
// the point; a large value where they are apart there and parallel.
double distance_from_contact(const surface& s1, const surface& s2, const QOR::position& p) {
    return std::min(2.0 * zm_gap_over_angle(s1, s2, p), std::numeric_limits<double>::max());
}

// Whether the vertices of every edge the two faces share could follow
// when the solver made the first face's surface tangent to the second's.
// A sharp edge at a shallow angle, such as the wall of a slot running
// into a slightly wider bore, is within the tangency tolerance, and the
// move that makes the surfaces tangent is small; but the line where they
// would touch lies far from the edge, further than the rebuild moves a
// vertex, and the faces would be left apart along it.
bool tangency_keeps_shared_edges(BODY* body, FACE* f1, FACE* f2, SURFACE* s1, SURFACE* s2,
                                 double tol) {
    if (f1 == nullptr || f2 == nullptr || s1 == nullptr || s2 == nullptr || !s1->has_equation() ||
        !s2->has_equation()) {
        return true;
    }
    ZM_Snap_Solver context(body);
    const double reach = rebuild_vertex_reach * context.tol;
    context.clamp_to_node_tol(tol);
    ZM_Trans move;
    const snap fit = context.snap_to_surface(s1, s2, &move);
    if (fit != SNAP_HOLDS && fit != SNAP_MOVED) {
        return true;
    }
    std::unique_ptr<surface> moved(s1->equation().make_copy());
    if (fit == SNAP_MOVED) {
        zm_transform_surface(*moved, move);
    }
    ENTITY_LIST edges;
    zm_get_edges_of_entity(f1, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        ENTITY_LIST faces;
        if (edge != nullptr) {
            zm_get_faces_around_edge(edge, faces);
        }
        if (edge == nullptr || faces.lookup(f2) < 0) {
            continue;
        }
        for (VERTEX* v : {edge->start(), edge->end()}) {
            if (v != nullptr &&
                distance_from_contact(*moved, s2->equation(), zm_get_vertex_position(v)) > reach) {
                return false;
            }
        }
    }
    return true;
}

bool same_group(const ATTRIB_ZM_UVERTEX_GROUP* g1, const ATTRIB_ZM_UVERTEX_GROUP* g2) {
    return g1 != nullptr && g2 != nullptr && g1->group() != nullptr && g1->group() == g2->group();
}

}  // namespace

// -------- free helpers --------

void zm_get_entities_of_type(int type, ENTITY* entity, ENTITY_LIST& list) {
    get_entities_of_type(type, entity, list);
}

void zm_add_face_surfaces(const ENTITY_LIST& faces, ENTITY_LIST& surfaces) {
    for (int i = 0; i < faces.count(); ++i) {
        if (is_FACE(faces[i])) {
            surfaces.add(face_surface(static_cast<FACE*>(faces[i])));
        }
    }
}

double zm_face_move_tolerance(FACE* face) {
    if (face == nullptr) {
        return -1.0;
    }
    ATTRIB_ZM_ENT_GEOMBUILD_FACE* a = find_face_geombuild_attrib(face);
    return a == nullptr ? QOR::get_resabs() : a->get_face_mov_tol();
}

ZM_SurfSnap* zm_new_surface_node(SURFACE* surface, ATTRIB_ZM_UVERTEX_GROUP* group) {
    if (surface == nullptr) {
        return nullptr;
    }
    if (group != nullptr) {
        return new (source_file, __LINE__) ZM_Unstable_SurfSnap(surface);
    }
    return new (source_file, __LINE__) ZM_SurfSnap(surface);
}

ZM_GNode* zm_new_uv_node(ENTITY* entity, ATTRIB_ZM_UVERTEX_GROUP* group) {
    if (group != nullptr && is_SURFACE(entity)) {
        return new (source_file, __LINE__) ZM_UVSurfSnap(static_cast<SURFACE*>(entity));
    }
    if (group == nullptr && is_VERTEX(entity)) {
        return new (source_file, __LINE__) ZM_UVertSnap(static_cast<VERTEX*>(entity));
    }
    return nullptr;
}

int zm_node_has_neighbour_at_vertex(ZM_GNode* node, VERTEX* vertex) {
    if (node == nullptr || vertex == nullptr) {
        return 0;
    }
    ENTITY_LIST faces;
    zm_get_faces_around_vertex(vertex, faces);
    ENTITY_LIST surfaces;
    zm_add_face_surfaces(faces, surfaces);
    const ENTITY_LIST& adjacent = node->neighbours_orig();
    for (int i = 0; i < adjacent.count(); ++i) {
        if (is_ZM_SurfSnap(adjacent[i]) &&
            surfaces.contains(static_cast<ZM_SurfSnap*>(adjacent[i])->owner_surface())) {
            return 1;
        }
    }
    return 0;
}

// -------- ZM_Tangency_Graph_Builder --------

ZM_Tangency_Graph_Builder::ZM_Tangency_Graph_Builder(BODY* body, zm_graph_build_stage stage)
    : body_(body), stage_(stage) {}

ZM_SurfSnap* ZM_Tangency_Graph_Builder::surface_node(const SURFACE* key) const {
    const auto found = surface_keys_.find(key);
    return found == surface_keys_.end() ? nullptr : found->second;
}

ZM_GNode* ZM_Tangency_Graph_Builder::uv_node(const ENTITY* key) const {
    const auto found = uv_keys_.find(key);
    return found == uv_keys_.end() ? nullptr : found->second;
}

void ZM_Tangency_Graph_Builder::take_node(ZM_GNode* node) {
    node->add();
    node->set_body_for_change(body_);
    nodes_.add(node);
}

ZM_SurfSnap* ZM_Tangency_Graph_Builder::make_surface_node(SURFACE* key,
                                                          ATTRIB_ZM_UVERTEX_GROUP* group,
                                                          double tol) {
    lose_stale_snap_attribs(key);
    ZM_SurfSnap* node = zm_new_surface_node(key, group);
    if (node == nullptr) {
        return nullptr;
    }
    take_node(node);
    node->set_node_tol(tol);
    surface_keys_[key] = node;
    return node;
}

void ZM_Tangency_Graph_Builder::add_tangent_edge_arcs() {
    stage_ = ZM_BUILD_TANGENT_EDGES;
    ENTITY_LIST edges;
    zm_get_entities_of_type(EDGE_TYPE, body_, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        if (edge == nullptr || zm_is_analytic_edge_tangential(edge, 0) == 0) {
            continue;
        }
        COEDGE* c = edge->coedge();
        COEDGE* p = c == nullptr ? nullptr : c->partner_or_null();
        FACE* f1 = c == nullptr ? nullptr : get_face_of_coedge(c);
        FACE* f2 = p == nullptr ? nullptr : get_face_of_coedge(p);
        const double t1 = zm_face_move_tolerance(f1);
        const double t2 = zm_face_move_tolerance(f2);
        if (tangency_keeps_shared_edges(body_, f1, f2, face_surface(f1), face_surface(f2),
                                        std::min(t1, t2))) {
            add_surface_pair(face_surface(f1), face_surface(f2), t1, t2);
        }
    }
}

void ZM_Tangency_Graph_Builder::add_vertex_face_pair_arcs() {
    stage_ = ZM_BUILD_VERTEX_FACE_PAIRS;
    ENTITY_LIST vertices;
    zm_get_entities_of_type(VERTEX_TYPE, body_, vertices);
    for (int v = 0; v < vertices.count(); ++v) {
        auto* vertex = static_cast<VERTEX*>(vertices[v]);
        if (vertex == nullptr) {
            continue;
        }
        ENTITY_LIST faces;
        zm_get_faces_around_vertex(vertex, faces);
        if (faces.iteration_count() < 4) {
            continue;
        }
        for (int i = 0; i < faces.count(); ++i) {
            auto* fi = static_cast<FACE*>(faces[i]);
            for (int j = i + 1; fi != nullptr && j < faces.count(); ++j) {
                auto* fj = static_cast<FACE*>(faces[j]);
                const double ti = zm_face_move_tolerance(fi);
                const double tj = zm_face_move_tolerance(fj);
                if (fj != nullptr &&
                    tangency_keeps_shared_edges(body_, fi, fj, face_surface(fi), face_surface(fj),
                                                std::min(ti, tj))) {
                    add_surface_pair(face_surface(fi), face_surface(fj), ti, tj);
                }
            }
        }
    }
}

void ZM_Tangency_Graph_Builder::add_surface_pair(SURFACE* s1, SURFACE* s2, double t1, double t2) {
    if (s1 == nullptr || s2 == nullptr || s1 == s2) {
        return;
    }
    ATTRIB_ZM_UVERTEX_GROUP* g1 = zm_find_uvertex_group_attrib(s1);
    ATTRIB_ZM_UVERTEX_GROUP* g2 = zm_find_uvertex_group_attrib(s2);
    if (same_group(g1, g2)) {
        return;
    }
    SURFACE* k1 = zm_uvertex_group_key(s1, g1);
    SURFACE* k2 = zm_uvertex_group_key(s2, g2);
    if (k1 == k2) {
        return;
    }
    ZM_SurfSnap* n1 = surface_node(k1);
    ZM_SurfSnap* n2 = surface_node(k2);
    const bool joined = n1 != nullptr && n2 != nullptr && n1->neighbours_orig().contains(n2);
    if (joined && g1 == nullptr && g2 == nullptr) {
        return;
    }
    ZM_Snap_Solver context(body_);
    context.clamp_to_node_tol(std::min(t1, t2));
    ZM_Trans unused;
    const snap fit = context.snap_to_surface(s1, s2, &unused);
    if (fit != SNAP_HOLDS && fit != SNAP_MOVED) {
        return;
    }
    if (n1 != nullptr && g1 != nullptr && n1->get_node_tol() > t1) {
        n1->set_node_tol(t1);
    }
    if (n2 != nullptr && g2 != nullptr && n2->get_node_tol() > t2) {
        n2->set_node_tol(t2);
    }
    if (n1 == nullptr) {
        n1 = make_surface_node(k1, g1, t1);
    }
    if (n2 == nullptr) {
        n2 = make_surface_node(k2, g2, t2);
    }
    if (n1 == nullptr || n2 == nullptr) {
        return;
    }
    if (!joined) {
        const ZM_GArcType type =
            stage_ == ZM_BUILD_VERTEX_FACE_PAIRS ? ZM_GARC_UNSTABLE_VERTEX : ZM_GARC_EDGE;
        ZM_GArc_Snap* arc = ZM_GArc_Snap::create(n1, n2, ZM_GARC_UNDIRECTED, type);
        arc->set_type(type);
        arc->add();
        arcs_.add(arc);
    }
    record_pair(n1, g1, s1, s2);
    record_pair(n2, g2, s2, s1);
}
