#pragma once
// The part of the rebuild after a solve that intersection cannot do: an
// edge with one surface on both sides (a seam, or an edge between two faces
// that the coincident-face pass made share one SURFACE) has no second
// surface to intersect with, so when the solver moved or resized that
// surface its curve would stay where the old surface was.

struct ntq_geombld_options;
class EDGE;
class ENTITY;

// The largest distance of the edge from the surfaces of its faces over a
// few samples; 1.0, as a large value, when it cannot be measured.
double zm_edge_distance_from_faces(EDGE* e);

// Whether the rebuild after a solve makes the edge's curve again from the
// surfaces of its faces: an edge between faces on two analytic surfaces is
// re-intersected, and a straight or circular one between faces on one
// analytic surface refitted below. An edge against a spline face, a free
// edge and any other curve on one surface stay as they are.
bool zm_rebuild_remakes_edge(EDGE* e);

// For every such edge under the entity whose curve no longer lies on its
// faces within resabs: a straight edge is made the line through its
// vertices (settled by the rebuild before), a circular one the circle
// through its vertices and the feet of its old circle on the surface; the
// new curve is kept, with its pcurves made again, only when it lies on the
// faces better than the old one. A kept one counts as rebuilt, a refused
// one as failed. Edges that fit, and curves of other kinds, are not
// touched.
void zm_refit_edges_on_one_surface(ENTITY* entity, ntq_geombld_options& counters);
