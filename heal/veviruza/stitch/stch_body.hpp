#pragma once
// One stitch pass over a body, or between two bodies, at a pass tolerance
// x: which free edges belong together. Free vertices on one side are
// matched with the mutually closest free vertices on the other; a vertex
// without partner that lies near a free edge of the other side splits that
// edge at its foot. Two free edges whose end vertices were matched and
// whose curves agree form a pair, which is recorded as partners in the
// edges' stitch attributes. Topology is not merged here (the fix phase of
// the stitch aggregate does that), but recorded partners count as shared
// from then on. Splits that end up in no pair are joined back.

#include "platform/base/box.hpp"

class BODY;
class EDGE;
class ENTITY_LIST;
class VERTEX;
class boxCache;
struct ntq_stitch_options;
struct ntq_stitch_results;

// -------- the two entry points --------

// Pairs the free edges of the body among themselves, each face against the
// faces whose boxes (widened by x) meet its own. 1 when a pair was recorded.
int zm_stitch_single_body(BODY* body, double x, ntq_stitch_results* results,
                          ntq_stitch_options* options);
// Pairs the free edges of a with those of b; when a pair is recorded (with
// b reversed if need be), b's lumps, shells and faces are merged into a.
// b keeps its orientation when nothing pairs. 1 when b was merged into a.
int zm_stitch_two_bodies(BODY* a, BODY* b, double x, ntq_stitch_options* options, boxCache& cache,
                         ntq_stitch_results* results);

// -------- the stages --------

// Free vertices of a matched with those of b into the parallel lists VA and
// VB, splitting edges at the feet of unmatched vertices; the split vertices
// are added to split_vertices.
void zm_match_vertices_of_two_bodies(BODY* a, BODY* b, ENTITY_LIST& VA, ENTITY_LIST& VB, double x,
                                     const ntq_stitch_options* options, boxCache& cache,
                                     ntq_stitch_results* results, ENTITY_LIST& split_vertices);
// For every free edge between two vertices of VA, the first free edge
// between the matched vertices of VB whose curve agrees with it at the
// pair tolerance: appended to the parallel lists EA and EB.
void zm_pair_free_edges_of_matched_vertices(ENTITY_LIST& VA, ENTITY_LIST& VB, ENTITY_LIST& EA,
                                            ENTITY_LIST& EB, const ntq_stitch_options* options);
// Records every pair of EA and EB that is still free; each recorded pair
// merges the body, lump and shell of its EB edge into those of its EA edge.
// count is the number of pairs recorded.
void zm_pair_and_merge_two_bodies(BODY* a, BODY* b, ENTITY_LIST& EA, ENTITY_LIST& EB, int& count,
                                  ntq_stitch_options* options, ENTITY_LIST& split_vertices);

// -------- pairing helpers --------

// The tolerance two edges with matched ends p (of e1) and q (of e2) are
// compared at: their box tolerances, a third of the shorter length, capped
// by the pass tolerance.
double zm_pair_stitch_tolerance(EDGE* e1, EDGE* e2, VERTEX* p, VERTEX* q,
                                const ntq_stitch_options* options);
// The index of the free candidate, not yet paired in EA or EB, whose curve
// passes nearest to e's mid point; 0 when none is nearer than the rest.
int zm_closest_free_edge_by_midpoint(EDGE* e, ENTITY_LIST& candidates, ENTITY_LIST& EA,
                                     ENTITY_LIST& EB);

// -------- free edges in a box --------

// The free edges of the body whose boxes meet the box, and their end
// vertices whose boxes meet it.
void zm_collect_free_edges_in_box(BODY* body, boxCache& cache, const QOR::box& box,
                                  ENTITY_LIST& vertices_out, ENTITY_LIST& edges_out, double x);
// The same over a list of edges.
void zm_collect_free_edges_of_list_in_box(ENTITY_LIST& edges, const QOR::box& box, boxCache& cache,
                                          ENTITY_LIST& edges_out, ENTITY_LIST& vertices_out,
                                          double x);

// -------- box tests --------

// 1 when the face boxes overlap by more than x on an axis along which one
// of them is not thin, and come within x of each other on every axis.
int zm_face_boxes_overlap(const QOR::box& a, const QOR::box& b, double x);
// False when on any axis one box lies more than x beyond the other.
bool zm_boxes_overlap_within(const QOR::box& a, const QOR::box& b, double x);

// -------- undoing unused splits --------

// Every listed vertex with exactly two edges around it: the two edges are
// joined back into one, which spans both ranges; both are added to
// edges_out.
void zm_rejoin_split_edges(ENTITY_LIST& vertices, ENTITY_LIST& edges_out);
