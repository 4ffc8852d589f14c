#pragma once
// Short free edges: free edges much shorter than the gaps being closed,
// which stop the stitch from pairing the long edges around them. These are
// the tests the split tolerance of the nearest-edge search asks too.

class EDGE;
struct ntq_stitch_options;

// 1 when the edge's length is known and at most its stitch box tolerance
// (capped by the pass tolerance), or the pass tolerance without attribute.
int zm_is_short_free_edge(EDGE* edge, const ntq_stitch_options* options);
// 1 when the edge is short and its next or previous free neighbour's
// extended curve runs along it.
int zm_is_short_edge_mergeable(EDGE* edge, const ntq_stitch_options* options);
// 1 when one of the two neighbouring edges is short and the other's
// extended curve continues it through their common vertex.
int zm_short_edge_continues_neighbour(EDGE* e1, EDGE* e2, const ntq_stitch_options* options);
