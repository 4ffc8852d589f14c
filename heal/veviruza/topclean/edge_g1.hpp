#pragma once
// Whether the two faces of an edge meet tangentially (G1) along it, and the
// curve parameters of an edge's ends.

class EDGE;

// The curve parameters of the points of the edge's start and end vertices,
// in the edge's direction: for a reversed edge the start parameter is the
// larger. An edge whose curve closes on itself over its range (a full
// circle) runs once round it. When the two projections agree while the
// points lie apart, the edge's own range is used. False without curve or
// when a point cannot be placed on the curve.
bool zm_edge_vertex_params(EDGE* edge, double* start, double* end);

// Samples the edge at five parameters spread evenly over its range less 5 %
// at each end; at each, m is the length of the cross product of the unit
// normals of the two faces' surfaces at the curve point, and the sample
// passes when m < tol. With all = 1 the answer is 1 when every sample
// passes (0 at the first that fails), with all = 0 it is 1 as soon as one
// passes. A sample whose evaluation raises fails. Every m computed raises
// *largest and lowers *smallest (either may be null; a negative value there
// counts as unset). Answers 0 without sampling when the edge's first coedge
// has no partner, the two lie in one loop or either lies in a wire, or the
// edge's range cannot be found.
int zm_check_edge_g1(EDGE* edge, int all, double tol, double* largest, double* smallest);
