#pragma once
// Refitting pcurves after an edit changed their coedges' ranges.

class COEDGE;
class EDGE;

// Gives the coedge's pcurve, when it has one, the coedge's current parameter
// range: the part of its spline between the coedge's end points, carried
// over onto that range, in a new pcurve. A pcurve that spans the range
// already stays. Raises nothing of its own; a pcurve that cannot be
// refitted is left as it was.
void refit_coedge_pcurve_to_range(COEDGE* coedge);

// refit_coedge_pcurve_to_range on every coedge of the edge's partner ring
// (a split gives each piece of a non-manifold edge the old pcurves, not
// only the first two). Raises nothing of its own.
void refit_edge_pcurves_to_range(EDGE* edge);
