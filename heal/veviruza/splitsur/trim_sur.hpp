#pragma once
// Cutting the spline surfaces of translated faces down to the part the face
// uses, so that stitching and checking do not work on a patch many times the
// face's size. Nothing is raised: a face whose surface cannot be cut keeps
// it.

#include "platform/base/box.hpp"

class COEDGE;
class ENTITY;
class ENTITY_LIST;
class FACE;
class spline;
struct bs3_surf_def;

// ntq_trim_body_surfaces on every entity of the list.
void ntq_trim_surfaces(ENTITY_LIST& bodies, double margin);

// Trims every pcurve under the entity to its vertices, then cuts the
// surface of each face that has a free coedge (ntq_trim_face_surface).
void ntq_trim_body_surfaces(ENTITY* entity, double margin);

// Splits the face's spline surface down to the union of its coedges'
// pcurve boxes, whose sides are first snapped to knots within the surface's
// parameter tolerance; a direction in which the surface is closed, or the
// box reaches past the period, is not cut. The cut surface is set only when
// every edge of the face lies on it as closely as on the whole one, or
// within its tolerance (pcurves off their edges can show less of the patch
// than the face uses). 1 when a side was cut off.
int ntq_trim_face_surface(FACE* face, double margin);

// box = the parameter box of the coedge's pcurve as it was before geometry
// building (when recorded), else of its current pcurve (made first when
// missing), widened by margin. 0 when the coedge has no pcurve.
int ntq_coedge_pcurve_box(COEDGE* coedge, QOR::par_box& box, double margin);

// The direction arguments of ntq_box_wraps_period.
inline constexpr int wrap_dir_u = 0;
inline constexpr int wrap_dir_v = 1;

// 1 when [lo, hi], moved by whole periods next to the surface's range,
// reaches past the range of a periodic direction (wrap_dir_u or wrap_dir_v).
int ntq_box_wraps_period(const spline& s, double lo, double hi, int dir);

// The direction arguments of zm_spline_param_tolerance: this one counts u as
// 1, unlike the others.
inline constexpr int param_tol_dir_u = 1;
inline constexpr int param_tol_dir_v = 0;

// A parameter tolerance in the direction (param_tol_dir_u or
// param_tol_dir_v): the smaller of x and a tenth of the parameter step that
// moves the surface by resabs over its smallest knot span, times that span.
double zm_spline_param_tolerance(const bs3_surf_def* s, int dir, double x);
