#pragma once
// Geometric queries on topology: points, directions and normals along edges
// and coedges, uv estimates, loop types and edge lengths.
//
// Parameters. An edge's parameter is its curve's for a forward edge and the
// negated curve parameter for a reversed one, so that it always runs from
// the start vertex to the end vertex; a coedge's parameter is its edge's,
// negated for a reversed coedge (COEDGE::param_range).
//
// Face normals are the surface's normal, negated on a reversed face, so
// that two faces of one surface with opposite orientation answer opposite
// normals. Queries that need geometry the entities do not have raise
// NO_GEOMETRY of the kernel API module.

#include <vector>

#include "platform/base/function_ref.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/kernel/topology.hpp"

// -------- edges --------

// The point of the edge at edge parameter t.
QOR::position edge_param_pos(const EDGE* edge, double t);
// The point at the middle of the edge's parameter range; the middle of its
// vertices when it has no curve.
QOR::position edge_mid_pos(const EDGE* edge);
// The unit tangent of the edge, in its own direction, at edge parameter t.
QOR::unit_vector edge_param_dir(const EDGE* edge, double t);
// The arc length of the edge over its parameter range; the chord between its
// vertices when it has no curve.
double edge_length(const EDGE* edge);

// -------- coedges --------

// The outward normal of the coedge's face at the coedge's start (end).
QOR::unit_vector coedge_start_norm(const COEDGE* coedge);
QOR::unit_vector coedge_end_norm(const COEDGE* coedge);
QOR::position coedge_mid_pos(const COEDGE* coedge);
// The unit tangent at the middle, in the coedge's direction.
QOR::unit_vector coedge_mid_dir(const COEDGE* coedge);
// The direction into the face from the coedge at coedge parameter t: the
// face normal crossed with the coedge's tangent, since a loop runs with its
// face on the left seen from the outside. `guess` is a uv on the face near
// the point.
QOR::unit_vector coedge_in_dir(const COEDGE* coedge, double t, const QOR::par_pos* guess = nullptr);

// -------- faces and loops --------

// The outward normal of the face at a point on it.
QOR::unit_vector face_normal_at(const FACE* face, const QOR::position& p,
                                const QOR::par_pos* guess = nullptr);
// The uv of the vertex on the face's surface; false when there is none (no
// surface, or the projection fails).
bool get_uv_estimate_at_vertex(const VERTEX* vertex, const FACE* face, QOR::par_pos& uv);

// Sampling a loop: the one way the kernel and the checks built on it take
// points round a loop. Each coedge is visited once, in loop order, and is
// sampled from the start of its range up to (not including) its end, where
// the next coedge starts.

// Calls `visit` with each coedge of the loop in loop order; stops at an open
// end, and after a bound on the count where the ring never comes back to
// its start.
void for_each_loop_coedge(const LOOP* loop, QOR::function_ref<void(const COEDGE*)> visit);
// Coedge parameters evenly spread over the coedge's range, its start
// included and its end left out; none when the range is empty or unbounded.
inline constexpr int loop_samples_per_coedge = 8;
std::vector<double> coedge_sample_params(const COEDGE* coedge);
// The loop's points: the samples of each coedge on its edge's curve, or
// the coedge's start vertex alone where the edge has no curve or the
// coedge no bounded range.
std::vector<QOR::position> loop_sample_points(const LOOP* loop);
// The area vector of the closed polygon through the points (a loop's):
// along the normal of a plane it runs anticlockwise about, its area; zero
// for fewer than three points.
QOR::vector polygon_area_vector(const std::vector<QOR::position>& points);

// Loop type codes of get_loop_type.
namespace loop_type {
// The outer loop of a face.
inline constexpr int periphery = 0;
// A loop that runs once round a closed direction of the surface (one end of
// a cylinder face).
inline constexpr int separation = 1;
// An inner loop.
inline constexpr int hole = 2;
}  // namespace loop_type

// Classifies the loop by its polygon in the face's parameter space: the
// polygon through points along its coedges, unwrapped across the periods. A
// polygon that does not close but ends a period away is a separation; else
// its orientation, against the face normal, tells a periphery from a hole.
int get_loop_type(const LOOP* loop);
