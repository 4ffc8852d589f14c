#pragma once
// Replacing one vertex by another in the topology.

class EDGE;
class VERTEX;

// Moves every edge end at old_vertex onto new_vertex and loses old_vertex:
// the edges around old_vertex (equivalent vertices included) that start or
// end there are given new_vertex, old_vertex's attributes are merged into
// new_vertex's, and old_vertex's remaining links to edges that new_vertex
// does not reach are added to new_vertex. With a group edge, old_vertex's
// links to that edge's group are dropped first. The replacement runs only
// when both vertices lie in one shell or, when either lies outside shells,
// on one wire (a vertex is placed by its first edge's first coedge). 1 when
// old_vertex's uses are on new_vertex afterwards (the same vertex included),
// 0 when the replacement was refused and nothing changed.
int zm_replace_vertex(VERTEX* old_vertex, VERTEX* new_vertex, EDGE* group_edge);
