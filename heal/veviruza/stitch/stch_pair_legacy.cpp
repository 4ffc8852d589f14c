// The older coedge-pair stitch, kept for models healed under behaviour
// versions below 2210200: it checks a pair as the stitch of that time did
// and then records or merges it exactly as the current one does.

#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"
#include "heal/veviruza/stitch/stch_pair_impl.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/topology.hpp"

using namespace stch_pair_detail;

int zm_legacy_stitch_coedge_pair(COEDGE* c1, COEDGE* c2, double tol, int /*report*/,
                                 ntq_stitch_options* options, int pair_only, ENTITY_LIST* /*faces*/,
                                 ENTITY_LIST* split_vertices) {
    // Before 2200000 two coedges of one loop were paired without asking
    // whether that closes the loop into a sliver; the sliver test itself
    // refuses every lone sliver below 2220200.
    closed_pair_directions directions;
    if (!pair_checks_accept(c1, c2, tol, pair_only, !version_below(bv::v2200000), directions)) {
        return 0;
    }
    if (pair_only != 0) {
        return record_partner(c1->edge(), c2->edge(), options);
    }
    return merge_coedge_pair(c1, c2, c2->param_range(), directions, options, split_vertices);
}
