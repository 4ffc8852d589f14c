#pragma once
// Small readers shared by the geometry checks: the current geometry of an
// edge's faces and coedges as values, and trapped evaluations the wrappers
// do not cover (derivatives, lengths). Each answers "nothing" (null, 0)
// instead of raising.

#include "platform/base/vector_types.hpp"

class COEDGE;
class EDGE;
class FACE;
class VERTEX;
class curve;
class pcurve;
class surface;

namespace geom_check {

// The distance between the current points of the edge's two vertices.
double edge_chord(EDGE* edge);

// The current curve, pcurve or surface value; null when the entity has none
// or its geometry entity holds no value.
const curve* edge_curve(EDGE* edge);
const pcurve* coedge_pcurve(COEDGE* coedge);
const surface* face_surface(FACE* face);
bool is_spline_surface(const surface* s);
bool is_plane_surface(const surface* s);

// The partner of the edge's first coedge in the kernel's links; null for a
// single-sided edge.
COEDGE* raw_partner_of_first(EDGE* edge);
// The faces of the edge's first coedge and of its partner (null for a
// single-sided edge).
FACE* first_face(EDGE* edge);
FACE* second_face(EDGE* edge);
// 1 when the coedge runs against its edge's sense.
bool sense_differs(COEDGE* coedge);

// Trapped evaluations: 1 on success, 0 when the evaluation raised.
int eval_curve(const curve& c, double t, QOR::position& point, QOR::vector* first);
int eval_pcurve(const pcurve& pc, double t, QOR::par_pos& uv, QOR::par_vec* first);
int eval_surface(const surface& s, const QOR::par_pos& uv, QOR::position& point,
                 QOR::vector* partials);
int curve_length(const curve& c, double t0, double t1, double& length);
// Whether the curve is closed (periodic, or its bounded ends meet); false
// when evaluating its ends raised.
bool curve_closed(const curve& c);
// Whether the surface collapses along the u or the v line through uv;
// false when that cannot be evaluated.
bool on_singular_line(const surface& s, const QOR::par_pos& uv);

}  // namespace geom_check
