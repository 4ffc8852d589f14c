#pragma once
// How a coedge lies on its face's surface: along an iso-parameter line or
// not, at which value, on which boundary of the surface's range and in
// which direction; whether the iso lines of an edge's two coedges span each
// other end to end; and the classes of tangential edges built on that.
// Evaluations are trapped: a failed one resets the record and answers 0.

#include "platform/geom/spline_types.hpp"

class COEDGE;
class EDGE;
struct zm_coedge_details;

// Fills the iso-line part of the record for a coedge on a spline face
// (sampling the edge curve and inverting it on the spline), on a plane
// (boundary side 1, no sampling) or on another analytic face
// (zm_analytic_coedge_details). 1 when the coedge is an iso line or lies on
// a plane.
int zm_spline_coedge_details(COEDGE* coedge, zm_coedge_details& details);
// The same in the analytic surface's own parameters, without boundary and
// direction; an iso line counts as end to end.
int zm_analytic_coedge_details(COEDGE* coedge, zm_coedge_details& details);
// Both records of a two-sided edge with a spline face: surface types, loop
// neighbour counts, iso-line details and end-to-end flags. Answers for how
// many coedges (0 to 2) zm_spline_coedge_details succeeded; 0 for a
// single-sided edge or one without a spline face.
int zm_update_edge_coedge_details(EDGE* edge, zm_coedge_details& first, zm_coedge_details& second);
// Compares the end points of two iso lines on the two spline surfaces.
// code (also the answer): 0 they span each other end to end; 1 the first
// lies on the second surface, 2 the second on the first; 3 neither can be
// said (also when a record is no iso line or a projection failed); 4 they
// do not meet.
int zm_iso_line_end_to_end(const bs3_surf_def* first_surface, const zm_coedge_details& first,
                           const bs3_surf_def* second_surface, const zm_coedge_details& second,
                           double tol, int& code);
// The u and v tolerances of the iso-line test on the coedge's face: a tenth
// of the edge tolerance, raised on an exact spline to the smallest knot
// span times 10 resfit. The copies repeat them.
void zm_iso_line_tolerances(COEDGE* coedge, double edge_tol, double& utol, double& vtol,
                            double& utol_copy, double& vtol_copy);
// From the edge attribute's stored coedge details: 2 when both coedges are
// iso lines, 1 when one is, 0 otherwise and for an edge without the
// attribute.
int zm_edge_uv_kind(EDGE* edge, zm_coedge_details& first, zm_coedge_details& second);
// 1 for a tangential edge between a spline face and a non-plane analytic
// face whose spline side runs along a boundary iso line and whose analytic
// side is an iso line.
int zm_is_tangent_analytic_uv_boundary_edge(EDGE* edge);
// The class of a tangential edge: 1 to 3 two spline boundary iso lines
// spanning each other end to end on both, one or neither side; 4 a plane
// against a spline boundary line; 5 zm_is_tangent_analytic_uv_boundary_edge;
// 0 otherwise.
int zm_isospline_class(EDGE* edge);
// The smallest knot interval not below the knot tolerance, with the index
// of its upper knot; the whole range and the last index when there is none.
// 0 and index -1 for an empty vector.
double zm_smallest_knot_span(const double* knots, int count, int& index);
