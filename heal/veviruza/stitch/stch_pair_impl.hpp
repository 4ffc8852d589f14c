#pragma once
// The checks the coedge-pair merge makes before it records or merges a
// pair, shared by its two source files.

#include "platform/base/interval.hpp"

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

// Whether pairing two coedges of one loop would close it into a lone
// sliver face (the face of c1, measured at resabs + tol), which is refused
// except on a closed spline face of measurable area.
bool same_loop_pair_leaves_sliver(COEDGE* c1, FACE* f1, double tol);

// Whether the pair only carries one face on smoothly across the edge while
// another free edge along it, within r, offers c1 or c2 a face that meets
// its own at an angle: where two solids touch along an edge, each face
// belongs with its own solid's neighbour rather than with the other
// solid's face that continues it.
bool seam_yields_to_fold(COEDGE* c1, COEDGE* c2, double r);

// Merges c2's edge into c1's once the checks have passed. e2_range is c2's
// range on its own edge before the merge. Answers 1.
int merge_coedge_pair(COEDGE* c1, COEDGE* c2, const QOR::interval& e2_range,
                      const closed_pair_directions& directions, ntq_stitch_options* options,
                      ENTITY_LIST* split_vertices);

}  // namespace stch_pair_detail
