#pragma once
// Gathering and topology queries.
//
// Gathering order: every get_* and traverse_entity walks the same way, so
// results are stable and identical between them. From a body: its lumps in
// chain order; in each lump its shells; in each shell its subshells, then its
// faces (its own list, then those under its subshells); in each face its
// loops; in each loop its coedges from the start; for each coedge its edge,
// then the edge's start and end vertex. Wires come after the lumps, each with
// its coedges, edges and vertices. The first occurrence of an entity wins.
// Each function appends to the list it is given, which holds every entity
// once.
//
// Upward gathering: from a vertex, get_edges gives the edges around it (its
// linked edges first, then those reached through the coedges), and
// get_coedges, get_loops and get_faces go on from those edges; from an edge,
// its coedges around the partner ring and their loops and faces.

#include "platform/base/function_ref.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

void get_lumps(ENTITY* e, ENTITY_LIST& out);
void get_shells(ENTITY* e, ENTITY_LIST& out);
void get_subshells(ENTITY* e, ENTITY_LIST& out);
void get_faces(ENTITY* e, ENTITY_LIST& out);
void get_loops(ENTITY* e, ENTITY_LIST& out);
void get_coedges(ENTITY* e, ENTITY_LIST& out);
void get_edges(ENTITY* e, ENTITY_LIST& out);
void get_vertices(ENTITY* e, ENTITY_LIST& out);
void get_wires(ENTITY* e, ENTITY_LIST& out);
void get_tedges(ENTITY* e, ENTITY_LIST& out);
void get_tcoedges(ENTITY* e, ENTITY_LIST& out);
void get_tvertices(ENTITY* e, ENTITY_LIST& out);
// Every topological entity under e (e included), in gathering order.
void get_all_topology(ENTITY* e, ENTITY_LIST& out);
// Visits every topological entity under e (e included) once, in gathering
// order, while the visitor returns true: one walk for callers that look at
// several kinds, where a get_* per kind walks the model once each.
void for_each_topology(ENTITY* e, QOR::function_ref<bool(ENTITY*)> visit);

// Calls the callback for every entity of type `type` (at any level, so that
// EDGE_TYPE includes tolerant edges) under the entity, in gathering order,
// while the callback returns 1.
using traverse_callback = int (*)(ENTITY*);
void traverse_entity(ENTITY* e, int type, traverse_callback callback);

// The edges around a vertex, in gathering order.
void edges_around_vertex(VERTEX* v, ENTITY_LIST& out);
// The coedges of an edge around its partner ring, from its first coedge.
void coedges_of_edge(EDGE* e, ENTITY_LIST& out);

// The top owner of an entity (a loose shell is its own).
ENTITY* get_owner(ENTITY* e);
// The shell a face lies in, through its subshells; null for a loose face.
SHELL* get_owner_shell(FACE* face);
// Whether two vertices coincide within resabs.
bool same_vertex(const VERTEX* v1, const VERTEX* v2);
// Whether two half-edges belong to one edge group of their vertex.
bool same_edge_group(VERTEX* v, const half_edge& a, const half_edge& b);
// Bodies carry no transform.
inline const QOR::transf* get_face_trans(const FACE*) {
    return nullptr;
}
// The number of faces of a body or shell.
int face_count(ENTITY* e);
// Clears the cached boxes of the edges at a vertex and of everything above
// them (loops, faces, shells, lumps, bodies).
void reset_boxes(VERTEX* v);
// Clears the cached boxes of the entity and everything under it.
void reset_boxes_downward(ENTITY* e);
