#pragma once
// The coedge-pair merge: the one place where two free coedges become
// partners.
//
// While the stitch passes search, a pair is only recorded (pair-only mode):
// the second edge becomes the partner in the first edge's stitch attribute
// and the topology stays as it is. The fix phase then merges each recorded
// pair (merge mode): the first edge survives with its curve, every coedge
// of the second edge moves onto it, the second edge's vertices are replaced
// by the first's, the two partner rings become one, and the second coedge's
// pcurve is made again on the surviving edge's range.

class COEDGE;
class EDGE;
class ENTITY_LIST;
class FACE;
class VERTEX;
struct ntq_stitch_options;

// Checks the pair and records it (pair_only 1) or merges c2's edge into
// c1's (pair_only 0). tol is the gap of the pair in merge mode, 0 in
// pair-only mode; report has no effect; faces is never written. A vertex
// the merge replaces, and the vertex replacing it, leave split_vertices.
// Answers 1 when the pair was recorded or merged, 0 when it was refused
// (nothing changed). Pair-only mode answers 1 once the checks pass, whether
// or not the first edge's attribute takes the pair. Below behaviour version
// 2210200 the older pair stitch runs instead, with its own checks.
int zm_stitch_coedge_pair(COEDGE* c1, COEDGE* c2, double tol, int report,
                          ntq_stitch_options* options, int pair_only, ENTITY_LIST* faces,
                          ENTITY_LIST* split_vertices);

// For a pair c1, c2 of free coedges that the checks refused, within a
// single-body stitch pass: when a recorded pair near them only carries one
// face on smoothly across its edge (a seam) while c1's edge pairs, as the
// pass would pair it, with one edge of that seam and c2's edge with the
// other, the seam is let go and the two new pairs are recorded. Answers 1
// then, else 0 with nothing changed.
int zm_exchange_seam_for_folds(COEDGE* c1, COEDGE* c2, ntq_stitch_options* options);

// 0 when the two faces pass through the same points at both edges' middles
// (within tol, or the pair's stitch gap when tol is below the fitting
// tolerance) while a coedge's inward direction opposes that of the other
// edge laid on its face: the faces lie on top of each other rather than
// meeting at the edges. 1 to accept. Below behaviour version 2140000 a pair
// with such an opposed direction is refused wherever the faces lie.
// Changes nothing.
int zm_check_coedge_pair_geometry(EDGE* e1, EDGE* e2, COEDGE* c1, COEDGE* c2, FACE* f1, FACE* f2,
                                  double tol);

// Checks the coedge's pcurve against its edge at four samples: the range
// must cover the edge's, the pcurve must run with the edge, and (from
// version 2140000) its points must lie within tol of the curve. A bad
// pcurve is removed and made again; the answer is then 1, else 0.
int zm_check_remade_pcurve(COEDGE* c, double tol);

// Moves everything from old onto keep: every edge end, the attributes and
// the half-edge links; old is lost. With edge given, old's links to that
// edge's group are dropped first. old and keep leave split_vertices.
// Nothing happens when old is keep.
void ntq_stitch_replace_vertex(VERTEX* old, VERTEX* keep, EDGE* edge, ENTITY_LIST* split_vertices);
