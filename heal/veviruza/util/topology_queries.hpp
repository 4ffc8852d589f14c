#pragma once
// Topology queries every engine shares. Each appends to the list it is
// given (an ENTITY_LIST keeps each entity once), except
// zm_get_coedges_around_vertex, which clears it first.

#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

// The entities of that type under the entity. Edges and vertices under a
// face come from its coedges, vertices under an edge are its two ends, and
// vertices under a body are those of its faces (wire vertices are not
// found); any other request is the kernel's traversal. Types are compared
// at level 1, so tolerant edges and vertices count as edges and vertices.
void get_entities_of_type(int type, ENTITY* entity, ENTITY_LIST& list);

// The face of the coedge's loop; null for a null coedge or one without loop.
FACE* get_face_of_coedge(COEDGE* coedge);
// The number of edges of all the list's entities.
int zm_count_edges_of_bodies(ENTITY_LIST& list);
// 1 when an edge of the entity is shared and its first coedge or that
// coedge's partner lies in a loop of the face.
int zm_has_shared_edge_on_face(ENTITY* entity, FACE* face);
// The edges of the entity's coedges.
void zm_get_edges_of_entity(ENTITY* entity, ENTITY_LIST& list);
// The faces of every coedge around the edge's partner ring.
void zm_get_faces_around_edge(EDGE* edge, ENTITY_LIST& list);
