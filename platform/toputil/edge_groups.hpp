#pragma once
// Edge groups at a vertex and the vertex-edge links that stand for them.
//
// An edge group of a vertex is the set of edges ending there whose coedges
// reach one another around the vertex through loop neighbours (partners
// share the edge). A consistent vertex keeps exactly one link per edge
// group. Here the edges at a vertex are found from the edges themselves
// (their start and end), not from the links, so that damaged links are
// found and repaired.

#include <vector>

#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

// The edges ending at v: those reached from its links and from their
// coedges' loop neighbours, plus `known` edges (edges of the entity being
// repaired) whose start or end is v.
void edges_ending_at_vertex(VERTEX* v, ENTITY_LIST& out, const ENTITY_LIST* known = nullptr);

// The edge groups of v among the given edges at v, each in the order of
// `edges`; groups in the order of their first edge.
std::vector<ENTITY_LIST> edge_groups_at_vertex(VERTEX* v, const ENTITY_LIST& edges);

// Makes v's links one per edge group of the given edges (all edges at v when
// null), keeping a valid existing link of each group. Answers the number of
// links removed (foreign, lost or duplicate) plus the number added.
int fix_vertex_edge_links(VERTEX* v, const ENTITY_LIST* edges = nullptr);

// Repairs the links of every vertex of the entity; `count` grows by the
// number of repairs. Never calls fix_edge_group_v211_callback: the
// component's function behind that slot forwards here.
outcome api_fix_edge_group(ENTITY* entity, int& count);
// The same without a count.
outcome fix_edge_group(ENTITY* entity);

// More than two coedges on the edge.
bool nonmanifold_edge(EDGE* edge);
// More than one edge group at the vertex, or a non-manifold edge there.
bool nonmanifold_vertex(VERTEX* vertex);
// The second name callers use for the same test.
bool is_nonmanifold(VERTEX* vertex);

// Splits the vertex into one vertex per edge group: the first group keeps
// the vertex, each other group gets a new vertex at the same point, listed
// in `new_vertices`. Attributes are told through split_owner.
void unzip_nonmanifold_vertex(VERTEX* vertex, ENTITY_LIST& new_vertices);
