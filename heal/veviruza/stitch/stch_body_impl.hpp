#pragma once
// What the single-body and the two-body stitch share: splitting a free edge
// at the foot of a vertex that found no partner vertex, and joining the
// splits back that no pair used.

#include "platform/base/box.hpp"
#include "platform/base/containers.hpp"

class EDGE;
class ENTITY_LIST;
class VERTEX;
class boxCache;
struct ntq_stitch_options;
struct ntq_stitch_results;

namespace stch_body_detail {

// On every axis each box reaches the other within resabs, ends included;
// empty boxes are not singled out.
bool boxes_meet_within_resabs(const QOR::box& a, const QOR::box& b);

// How a split at a foot is accepted and booked.
struct foot_split_rules {
    // The other side's matched vertices: the foot must not be one of them.
    const ENTITY_LIST& taken;
    // Whether `taken` is searched for equivalent vertices too.
    bool equivalent_lookup;
    // Whether the split edge's cached box is dropped.
    bool drop_split_edge_box;
};

// The edge of `candidates` nearest to v within x, when v's foot on it is a
// new point away from both its end vertices: the edge is split there, the
// piece is appended to `edges` (the list the candidates were drawn from;
// often the same list), the new vertex to `split_vertices` and the split
// counted in the results. Answers the new vertex, or null when no split was
// made; piece is the new edge. A foot vertex that was made but not used is
// lost at once.
VERTEX* split_nearest_edge_at_foot(VERTEX* v, const ENTITY_LIST& candidates, ENTITY_LIST& edges,
                                   const foot_split_rules& rules, double x,
                                   const ntq_stitch_options* options, boxCache& cache,
                                   ntq_stitch_results* results, ENTITY_LIST& split_vertices,
                                   EDGE*& piece);

// Joins back every split of `split_vertices` that no pair used, empties the
// list and drops the boxes of the edges joined. False when the list was
// empty (nothing changed).
bool rejoin_unused_splits(ENTITY_LIST& split_vertices, boxCache& cache);

// The ends of free edges of one side matched with the ends of their copies
// on the other: an edge of `edges_a` with both ends in `vertices_a`, and one
// of `edges_b` with both ends in `vertices_b` and each within x of one of
// them, that is the first moved as a whole. Where a short edge's copy lies further off than the
// edge is long, a vertex's nearest vertex may be the far end of the copy; its copy's end is the one
// it stands for. Of several copies (the parallel sides of a narrow face are copies of one another
// too) the one moved least counts, and a vertex is matched only when the other's least moved copy
// leads back to it, as vertices are matched by their mutually closest ones.
class edge_copy_matches {
  public:
    edge_copy_matches(const ENTITY_LIST& edges_a, const ENTITY_LIST& vertices_a,
                      const ENTITY_LIST& edges_b, const ENTITY_LIST& vertices_b, double x);
    // The vertex of the other side a stands for, or null.
    VERTEX* partner_of_a(VERTEX* a) const;
    // Whether b is the vertex some vertex of the first side stands for.
    bool taken_b(VERTEX* b) const;

  private:
    struct nearest_copy {
        VERTEX* vertex;
        double gap;
    };
    void note(VERTEX* a, VERTEX* b, double gap);
    qstd::qor_unordered_map<VERTEX*, nearest_copy> a_to_b_;
    qstd::qor_unordered_map<VERTEX*, nearest_copy> b_to_a_;
};

}  // namespace stch_body_detail
