#pragma once
// How far edge curves, candidate curves and pcurves stray from the
// geometry they should lie on. Every check reads current geometry through
// the geometry accessors and runs each evaluation under the error trap, so
// that a failed evaluation makes it answer false instead of raising.
// Parameters of an edge are its curve's parameters at its start and end.

#include "platform/base/vector_types.hpp"

class COEDGE;
class EDGE;
class FACE;
class PCURVE;
class curve;

// 1 when the edge curve at n + 1 evenly spread parameters lies within
// resabs of the surfaces of the edge's faces. max_dev is the largest
// distance met: over every sample with `full`, else up to the first sample
// that failed; -1 when nothing was measured (null edge, no curve or n 0,
// all answering 1), 1.0 when the curve could not be evaluated. 0 as well
// when the edge's parameters cannot be read or it has no face.
int zm_edge_deviation_from_faces(EDGE* edge, int n, int full, double& max_dev);
// 1 when the candidate's n - 1 interior samples over the arc that matches
// the edge lie on the edge's faces. A closed edge on a closed curve refuses
// an open candidate.
int zm_curve_on_edge_faces(const curve& candidate, EDGE* edge, int n);
// 1 when the edge's n - 1 interior samples have feet on the candidate
// within dist_tol and, with check_tangent, directions whose cross product
// is at most tan_tol.
int zm_curve_matches_edge(const curve& candidate, EDGE* edge, double dist_tol, double tan_tol,
                          int n, int check_tangent);
// 1 when the pcurve closes where the coedge's edge does: a pcurve is closed
// (periodic) exactly when the edge runs once round a closed (periodic)
// curve, and their periods agree.
int zm_pcurve_closure_matches_curve(COEDGE* coedge, PCURVE* pcurve);
// 1 when the coedge's pcurve reproduces its edge curve within resabs at
// four samples and runs the same way. A coedge without pcurve passes on an
// analytic face and fails on a spline face. max_dev: the largest distance
// measured (unchanged when nothing was measured).
int zm_coedge_pcurve_deviation(COEDGE* coedge, int full, double& max_dev);
// The distance of the point from the face's surface, 1.0 when it cannot be
// projected (or the face has no surface).
double zm_face_surface_distance(FACE* face, const QOR::position& point,
                                const QOR::par_pos* guess = nullptr);
