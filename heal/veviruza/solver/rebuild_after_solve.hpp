#pragma once
// The part of the rebuild after a solve that intersection cannot do: an
// edge with one surface on both sides (a seam, or an edge between two faces
// that the coincident-face pass made share one SURFACE) has no second
// surface to intersect with, so when the solver moved or resized that
// surface its curve would stay where the old surface was.

struct ntq_geombld_options;
class ENTITY;

// For every such edge under the entity whose curve no longer lies on its
// faces within resabs: a straight edge is made the line through its
// vertices (settled by the rebuild before), with its pcurves made again,
// when that line lies on the faces better than the old curve; such an edge
// counts as rebuilt, a straight one whose line does not fit as failed.
// Edges that fit, and curves that are not straight, are not touched.
void zm_refit_edges_on_one_surface(ENTITY* entity, ntq_geombld_options& counters);
