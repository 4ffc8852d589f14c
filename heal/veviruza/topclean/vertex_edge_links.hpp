#pragma once
// Vertex-edge links and edge collapse.
//
// A vertex keeps one link for each edge group at it: the edges whose
// coedges reach one another around the vertex through partners and loop
// neighbours. Operations that merge, split, remove or collapse edges leave
// the links wrong; these repair them. Here the walk round a vertex crosses
// to a coedge's partner as the stitch sees it, so a recorded stitch partner
// counts.

struct half_edge;
class EDGE;
class ENTITY;
class VERTEX;

// 1 when b's first coedge is reached from a's first coedge by adding, for
// each coedge reached, its partner, its previous coedge where v is its
// start and its next coedge where v is its end; 0 when a or b has no coedge.
int zm_is_edge_in_vertex_group(VERTEX* v, EDGE* a, EDGE* b);

// Gives each end vertex of the edge exactly one link into the edge's group:
// a link is added when no link of the vertex reaches the edge, and of
// several that do all but the first are removed. 1 when a link was added or
// removed.
int zm_link_edge_to_vertices(EDGE* edge);

// zm_link_edge_to_vertices on every edge of the entity, then every link of
// a vertex of the entity to an edge that neither starts nor ends there (or
// is lost) is removed. count, when given, is set to the number of edges
// whose links changed.
void zm_fix_vertex_edge_links(ENTITY* entity, int* count);

// Removes every link of v to an edge of e's group at v, e included. 1 when
// one was removed; 0 when e has no coedge.
int zm_drop_vertex_edges_of_group(VERTEX* v, EDGE* e);

// Removes every half-edge of v that the kernel's same_edge_group puts in
// the group of h. 1 when one was removed.
int zm_drop_vertex_half_edges_of_group(VERTEX* v, const half_edge& h);

// Removes the edge by merging its two vertices into the one with more edges
// around it (the start vertex on a tie), unlinking its coedges from their
// loops or wires and losing them and the edge; a recorded stitch partner
// lets go of it. Answers the kept vertex. Answers null and changes nothing
// when the edge has no vertices, when a loop or wire holds nothing but its
// coedges (it would be left empty), or when the vertices lie in different
// shells or wires and so cannot be merged.
VERTEX* zm_collapse_edge(EDGE* edge);
