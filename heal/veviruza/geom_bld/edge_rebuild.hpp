#pragma once
// Edge curves made again from their faces: after the faces' surfaces were
// moved, or after stitching joined faces whose edges came from different
// sources, an edge curve no longer lies on both faces. The edges that join
// the same two faces are rebuilt together from one intersection of the two
// surfaces, bounded by a box about those edges; each edge then takes the
// intersection curve that runs closest to its old curve.
//
// Every intersection and projection runs trapped: a failure only makes a
// candidate or a group fail, and a group that failed keeps its curves and
// stays not rebuilt, so that a later run may try again. Nothing is raised.

#include "platform/kernel/entity_list.hpp"

struct ntq_geombld_options;
struct surf_surf_int;
class EDGE;
class ENTITY;
class FACE;

// What the rebuild of one edge came to.
namespace edge_rebuild_code {
inline constexpr int rebuilt = 0;
inline constexpr int single_sided = 1;
// Both coedges in one loop (a seam), or both faces on one SURFACE.
inline constexpr int same_face_or_surface = 2;
inline constexpr int nothing_to_rebuild = 3;
inline constexpr int no_intersection = 4;
// The only candidate was refused, or the edge's ends would not project.
inline constexpr int single_refused = 5;
inline constexpr int none_accepted = 6;
// No curve, a coedge without loop, a face without surface, or two analytic
// faces whose tangency the rebuild cannot keep.
inline constexpr int unusable = 8;
}  // namespace edge_rebuild_code

// Rebuilds the edges of the list, or every edge under the entity without
// one. analytic: only edges between analytic faces (the only form in use);
// skip_straight: straight edges are left as they are. solver_tol: the
// largest move of a surface the caller allowed (5 times it bounds the
// fit), or negative for the setting of the body's solver aggregate or,
// without one, each edge's own rebuild tolerance. Counts rebuilt
// and failed edges into `counters`; a rebuilt edge is marked computed.
void zm_reintersect_edges(ENTITY* entity, ntq_geombld_options& counters, int analytic,
                          int skip_straight, ENTITY_LIST* edges = nullptr,
                          double solver_tol = -1.0);

// The edges of the edge's face pair that need rebuilding (`rebuild`) and
// those joining the same faces that do not (`skip`). Code rebuilt (0) when
// `rebuild` is not empty, else single_sided, same_face_or_surface,
// nothing_to_rebuild or unusable.
int zm_collect_face_pair_edges(EDGE* edge, ENTITY_LIST& rebuild, ENTITY_LIST& skip, int analytic);
// The faces of the edge's first coedge and of its partner; code 0,
// single_sided, same_face_or_surface or unusable.
int zm_edge_face_pair(EDGE* edge, FACE*& first, FACE*& second);
// 1 when the faces of the edge's two coedges lie on one SURFACE entity.
int zm_edge_faces_share_surface(EDGE* edge);
// Intersects the two faces of the group's first edge inside the union of
// the group's edge boxes grown by 25 times the tolerance; `out` is the
// caller's, freed with sweep_surf_surf_ints. Code 0 with curves, else
// single_sided, same_face_or_surface, no_intersection or unusable.
int zm_intersect_face_pair(ENTITY_LIST& group, surf_surf_int*& out, double tol);
// Picks the candidate of the list that fits the edge and makes it the
// edge's curve. A tolerant edge that gets a curve is replaced by an exact
// edge, which `edge` then names (with its geometry-building attribute
// carried over), so that the caller marks the edge that stays in the
// model. Code 0, single_refused or none_accepted.
int zm_choose_edge_intersection_curve(EDGE*& edge, surf_surf_int* list, double tol);
// An edge whose own curve already lies on both its faces keeps it: an
// intersection curve could only match it or, fitted, stray further. A
// tolerant edge keeps its tolerance too, as its vertices and pcurves may
// need it. 1 when the edge kept its curve.
int zm_keep_fitting_edge_curve(EDGE* edge);
// How far a single candidate may run from an edge with a spline side: ten
// times its rebuild tolerance, or a twentieth of the largest face around its
// ends.
double zm_single_curve_fit_tol(EDGE* edge);
// Drops the pcurve of every coedge round the edge.
void zm_clear_coedge_pcurves(EDGE* edge);
// Drops the pcurves of the edge's coedges, made for its old curve, and makes
// them again where the kernel needs one; false when a coedge that needs one
// could not get it.
bool zm_renew_edge_pcurves(EDGE* edge);
