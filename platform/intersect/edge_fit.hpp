#pragma once
// How far an edge's curve parts from the geometry of its coedges, measured
// exactly as the entity checker measures an edge's fit. An operation that
// sets an edge's tolerance from these measures sets one the checker
// accepts: a tolerance taken from a coarser measure can fall short of the
// deviation the checker finds between its samples.
//
// `peak_tol` is the tolerance the deviation is judged against: the peaks
// between the samples are searched for where a sample stands above a
// hundredth of it. A measure meant to set a tolerance passes resabs, so
// that it searches every peak the checker searches.

class COEDGE;
class EDGE;
class surface;

// The largest distance between the edge's curve and the surface over the
// edge's range; 0 for an edge without a curve or a bounded range.
double edge_curve_surface_deviation(const EDGE* edge, const surface& s, double peak_tol);

// The largest distance, at equal parameters, between the coedge's pcurve
// carried through the surface and its edge's curve; 0 for a coedge without
// a pcurve.
double coedge_pcurve_deviation(const COEDGE* coedge, const surface& s, double peak_tol);

// The largest deviation of the edge's curve from the surface of each face
// of its partner ring and from each pcurve of the ring: the tolerance the
// edge needs for the checker to accept its fit. 0 for an edge without a
// curve or a bounded range; faces without a surface are passed over.
double edge_fit_deviation(EDGE* edge);
