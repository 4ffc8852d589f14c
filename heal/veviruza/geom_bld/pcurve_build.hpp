#pragma once
// Making the pcurves that edits of edges leave missing, and dropping the
// ones a geometry rebuild has made wrong.

#include "platform/geom/spline_types.hpp"

class COEDGE;
class ENTITY;
class surface;

// After a rebuild of the edge curves between analytic faces: every coedge
// under the entity that lies on a face whose surface is not a spline (a face
// without surface counts as not a spline) loses its pcurve when its
// geometry-building attribute marks it bad (or it has none), and its edge's
// intcurve, when the edge is bad, is replaced by the same spline with its
// fitting tolerance and surfaces but without the pcurves it carried.
void zm_remove_pcurves_on_analytic_faces(ENTITY* entity);

// Gives a coedge in a face loop a pcurve of its edge's curve over the
// coedge's range on the face's surface, where this kernel wants one (a
// spline face, an intcurve edge or a tolerant coedge); a coedge that has its
// own pcurve already keeps it. The kernel's fit is tried first and the
// projection fit after it, each in its own trial frame, so a failure changes
// nothing. 1 when the coedge has a pcurve afterwards; 0 when it needs none
// or none could be made.
int zm_add_pcurve_to_coedge(COEDGE* coedge);

// Sets the coedge's pcurve to the parameter image of its edge's curve over
// the edge's parameters, projected point by point onto the face's surface
// (zm_fit_bs2_by_projection), negated when the coedge runs against its
// edge. Evaluation errors are not trapped here: they reach the caller's
// frame, which must roll back. 1 when a pcurve was set.
int zm_fit_pcurve_by_projection(COEDGE* coedge);

// out = a bs2 curve through the parameters on s of facet points of b (at
// most 500, faceted at ten times the fitting tolerance), projected from the
// middle outwards so that each projection starts from its neighbour's
// parameter, interpolated at the facets' parameters of b with b's end
// derivatives, so that it runs over b's range in b's parameter.
// Projection errors are not trapped. true when out was made; false with out
// empty when b facets or sifts to fewer than two points, or the
// interpolation fails.
bool zm_fit_bs2_by_projection(const bs3_curve_def* b, const surface& s, bs2_curve_owner& out);
