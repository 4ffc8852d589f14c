// Splitting free edges at the feet of unmatched vertices, and joining back
// the splits that no pair used.
#include <cmath>

#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "heal/veviruza/stitch/stch_body_impl.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace stch_body_detail {

namespace {

// A vertex a nearest-edge query made and nothing holds yet: lost when the
// handle goes, unless it was released into the model.
class unattached_vertex {
  public:
    explicit unattached_vertex(VERTEX* vertex) : vertex_(vertex) {}
    ~unattached_vertex() {
        if (vertex_ != nullptr) {
            vertex_->lose();
        }
    }
    unattached_vertex(const unattached_vertex&) = delete;
    unattached_vertex& operator=(const unattached_vertex&) = delete;
    VERTEX* release() {
        VERTEX* v = vertex_;
        vertex_ = nullptr;
        return v;
    }

  private:
    VERTEX* vertex_;
};

bool at_an_end(VERTEX* foot, EDGE* edge) {
    return same_vertex(foot, edge->start()) || same_vertex(foot, edge->end());
}

}  // namespace

// Returns the new vertex on success, with the new edge in piece; on every other path it returns
// null and leaves piece null and the lists unchanged.
VERTEX* split_nearest_edge_at_foot(VERTEX* v, const ENTITY_LIST& candidates, ENTITY_LIST& edges,
                                   const foot_split_rules& rules, double x,
                                   const ntq_stitch_options* options, boxCache& cache,
                                   ntq_stitch_results* results, ENTITY_LIST& split_vertices,
                                   EDGE*& piece) {
    piece = nullptr;
    VERTEX* foot = nullptr;
    EDGE* edge = nullptr;
    int made = 0;
    // Unless made is 1 the query did not create the vertex, so this return has to come before the
    // guard, which would lose a vertex the model still uses.
    if (get_closest_edge_from_list(v, candidates, foot, edge, made, x, options, cache) == 0 ||
        made != 1) {
        return nullptr;
    }
    unattached_vertex guard(foot);
    const bool taken = rules.equivalent_lookup ? zm_lookup_vertex_in_list(foot, rules.taken) >= 0
                                               : rules.taken.contains(foot);
    // From v2130000 on, a foot that same_vertex matches with an end of the edge is refused too.
    // The guard loses the new vertex on this return.
    if (taken || (!version_below(bv::v2130000) && at_an_end(foot, edge))) {
        return nullptr;
    }
    if (zm_split_edge_at_vertex(edge, foot, piece) != 1) {
        piece = nullptr;
        return nullptr;
    }
    // Released only once the split has succeeded: earlier, a failed split would leak the vertex,
    // and without the release the guard would lose a vertex that the split edges now share.
    guard.release();
    if (results != nullptr) {
        ++results->edges_with_splits;
    }
    split_vertices.add(foot);
    edges.add(piece);
    // The cached box was taken when the edge still reached past the foot. The caller's rules
    // decide whether it is dropped here.
    if (rules.drop_split_edge_box) {
        cache.remove(edge);
    }
    return foot;
}

// True says that there were split vertices to try, not that any edges were joined. The list is
// emptied either way, so a second call returns false.
bool rejoin_unused_splits(ENTITY_LIST& split_vertices, boxCache& cache) {
    if (split_vertices.iteration_count() == 0) {
        return false;
    }
    ENTITY_LIST vertices = split_vertices;
    ENTITY_LIST joined;
    zm_rejoin_split_edges(vertices, joined);
    split_vertices.clear();
    if (!version_below(bv::v2140000)) {
        // Both edges of each join are dropped: one no longer exists, and the other now covers more
        // than its cached box did.
        for (int i = 0; i < joined.count(); ++i) {
            cache.remove(joined[i]);
        }
    }
    return true;
}

}  // namespace stch_body_detail

namespace {

// A pcurve fitted over a shorter range than its edge now spans is made
// again over the whole edge.
void refit_short_pcurve(EDGE* edge) {
    COEDGE* coedge = edge->coedge();
    PCURVE* pc = coedge == nullptr ? nullptr : coedge->geometry();
    if (pc == nullptr || !pc->has_equation() || pc->equation().cur() == nullptr) {
        return;
    }
    const double fitted = bs2_curve_range(pc->equation().cur()).length();
    // With a pcurve fitted over 0 to 4 and an edge that now spans 0 to 10, 10 exceeds 4 by more
    // than resmch, so the old pcurve is taken off before a new one is built. Only the coedge that
    // the edge itself points to is treated.
    if (edge->param_range().length() > fitted + QOR::get_resmch()) {
        coedge->set_geometry(nullptr);
        zm_add_pcurve_to_coedge(coedge);
    }
}

}  // namespace

void zm_rejoin_split_edges(ENTITY_LIST& vertices, ENTITY_LIST& edges_out) {
    const bool newest = !version_below(bv::v2140000);
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        if (v == nullptr) {
            continue;
        }
        ENTITY_LIST around;
        zm_get_edges_around_vertex(v, around);
        // A vertex can go only when exactly two edges meet there; with a third edge it is still
        // needed.
        if (around.count() != 2) {
            continue;
        }
        auto* e1 = static_cast<EDGE*>(around[0]);
        auto* e2 = static_cast<EDGE*>(around[1]);
        // Both ranges are read before the join, since e1 cannot be asked afterwards.
        const QOR::interval r1 = e1->param_range();
        const QOR::interval r2 = e2->param_range();
        if (zm_absorb_edge_at_vertex(e1, e2, v) != 1) {
            continue;
        }
        if (newest) {
            const QOR::interval both = r1 | r2;
            // The joined range is set only when the two ranges abut. For 0 to 4 and 4 to 10 the
            // union has length 10, equal to 4 + 6, so e2 gets 0 to 10; for 0 to 4 and 6 to 10 it
            // is 10 against 8, and e2 keeps the range the join left it.
            if (std::fabs(both.length() - (r1.length() + r2.length())) < QOR::get_resmch()) {
                e2->set_param_range(both);
            }
            // Has to follow the range update, because it compares the pcurve with the range e2 has
            // now.
            refit_short_pcurve(e2);
        }
        // e1 is gone now: its address only lets callers drop what they
        // keep about it, such as its cached box.
        edges_out.add(e1);
        edges_out.add(e2);
    }
}
