#pragma once
// ZM_Tangency_Graph_Builder: turns a body's topology into the nodes and arcs
// of a solver graph.
//
// It serves two graphs. The tangency graph of the tangent stage has one
// surface node per analytic surface that must touch another (one node for
// all surfaces of an unstable-vertex group, made on the group's
// representative), and one open snap arc per pair of surfaces the solver
// can make tangent: the faces of a tangent analytic edge (an edge arc) and
// any two faces around a vertex where more than three faces meet (an
// unstable-vertex arc). The unstable-vertex graph has one node per
// unstable vertex and one node per group of surfaces meeting there.
//
// The builder is a short-lived local of a snapper's analyse step. Every
// node and arc it makes gets one use, which the snapper takes over with the
// lists; the builder never loses what it made. Lookups from a surface (or a
// vertex) to its node go through explicit maps, so that no list holding
// each entry once can fall out of step with the node list.
//
// A face's surface is its own geometry pointer, which is also what the
// geometry-building accessor answers during the solver's stages.

#include <unordered_map>

#include "platform/base/containers.hpp"

class ATTRIB_ZM_UVERTEX_GROUP;
class BODY;
class ENTITY;
class ENTITY_LIST;
class FACE;
class SURFACE;
class VERTEX;
class ZM_GNode;
class ZM_SurfSnap;

// What the builder is adding, which decides the type of a new arc.
enum zm_graph_build_stage : int {
    ZM_BUILD_UNSTABLE_VERTEX_GRAPH = 0,
    ZM_BUILD_TANGENT_EDGES = 1,
    ZM_BUILD_VERTEX_FACE_PAIRS = 2,
    ZM_BUILD_DONE = 3,
};

class ZM_Tangency_Graph_Builder {
  public:
    explicit ZM_Tangency_Graph_Builder(BODY* body,
                                       zm_graph_build_stage stage = ZM_BUILD_UNSTABLE_VERTEX_GRAPH);
    ZM_Tangency_Graph_Builder(const ZM_Tangency_Graph_Builder&) = delete;
    ZM_Tangency_Graph_Builder& operator=(const ZM_Tangency_Graph_Builder&) = delete;

    // -------- the tangency graph --------
    // Stage 1: for every edge of the body, in its order, whose two faces
    // are analytic and tangent, the pair of its faces' surfaces.
    void add_tangent_edge_arcs();
    // Stage 2: at every vertex with four or more faces around it, every
    // pair of those faces (the earlier face first).
    void add_vertex_face_pair_arcs();
    // One candidate arc between the surfaces of two faces, with the faces'
    // moving tolerances (-1 for a missing face). Nothing for a missing
    // surface, one surface twice, or two surfaces of one group; the arc
    // (and the nodes it needs) is made only when the solver can fit the
    // first surface to the second within the smaller tolerance. A grouped
    // surface is reached through its group's node, which records the pair
    // and keeps the smallest member tolerance; a pair of grouped surfaces
    // whose nodes are joined already adds no second arc, but still records
    // the pair and lowers the tolerance.
    void add_surface_pair(SURFACE* s1, SURFACE* s2, double t1, double t2);

    // -------- the unstable-vertex graph --------
    // The vertices whose analytic surfaces cannot all be fitted through
    // the tangent graph, their surfaces in groups, then a vertex node per
    // such vertex joined to the group nodes of its surfaces.
    void add_unstable_vertex_graph();
    // A group for every surface without one, represented by that surface
    // (a group without representative takes its first surface), then the
    // groups of surfaces fitted to one another in the tangent stage merged.
    void make_unstable_vertex_groups(const ENTITY_LIST& surfaces);
    // The vertex's node and an open arc to the group node of every grouped
    // surface around it, once per group.
    void add_unstable_vertex_node(VERTEX* vertex);

    BODY* body() const { return body_; }
    zm_graph_build_stage stage() const { return stage_; }
    void set_stage(zm_graph_build_stage stage) { stage_ = stage; }
    // What was made, in creation order.
    const VOID_LIST& nodes() const { return nodes_; }
    const VOID_LIST& arcs() const { return arcs_; }
    // The node made for the surface (a plain surface or a group's
    // representative), or null.
    ZM_SurfSnap* surface_node(const SURFACE* key) const;
    // The unstable-vertex graph's node keyed by a vertex or a group's
    // representative, or null.
    ZM_GNode* uv_node(const ENTITY* key) const;

  private:
    // The node gets its use and the body, and is listed under the key.
    void take_node(ZM_GNode* node);
    ZM_SurfSnap* make_surface_node(SURFACE* key, ATTRIB_ZM_UVERTEX_GROUP* group, double tol);

    BODY* body_;
    VOID_LIST nodes_;
    VOID_LIST arcs_;
    std::unordered_map<const ENTITY*, ZM_SurfSnap*> surface_keys_;
    zm_graph_build_stage stage_;
    std::unordered_map<const ENTITY*, ZM_GNode*> uv_keys_;
};

// The surface that keys the node of a surface in both graphs: the surface
// itself, or its group's representative. A group without one (a restore
// drops it; members that check snapping or a merge added have none) is
// keyed by its first surface member, so that it still gets one node, on a
// surface.
SURFACE* zm_uvertex_group_key(SURFACE* surface, const ATTRIB_ZM_UVERTEX_GROUP* group);
// A new node on the surface: the group's node when a group attribute is
// given, else a plain surface node. Null for a null surface.
ZM_SurfSnap* zm_new_surface_node(SURFACE* surface, ATTRIB_ZM_UVERTEX_GROUP* group);
// A new node of the unstable-vertex graph: the surface-group node on the
// surface when a group attribute is given, else the vertex node on the
// vertex. Null when the entity is not of the kind asked for.
ZM_GNode* zm_new_uv_node(ENTITY* entity, ATTRIB_ZM_UVERTEX_GROUP* group);
// 1 when an adjacent node of the node stands for the surface of one of the
// faces around the vertex, else 0.
int zm_node_has_neighbour_at_vertex(ZM_GNode* node, VERTEX* vertex);
// Appends the surface of each face of the list (each surface once).
void zm_add_face_surfaces(const ENTITY_LIST& faces, ENTITY_LIST& surfaces);
// The entities of the type under the entity, in the component's one
// deterministic traversal order.
void zm_get_entities_of_type(int type, ENTITY* entity, ENTITY_LIST& list);
// The face's moving tolerance when it carries a geometry-building
// attribute, else the kernel's absolute resolution; -1 for a null face.
double zm_face_move_tolerance(FACE* face);
