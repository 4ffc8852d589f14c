#pragma once
// The queries and small topology operations the stitch engine asks while it
// pairs and merges edges, which geometry building and the healing operations
// borrow.
//
// While the stitch passes run, an edge whose stitch attribute records a
// partner edge counts as merged with it: it is shared, the partner's first
// coedge is its coedge's partner, and the vertices at the ends of the pair
// are the same vertices. Geometry is read through the geometry accessors.

#include "platform/base/containers.hpp"
#include "platform/base/vector_types.hpp"

class BODY;
class COEDGE;
class EDGE;
class ENTITY;
class ENTITY_LIST;
class VERTEX;
class FACE;
class boxCache;
class curve;
struct ntq_stitch_options;
struct ntq_stitch_results;

// 1 when the edge's first coedge has a partner coedge, or the edge's stitch
// attribute records a partner edge.
int zm_is_edge_shared(EDGE* edge);
// The coedge's partner, a recorded stitch partner counting (the first coedge
// of the partner edge); null for null. Without either, the raw partner
// pointer as it is (null or the coedge itself).
COEDGE* zm_get_partner_coedge(COEDGE* coedge);

// Appends the vertex and every vertex met walking its coedge fans, each once.
void zm_get_same_vertices(VERTEX* vertex, ENTITY_LIST& list);
// 1 when the two are one vertex object or meet in the first one's fans.
int zm_are_vertices_same(VERTEX* v, VERTEX* w);
// The index of the vertex in the list, else of the first vertex the same as
// it; -1 when none, for null and for an entity that is not a vertex.
int zm_lookup_vertex_in_list(ENTITY* vertex, const ENTITY_LIST& list);

// The points a vertex stands for: its own point, then the curve ends of its
// edges that lie farther than resabs from it (the vertex attribute's set
// when it has one).
qstd::qor_vector<QOR::position> zm_get_vertex_positions(VERTEX* vertex);
// The same points without a copy: the attribute's own set when the vertex
// has one, else `scratch` filled with them.
const qstd::qor_vector<QOR::position>& zm_vertex_positions_in(
    VERTEX* vertex, qstd::qor_vector<QOR::position>& scratch);
// 1 when an edge of the first vertex's edge list is in the second's.
int zm_vertices_share_edge(VERTEX* v, VERTEX* w);
// The candidate within tol closest to the vertex over both position sets;
// of two candidates at the same distance, one that shares no edge with the
// vertex. With allow_self, the vertex itself is the answer when no other
// candidate is within tol. 1 when one was found (written to out).
int get_closest_vertex_from_list(VERTEX* v, const ENTITY_LIST& candidates, VERTEX*& out, double tol,
                                 int allow_self);

// The foot of the vertex's point on the edge's curve; inside is 1 when it
// lies strictly inside the edge's range and away from both curve ends.
void zm_vertex_foot_on_edge(QOR::position& foot, EDGE* edge, VERTEX* vertex, int& inside);
// How close to an end of the edge the vertex's foot may lie and still be
// snapped to that end rather than split the edge. `around` holds the edges
// around the vertex, filled on first use.
double zm_split_tolerance(VERTEX* vertex, EDGE* edge, const ntq_stitch_options* options,
                          ENTITY_LIST& around);
// The edge of the list within tol closest to the vertex, by its foot on the
// edge or by the nearer end: new_vertex_out is 1 when the edge is to be
// split at the foot (vertex_out is then a new vertex there, not attached),
// else vertex_out is the nearer end vertex. 1 when an edge was found.
int get_closest_edge_from_list(VERTEX* v, const ENTITY_LIST& edges, VERTEX*& vertex_out,
                               EDGE*& edge_out, int& new_vertex_out, double tol,
                               const ntq_stitch_options* options, boxCache& cache);
// Whether the two edges are one curve within tol: their mid points lie on
// each other's curves within 3 tol (deviation), the ends within tol (gap,
// end_gap), and the curves agree over both ranges (agree 0 when only that
// last check fails). Outputs stay -1 where the comparison stopped.
int are_two_edge_geom_almost_same(EDGE* e1, EDGE* e2, double tol, double& gap, double& deviation,
                                  double& end_gap, int& agree);

// The curve parameters of the edge's start and end (of its recorded end
// positions when use_recorded is 1 and it has a stitch attribute), in the
// edge's direction, running through the closure of a closed curve where
// the edge does. 1 on success, 0 without curve or when a projection fails.
int ntq_get_params_of_edge(EDGE* edge, double& t0, double& t1, int use_recorded);
// The parameters of the edge's ends (recorded when it has a stitch
// attribute) on another curve, in the edge's direction.
int ntq_get_edge_params_with_curve(EDGE* edge, double& t0, double& t1, const curve& other);
// The edge's start and end positions: the recorded ones when use_recorded is
// 1 and it has a stitch attribute, else its vertex points.
void ntq_get_ends_of_edge(EDGE* edge, QOR::position& p0, QOR::position& p1, int use_recorded);

// Deletes every entity of the list and clears it.
void ntq_delete_entity_list(ENTITY_LIST& list);
// Bakes every body's transform in and replaces every face by a body of its
// own, in list order.
void ntq_make_bodies_for_stitch(ENTITY_LIST& list);
// Takes the body's lumps off it and makes one new body per lump, appended
// to out; a lump that is one planar face the same as a body already made is
// deleted instead.
void zm_split_lumps_into_bodies(BODY* body, ENTITY_LIST& out);
// Moves every lump of the listed bodies into target, made from the first
// lump when null. The emptied bodies stay for the caller to delete.
void zm_merge_bodies(ENTITY_LIST& bodies, BODY*& target);
// Collapses every loop of free edges of the body, each shorter than the
// largest stitch gap around it, into one vertex: the small holes left
// between merged edges. Counts the collapsed edges in the results; 1 when a
// loop was collapsed.
int zm_coalesce_unshared_loops(BODY* body, ntq_stitch_results* results);
// Whether faces of two different lumps of the body intersect, inside a
// frame of its own; the last intersecting pair is written out. A failure
// of the check counts as an intersection.
int lump_lump_intersection_check(BODY* body, FACE*& f1, FACE*& f2);
// Unzips the body's non-manifold vertices where a free edge meets them and
// no edge is non-manifold; 1 when a vertex was unzipped.
int zm_unzip_nonmanifold_vertices(BODY* body);
