#pragma once
// Degenerate edges: removing an edge by merging its vertices.

#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

// Takes the coedge out of its loop or wire, joining its previous and next
// coedges (backed up); answers the loop when it was left empty, else null.
// The coedge keeps its edge and partner links.
LOOP* unlink_coedge_from_ring(COEDGE* c);

// Removes the edge of the coedge by merging its two vertices: the start
// vertex survives and keeps its position, every edge end at the other
// vertex moves to it, the coedges of the edge leave their loops (each loop's
// previous and next coedges being joined) and are lost with the edge. For a
// closed edge only the edge and its coedges go. A loop left empty is taken
// out of its face and lost. Every change is backed up.
void kill_degen_edge_vertex(COEDGE* coedge);

// Removes the edges shorter than tol (their arc length, or the chord between
// their vertices when they have no curve) with kill_degen_edge_vertex;
// `count` grows by the number removed. The list form looks at the listed
// edges, the entity forms at all edges of the entity. tol2 is accepted as
// callers pass it (resabs). Each runs in its own API frame.
outcome api_remove_degenerate_edges(ENTITY_LIST& edges, int& count, double tol, double tol2);
outcome api_remove_degenerate_edges(ENTITY* entity, int& count, double tol, double tol2);
outcome api_remove_degenerate_edges(ENTITY* entity, double tol, double tol2);
