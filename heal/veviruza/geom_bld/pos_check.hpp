#pragma once
// Whether a point lies inside an edge's parameter range, on every curve of
// a list of edges, or on every surface of a list of faces or surfaces.
// Projections run under the error trap; a failed one answers 0.

#include "platform/base/vector_types.hpp"

class EDGE;
class ENTITY_LIST;
class curve;

// 1 unless the curve is an open intcurve and the point's parameter on its
// spline lies outside the open range (or cannot be found).
int zm_pos_inside_intcurve_range(const curve& c, const QOR::position& point);
// 1 when the point's parameter on the edge's curve lies strictly between
// those of the edge's vertices, across the seam of a periodic curve too.
int zm_pos_within_edge(EDGE* edge, const QOR::position& point);
// 1 when the point's parameter on `c` lies within the edge's curve range
// (within resmch), the range being taken round the period of a periodic c.
int zm_pos_within_edge_on_curve(EDGE* edge, const QOR::position& point, const curve& c,
                                const double* guess = nullptr);
// 1 when the point lies within resabs of every edge's curve (an edge
// without curve counts as distance 0). max: the largest distance met (-1
// for an empty list), over every edge with `full`, else up to the first
// one too far; unwritten when a projection failed.
int zm_pos_on_all_edge_curves(const QOR::position& point, ENTITY_LIST& edges, int full,
                              double* max = nullptr);
// The same for the surfaces of faces (max starts at 0; -1 when a
// projection failed or a face has no surface) and for SURFACE entities.
int zm_pos_on_all_face_surfaces(const QOR::position& point, ENTITY_LIST& faces, int full,
                                double& max);
int zm_pos_on_all_surfaces(const QOR::position& point, ENTITY_LIST& surfaces, int full);
