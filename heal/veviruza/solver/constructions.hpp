#pragma once
// Exact constructions on lines, planes and circles for the solver's cases,
// and the removal of the face attributes of the coincident-face grouping.
//
// The constructions keep no state and change no model data; they take their
// tolerances from the kernel. Directions count as parallel when their cross
// product is within resnor of 0, as perpendicular when within resnor of 1.
// Degenerate input (parallel lines or planes, circles that do not meet,
// collinear points, a zero direction) answers 0 or false; nothing raises.
// Outputs are meaningful only on success unless a function says otherwise.

#include "platform/base/vector_types.hpp"

class ENTITY;
class ENTITY_LIST;
class cone;
class ellipse;
class plane;
class straight;

// The point of l2 nearest to l1 (their intersection when they meet); 0 for
// parallel lines.
int zm_intersect_lines(const straight& l1, const straight& l2, QOR::position* out);
// The common line of two planes; 0 when they are parallel.
int zm_intersect_planes(const plane& p, const plane& q, straight* out);
// The point where the line meets the plane; 0 when the line runs parallel
// to the plane, with the foot of the line's root on the plane in *out.
int zm_intersect_line_plane(const straight& l, const plane& p, QOR::position* out);
// The points where the line meets the circle (an ellipse of ratio 1 whose
// major axis length is the radius); both the same point when only one is on
// the circle. 1 when the first lies on the circle within resabs.
int zm_intersect_line_circle(const straight& l, const ellipse& c, QOR::position* x1,
                             QOR::position* x2);
// The common points of two circles, coplanar or not; both the same point
// for tangent circles or a single common point. 1 when they meet.
int zm_intersect_two_circles(const ellipse& a, const ellipse& b, QOR::position* x1,
                             QOR::position* x2);
// The circle through three points; false for collinear or coincident points.
bool zm_circle_through_three_points(const QOR::position& a, const QOR::position& b,
                                    const QOR::position& c, QOR::position* centre, double* radius);
// The centre of the circle tangent to three lines, from the bisectors at
// p12 (on l1 and l2) and p23 (on l2 and l3) that pass nearer the reference
// point o; 0 for equal or opposite directions or parallel bisectors.
int zm_incircle_centre_of_three_lines(const straight& l1, const straight& l2, const straight& l3,
                                      const QOR::position& p12, const QOR::position& p23,
                                      const QOR::position& o, QOR::position* centre);
// 1, 2 or 3: which of a, b, c is farthest from o; ties go to the later one.
int zm_farthest_of_three_points(const QOR::position& o, const QOR::position& a,
                                const QOR::position& b, const QOR::position& c);
// A unit vector perpendicular to v, written to *out and returned.
QOR::unit_vector zm_perpendicular_unit_vector(QOR::unit_vector* out, const QOR::unit_vector& v);
// The apex of the cone, written to *out and returned. A cone whose cosine is
// below resnor gives its base centre; an exact cylinder (sine 0) has no apex
// and gives the origin: callers test for a cylinder first.
QOR::position zm_cone_apex(QOR::position* out, const cone& c);

// Appends to `edges` one edge for each pair of listed faces that share
// edges: the first met along the earlier face's coedges.
void zm_edges_between_listed_faces(const ENTITY_LIST& faces, ENTITY_LIST& edges);
// Takes the entity out of its cellular-topology group and loses the group
// attribute, when it has one.
void zm_remove_group_attrib(ENTITY* entity);
// The same for every face under the entity, and loses the faces'
// coincident face-snap marks.
void zm_remove_face_group_attribs(ENTITY* entity);
