#pragma once
// Walks over the coedges around a vertex. A vertex counts as the given one
// when it is the same vertex or an equivalent one (the same point through
// shared topology); equivalence is asked once per neighbour and remembered
// for the length of one query.

#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

// The edges at the vertex and at the vertices equivalent to it.
void zm_get_edges_around_vertex(VERTEX* vertex, ENTITY_LIST& list);
// The edges around the edge's start, then around its end.
void zm_get_edges_at_edge_ends(EDGE* edge, ENTITY_LIST& list);
// The edges around every vertex under the entity.
void zm_get_edges_around_vertices(ENTITY* entity, ENTITY_LIST& list);
// Clears the list, then: for every edge around the vertex its coedge and
// that coedge's partner.
void zm_get_coedges_around_vertex(VERTEX* vertex, ENTITY_LIST& list);
// The faces of the coedges (and partners) of the edges around the vertex.
void zm_get_faces_around_vertex(VERTEX* vertex, ENTITY_LIST& list);
// Those faces whose surface is not a spline, and their surfaces.
void zm_get_non_spline_faces_around_vertex(VERTEX* vertex, ENTITY_LIST& list);
void zm_get_non_spline_surfaces_around_vertex(VERTEX* vertex, ENTITY_LIST& list);
// The edges running from v to w or from w to v, equivalent vertices
// included. Answers 1 when the list holds any edge afterwards, so callers
// pass an empty list.
int zm_get_edges_between_vertices(VERTEX* v, VERTEX* w, ENTITY_LIST& list);

// How two distinct vertices are told equivalent. The stitch installs its
// test (recorded partners count as merged); until then only a vertex is
// equivalent to itself.
using vertex_equivalence_fn = bool (*)(VERTEX*, VERTEX*);
void set_vertex_equivalence(vertex_equivalence_fn test);
vertex_equivalence_fn get_vertex_equivalence();

// How the walk around a vertex crosses to a coedge's partner (null for
// none). The stitch installs its own, for which a recorded partner edge
// counts; until then it is the kernel's partner.
using coedge_partner_fn = COEDGE* (*)(COEDGE*);
void set_walk_partner(coedge_partner_fn partner);
