#pragma once
// Small functions the geometry-building engines share: the questions asked
// of the per-entity geometry-building attributes, the tangency of an edge's
// faces, singular points, and the reset of edge ranges and cached boxes.
//
// The attribute of an entity is the one the geometry-building aggregate of
// its body finds on it; an entity without one answers the documented
// default, which treats it as not rebuilt and in need of healing.

#include "platform/base/vector_types.hpp"

class BODY;
class EDGE;
class ENTITY;
class ENTITY_LIST;
class surface;

// 1 when the entity has been rebuilt in this run; 0 without attribute.
int zm_is_geombuild_computed(ENTITY* entity);
// The attribute's badness; 1 (bad) without attribute.
int zm_is_geombuild_bad(ENTITY* entity);
// Whether the entity still needs healing; 1 without attribute.
int zm_is_healing_required(ENTITY* entity);
// Marks the entity rebuilt (flag 1) or not; nothing without attribute.
void zm_set_geombuild_computed(ENTITY* entity, int flag);
// The tangency tolerance of the edge's attribute; -1 when the edge carries
// none (or its body has no geometry-building aggregate).
double zm_get_edge_tang_tol(EDGE* edge);

// 1 for an edge whose two faces are analytic and tangent along it at the
// level (1 all along, 0 somewhere).
int zm_is_analytic_edge_tangential(EDGE* edge, int level);
// 1 for a tangential edge with a spline face on at least one side.
int zm_is_nonanalytic_edge_tangential(EDGE* edge, int level);
// 1 for a tangential edge with a spline side that still needs healing; 0
// for an edge without attribute.
int zm_edge_needs_tangency_healing(EDGE* edge, int level);

// 1 when the point's parameters on the surface lie on a singular line of it
// (the apex of a cone, the pole of a sphere-like spline).
int zm_is_singular_point(const QOR::position& point, const surface& s);

// The sum of the unsigned areas of the faces of the list; a face whose area
// cannot be computed counts 0.
double zm_faces_area(ENTITY_LIST& faces);
// Whether an edit kept the faces' area: within a thousandth of it, and the
// resolution.
bool zm_area_kept(double before, double after);

// Stores every edge's parameter range afresh from its curve and forgets the
// cached boxes of the edges, faces, loops and the body, so that the next
// box query measures the geometry as it is now.
void zm_reset_param_ranges_and_boxes(BODY* body);
