#pragma once
// Whether the solver finds the two faces of an edge already in their
// relation (tangent or coincident), without moving anything.

class EDGE;

// 1 when the two-face solve of the faces of the edge's first coedge and of
// its partner answers that the relation already holds, else 0; 0 too for a
// null edge or a first coedge without partner (or its own partner). The
// solve works on copies of the surface equations, so no geometry changes;
// the solver context is made for the first face's body (the settings of
// its analytic aggregate, or the defaults without one) and writes its
// counters back to that aggregate when it ends, also when the solve raises.
int zm_edge_faces_already_tangent(EDGE* e);
