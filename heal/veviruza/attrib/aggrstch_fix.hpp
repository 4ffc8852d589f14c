#pragma once
// The merges behind the stitch aggregate's fix and repair phases: one
// recorded pair merged into one shared edge, with the choice of which
// edge's geometry survives, and the small questions the repair asks.

class COEDGE;
class EDGE;
struct ntq_stitch_options;

// Merges e2 into e1 or e1 into e2, whichever curve is the better survivor.
// Two closed edges whose vertices lie apart on their common curve are first
// split, each at the other's vertex, and stitched as two pairs inside a
// trial frame; when that fails, the closed edges are merged as they are.
// The lumps and shells of the two edges' faces become one. 1 on success,
// 0 when the coedge-pair merge refused the pair.
int zm_stitch_two_edges(EDGE* e1, EDGE* e2, double gap, ntq_stitch_options* options);

// In a trial frame: removes the short edge by merging its vertices, then
// merges a's first coedge with b's. 1 when both succeeded; otherwise the
// collapse is rolled back too and the answer is 0.
int zm_collapse_and_stitch(EDGE* short_edge, EDGE* a, EDGE* b, double gap,
                           ntq_stitch_options* options);

// 1 when the coedge's mid position lies 1.0 or more (model units) from its
// face's surface.
int zm_coedge_far_from_face(COEDGE* c);

// 1 when the coedge has a pcurve whose spline is constant in u or in v; 0
// without coedge or pcurve.
int zm_coedge_pcurve_is_iso(COEDGE* c);
