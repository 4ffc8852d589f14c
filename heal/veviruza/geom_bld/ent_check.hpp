#pragma once
// Questions about single edges and whole bodies: analytic on both sides,
// near-closed, small or removable short edges, manifold and closed bodies,
// edge lengths and the geometry-building tolerances; and the refusal of
// bodies whose shells share a vertex.
//
// A recorded stitch partner counts as a partner here, as everywhere while
// a stitch runs. Every evaluation is trapped: a failed one gives a false
// answer (or -1.0 for a length); only zm_check_shells_share_no_vertices
// raises.

class BODY;
class EDGE;
class ENTITY;
class ENTITY_LIST;
class VERTEX;

// 1 when the edge has two coedges whose faces both have analytic (not
// spline) surfaces.
int zm_is_analytic_analytic_edge(EDGE* edge);
// 1 when the edge's ends meet within resabs, or, for an edge with a stitch
// attribute, when its chord is within both tol and its box tolerance and
// its length is more than 20 times the chord.
int zm_is_near_closed_edge(EDGE* edge, double tol);
// 1 when the edge's first coedge has a partner on a different face that
// has a surface.
int zm_is_edge_between_two_faces(EDGE* edge);
// 1 when the chord between the edge's recorded ends is at most tol and its
// length is below tol. An edge whose length cannot be measured is not
// small.
int zm_is_small_edge(EDGE* edge, double tol);
// 1 when every edge of the list is small.
int zm_are_small_edges(ENTITY_LIST& edges, double tol);

// 0 when a shared edge under the entity is not the two-coedge kind: the
// partner of its first coedge's partner is not that coedge.
int zm_has_no_nonmanifold_edges(ENTITY* entity);
// 1 when every edge with a curve under the entity is shared by exactly two
// coedges. The optional out is cleared to 0.
int zm_all_edges_manifold(ENTITY* entity, int* out = nullptr);
// 1 when every edge with a curve of the body is shared.
int zm_is_body_closed(BODY* body);
// 1 when every entry of the list is a closed body.
int zm_are_bodies_closed(ENTITY_LIST& bodies);

// 1 for a short edge that may be removed: a short chord on a degenerate
// parameter range, or a chord and length within tol on a curve that does
// not bulge away from its ends (zm_is_short_edge_shape).
int zm_is_removable_short_edge(EDGE* edge, double tol);
// 1 unless the curve's middle lies far from its ends compared with how far
// apart the ends are (more than 100 times), so that a tiny loop-shaped
// edge is not mistaken for a short one.
int zm_is_short_edge_shape(EDGE* edge, double tol);

// The arc length of the edge's curve over the edge; 0 without a curve,
// -1.0 when it cannot be measured. use_recorded picks the stitch
// attribute's recorded ends for the older parameter rule.
double zm_calculate_edge_length(EDGE* edge, int use_recorded);
// The stitch attribute's cached length, else the computed one.
double zm_edge_length(EDGE* edge);

// The geometry-building tolerance of the entity's attribute (computed on
// first demand); resabs when it has no attribute.
double zm_vertex_geombuild_tol(VERTEX* vertex);
double zm_edge_geombuild_tol(EDGE* edge);

// 1 when no vertex belongs to two shells of the entity. Raises
// UNACCEPTABLE_MODEL of the component's message module when one does, and
// the error of a gathering that failed.
int zm_check_shells_share_no_vertices(ENTITY* entity);
