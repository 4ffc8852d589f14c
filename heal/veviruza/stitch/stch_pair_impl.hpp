#pragma once
// The checks the coedge-pair merge makes before it records or merges a
// pair, shared by its two source files.

#include "platform/base/interval.hpp"
#include "platform/base/vector_types.hpp"

class COEDGE;
class EDGE;
class ENTITY_LIST;
class FACE;
struct ntq_stitch_options;

namespace stch_pair_detail {

// How the curves of a pair with a closed second edge run, compared at the
// foot of the first edge's middle on the second curve.
struct closed_pair_directions {
    bool found = false;           // the foot could be had
    bool edges_same_way = false;  // the two edges run the same way
    bool coedges_same_way = false;
};
closed_pair_directions compare_closed_pair_directions(EDGE* e1, EDGE* e2, COEDGE* c1, COEDGE* c2);

// Whether the two coedges run the same way, judged by the distances between
// their ends: each start lies nearer to the other coedge's start than its
// end does.
bool coedges_run_same_way_by_ends(COEDGE* c1, COEDGE* c2);

// Whether the coedges of two open edges run the same way: by their ends,
// unless c2's edge is c1's moved as a whole with c1's start at c2's end.
bool open_pair_runs_same_way(COEDGE* c1, COEDGE* c2);

// Whether pairing two coedges of one loop would close it into a lone
// sliver face (the face of c1, measured at resabs + tol), which is refused
// except on a closed spline face of measurable area.
bool same_loop_pair_leaves_sliver(COEDGE* c1, FACE* f1, double tol);

// How far from a pair's edge another free edge may lie and still be the
// partner the pass would find for it: the pass pairs edges up to its
// tolerance apart, and each may have moved by as much from where it
// belongs.
double pair_search_reach(const ntq_stitch_options* options);

// Whether the face of c2 carries c1's face on smoothly across the edge at
// p: the faces leave the edge to opposite sides with one normal, as the
// faces of one surface split at the edge do.
bool continues_smoothly(COEDGE* c1, COEDGE* c2, const QOR::position& p);

// Whether the pair only carries one face on smoothly across the edge while
// another free edge along it, within r, offers c1 or c2 a face that meets
// its own at an angle: where two solids touch along an edge, each face
// belongs with its own solid's neighbour rather than with the other
// solid's face that continues it.
bool seam_yields_to_fold(COEDGE* c1, COEDGE* c2, double r);

// The checks before a pair is recorded or merged, each refusal leaving the
// model as it was: distinct coedges with distinct edges, the first with a
// curve; the orientation (unless an edge is shared already or a face is
// double-sided, the coedges must run opposite ways; for a closed second
// edge it fills directions, and refuses when they cannot be found); with
// sliver_test, two coedges of one loop must not close it into a sliver;
// and the faces must not lie on top of each other.
bool pair_checks_accept(COEDGE* c1, COEDGE* c2, double tol, int pair_only, bool sliver_test,
                        closed_pair_directions& directions);

// Pair-only mode: records e2 as the partner in e1's stitch attribute, at
// the options' current tolerance. Answers 1.
int record_partner(EDGE* e1, EDGE* e2, const ntq_stitch_options* options);

// Merges c2's edge into c1's once the checks have passed. e2_range is c2's
// range on its own edge before the merge. Answers 1.
int merge_coedge_pair(COEDGE* c1, COEDGE* c2, const QOR::interval& e2_range,
                      const closed_pair_directions& directions, ntq_stitch_options* options,
                      ENTITY_LIST* split_vertices);

}  // namespace stch_pair_detail

// The older coedge-pair stitch, which the pair merge runs instead of its own
// below behaviour version 2210200: the same arguments, modes and result,
// and the same merge, after the checks of that time (the same-loop sliver
// test only from 2200000, without the closed spline face let through; a
// pair whose coedges face each other's sides always refused below 2140000).
int zm_legacy_stitch_coedge_pair(COEDGE* c1, COEDGE* c2, double tol, int report,
                                 ntq_stitch_options* options, int pair_only, ENTITY_LIST* faces,
                                 ENTITY_LIST* split_vertices);
