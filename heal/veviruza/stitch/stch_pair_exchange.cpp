// A seam pair that gives way, in a later pass, to the two folds its edges
// belong to: where two solids touch along an edge, a face's edge may lie
// nearer to the other solid's face that carries it on smoothly across the
// edge than to its own solid's neighbour, and an early pass at a small
// tolerance records that seam before the neighbour is within reach. The two
// edges left over then lie face to face and are refused at every later
// pass, which would leave them free and join the two solids into one shell.

#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "heal/veviruza/stitch/stch_pair.hpp"
#include "heal/veviruza/stitch/stch_pair_impl.hpp"
#include "heal/veviruza/stitch/stch_pass_faces.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "platform/base/box.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/errors.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

// The end vertex of `edge` nearer to p.
VERTEX* nearer_end(EDGE* edge, const QOR::position& p) {
    return (edge->start_pos() - p).len() <= (edge->end_pos() - p).len() ? edge->start()
                                                                        : edge->end();
}

EDGE* recorded_partner(EDGE* edge) {
    const ATTRIB_ZM_ENT_STITCH_EDGE* attrib = find_edge_stitch_attrib(edge);
    return attrib == nullptr ? nullptr : attrib->partner_edge();
}

bool has_partner_coedge(EDGE* edge) {
    return edge->coedge() == nullptr || edge->coedge()->partner_or_null() != nullptr;
}

// Records x with y as the pass would pair them: the two edges agree within
// the pair tolerance, the pair checks accept them, and x's attribute takes
// y as its partner.
bool record_as_the_pass_would(EDGE* x, EDGE* y, ntq_stitch_options* options) {
    VERTEX* p = nearer_end(y, x->start_pos());
    VERTEX* q = nearer_end(y, x->end_pos());
    double gap = -1.0;
    if (p == q ||
        zm_are_edges_almost_same(x, y, zm_pair_stitch_tolerance(x, y, p, q, options), gap) == 0) {
        return false;
    }
    ENTITY_LIST no_faces;
    return zm_stitch_coedge_pair(x->coedge(), y->coedge(), 0.0, 0, options, 1, &no_faces,
                                 nullptr) == 1 &&
           recorded_partner(x) == y;
}

// In a trial frame: the seam a, b is let go and e is recorded with a and e2
// with b; when either is not taken, everything is rolled back.
bool exchange(EDGE* e, EDGE* e2, EDGE* a, EDGE* b, ntq_stitch_options* options) {
    bool done = false;
    const outcome trial = api_frame(bb_type::trial, [&](outcome& out) {
        find_edge_stitch_attrib(a)->set_partner_edge(nullptr);
        done = record_as_the_pass_would(e, a, options) && record_as_the_pass_would(e2, b, options);
        if (!done) {
            out = kernel_api_failure();
        }
    });
    return trial.ok() && done;
}

// Whether a is one edge of a recorded seam near `near` whose partner is
// not e or e2; its partner is b.
bool is_recorded_seam_near(EDGE* a, EDGE* e, EDGE* e2, const QOR::box& near, EDGE*& b) {
    if (a == e || a == e2 || has_partner_coedge(a) || !get_edge_box(a).overlaps(near)) {
        return false;
    }
    b = recorded_partner(a);
    if (b == nullptr || b == e || b == e2 || has_partner_coedge(b)) {
        return false;
    }
    return stch_pair_detail::continues_smoothly(a->coedge(), b->coedge(), edge_mid_pos(a));
}

}  // namespace

int zm_exchange_seam_for_folds(COEDGE* c1, COEDGE* c2, ntq_stitch_options* options) {
    if (c1 == nullptr || c2 == nullptr || c1->edge() == nullptr || c2->edge() == nullptr) {
        return 0;
    }
    EDGE* e = c1->edge();
    EDGE* e2 = c2->edge();
    if (zm_is_edge_shared(e) != 0 || zm_is_edge_shared(e2) != 0) {
        return 0;
    }
    const QOR::box near = get_edge_box(e).widened(stch_pair_detail::pair_search_reach(options));
    ENTITY_LIST faces;
    if (!stch_pass_faces::near_faces(near, faces)) {
        return 0;
    }
    ENTITY_LIST edges;
    for (int i = 0; i < faces.count(); ++i) {
        get_edges(faces[i], edges);
    }
    for (int i = 0; i < edges.count(); ++i) {
        auto* a = static_cast<EDGE*>(edges[i]);
        EDGE* b = nullptr;
        int result = 0;
        trapped_call([&] {
            if (is_recorded_seam_near(a, e, e2, near, b) &&
                (exchange(e, e2, a, b, options) || exchange(e, e2, b, a, options))) {
                result = 1;
            }
        });
        if (result == 1) {
            return 1;
        }
    }
    return 0;
}
