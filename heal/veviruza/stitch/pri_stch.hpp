#pragma once
// The stitch driver: the entry points through which the stitch API drives
// the body's stitch aggregate, and the engine its calculate phase runs over
// one-lump bodies. The engine snaps the vertex of closed periodic free
// edges, makes the entries bodies, prepares short free edges and then runs
// stitch passes under a rising tolerance schedule until every body is
// closed or the maximum tolerance is spent. Passes only record partners in
// the edges' stitch attributes and split edges at foreign vertices; the
// fix phase merges the topology later.

#include "platform/base/box.hpp"

class BODY;
class ENTITY_LIST;
class FACE;
struct ntq_anal_stitch_results;
struct ntq_stitch_options;
struct ntq_stitch_results;

// -------- phase entry points --------
// Each acts only on a body that carries a stitch aggregate.

// Attaches the stitch aggregate (and a geometry-building one when both are
// missing), replaces unshared tolerant entities, runs the analyse phase and
// copies the analysis to results. For an entity that is no body, a given
// results record is zeroed.
void zm_analyze_stitch(BODY* body, ntq_anal_stitch_results* results);
void zm_calculate_stitch(BODY* body);
// The fix phase; a body left with sheets only is then made two-dimensional.
void zm_fix_stitch(BODY* body);
// The repair phase; after a stitch that merged its pairs, every piece of
// faces connected through shared edges is then a shell in a lump of its own.
void zm_repair_stitch(BODY* body);

// -------- the engine --------

// Snaps periodic edge vertices, stitches the bodies when the options ask
// for it and chains the free edges left into loops. 1 when no open chain of
// free edges is left.
int ntq_stitch_body_list(ENTITY_LIST& bodies, ntq_stitch_results* results,
                         ntq_stitch_options* options);
// Makes bodies of the entries and runs the tolerance schedule over them.
// Answers 1; raises STITCHING_FAILED when there is nothing to stitch or a
// pass finds the list empty.
int ntq_stitch_bodies(ENTITY_LIST& bodies, ntq_stitch_results* results,
                      ntq_stitch_options* options);
// Runs passes at rising tolerances from start until done (every body
// closed) or the maximum is spent, then, while not done, a second round
// stepping by factors of 25 from *min. Duplicate bodies are set aside for
// the passes and appended to the list at the end. 0 when a pass failed.
int ntq_stitch_tolerance_schedule(ENTITY_LIST& bodies, ntq_stitch_options* options,
                                  ntq_stitch_results* results, int* done, double start, double* min,
                                  double* max);
// One pass at *tol: short free edges joined (and, in pass 2, merged),
// overlapping bodies stitched pairwise, each body stitched with itself.
// A first-phase pass that changes no short edge and whose tolerance moved
// less than resnor from *prev is skipped. 0 when the list became empty.
int ntq_stitch_pass(ENTITY_LIST& bodies, ntq_stitch_options* options, ntq_stitch_results* results,
                    int pass, double* tol, double* max, double* prev, int* done, int phase1);
// Stitches bodies whose boxes widened by tol overlap, merging each stitched
// body into the earlier one; the list ends in the order the bodies were
// finished with. 1 when any two bodies were stitched.
int ntq_stitch_overlapping_bodies(ENTITY_LIST& bodies, double tol, ntq_stitch_options* options,
                                  ntq_stitch_results* results);
// Moves the single vertex of each closed periodic free edge to the foot of
// the unique nearest foreign vertex that touches its curve within tol.
void zm_snap_periodic_edge_vertices(ENTITY_LIST& bodies, double tol);
// 1 when the two faces are the same face within x: equal boxes (f1's is
// box1), equal surfaces or spline control nets (either parameter possibly
// reversed), the same vertex points and coedge mid positions, and, on a
// closed surface, the same orientation.
int zm_first_faces_coincide(FACE* f1, FACE* f2, double x, const QOR::box& box1);
