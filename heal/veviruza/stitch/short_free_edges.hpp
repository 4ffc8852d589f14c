#pragma once
// Short free edges: free edges much shorter than the gaps being closed,
// which stop the stitch from pairing the long edges around them. These are
// the tests the split tolerance of the nearest-edge search asks too.

class BODY;
class EDGE;
class ENTITY_LIST;
struct ntq_stitch_options;
struct ntq_stitch_results;

// 1 when the edge's length is known and at most its stitch box tolerance
// (capped by the pass tolerance), or the pass tolerance without attribute.
int zm_is_short_free_edge(EDGE* edge, const ntq_stitch_options* options);
// 1 when the edge is short and its next or previous free neighbour's
// extended curve runs along it.
int zm_is_short_edge_mergeable(EDGE* edge, const ntq_stitch_options* options);
// 1 when one of the two neighbouring edges is short and the other's
// extended curve continues it through their common vertex.
int zm_short_edge_continues_neighbour(EDGE* e1, EDGE* e2, const ntq_stitch_options* options);

// -------- before and during the tolerance schedule --------

// Once before the schedule: collapses each short free edge that folds back
// onto a much longer free neighbour (unless another body of the list has
// vertices at both its ends), makes every face single-sided and repairs the
// vertices' edge lists.
void zm_prepare_short_free_edges(ENTITY_LIST& bodies, const ntq_stitch_options* options);
// Joins short free edges (at most limit, and short against their loop) to
// the neighbouring free edge that continues them best, or, between two
// stitched neighbours, merges the short edge's two vertices; sweeps again
// while a sweep joined an edge. 1 when any edge was joined.
int zm_join_short_free_edges(BODY* body, double limit, ntq_stitch_results* results);
// Merges each short free edge into its next or else previous free
// neighbour when that neighbour's extended curve runs along it.
void zm_merge_short_free_edges(BODY* body, const ntq_stitch_options* options);
// Older behaviour: splits every edge at its mid parameter where the split
// is allowed at the options' current tolerance, counting the splits.
void zm_split_edges_at_mid(ENTITY_LIST& bodies, ntq_stitch_results* results,
                           const ntq_stitch_options* options);
// 1 when the free edge is short and folds back onto a free neighbour at
// least ten times longer: its far vertex lies on the neighbour's curve
// within twice the tangent tolerance (relative to its length), and the
// edge beyond does not continue the neighbour tangentially.
int zm_is_collapsible_short_edge(EDGE* edge, const ntq_stitch_options* options);
// 1 when a body of the list other than own has vertices near both ends of
// the edge (within ten times the minimum tolerance), two different ones.
int zm_other_body_has_edge_ends(EDGE* edge, BODY* own, ENTITY_LIST& bodies,
                                const ntq_stitch_options* options);
// 1 when a free edge end vertex of the body, not one around the edge's own
// vertices and on one of the edge's faces, lies within tol of the edge's
// start vertex.
int zm_short_edge_has_near_vertex(EDGE* edge, double tol);
