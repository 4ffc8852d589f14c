/*
 * Healer calls working on edges and faces, each reporting through an outcome. The stitch query
 * finds the best partner for a free edge, taking a recorded gap reference first and otherwise
 * measuring the candidates. It reads the edge's stitch attribute, so it finds partners only while
 * the body still carries its healing attributes.
 */
#include "heal/veviruza/heal_api/qor_healer_stitch.hpp"

#include "heal/veviruza/attrib/entstch.hpp"
#include "platform/base/optional.hpp"
#include "platform/base/timers.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/repair/geometry_repairs.hpp"
#include "platform/toputil/not_performed.hpp"

namespace QOR_HEALER {

outcome api_reintersect_faces(BODY* body, ENTITY_LIST* edges) {
    QOR_TIMER("api_reintersect_faces");
    return api_frame(bb_type::api, [&](outcome& result) {
        // The precision optimisation answers whether it did its work through
        // its status; that answer is the call's, so that a report can tell a
        // step not performed from one that found nothing to do.
        outcome status;
        optimize_precision_datax(body, edges, 0, -1.0, QOR::optional<outcome>(status));
        result = status;
    });
}

outcome api_fix_bad_tolerant_entities(ENTITY* entity, int /*flag*/, ENTITY_LIST* /*edges*/,
                                      double /*tolerance*/) {
    return entity_not_performed(entity, "api_fix_bad_tolerant_entities",
                                "the repair of bad tolerant coedge geometry is not built yet");
}

outcome api_get_stitch_info(EDGE* edge, double tolerance, ENTITY_LIST& candidates, EDGE*& partner,
                            double& gap) {
    return api_frame(bb_type::api, [&] {
        // Widens the limit by resmch, so that a gap exactly equal to the caller's tolerance passes
        // the strict comparison below.
        if (!version_below(bv::v2210300)) {
            tolerance += QOR::get_resmch();
        }
        // Succeeds without writing partner or gap, as do the other cases that find nothing, so the
        // caller must set both beforehand.
        if (edge == nullptr || edge->coedge() == nullptr ||
            edge->coedge()->partner_or_null() != nullptr) {
            return;
        }
        ATTRIB_ZM_ENT_STITCH_EDGE* attrib = find_edge_stitch_attrib(edge);
        if (attrib == nullptr) {
            return;
        }
        // A recorded reference wins outright: it is tested neither against the tolerance nor for
        // being among the candidates.
        if (EDGE* reference = attrib->get_gap_ref_edge()) {
            partner = reference;
            gap = attrib->gap_size();
            return;
        }
        double best = tolerance;
        for (int at = 0; ENTITY* candidate = candidates.next_from(at); ++at) {
            double g = 0.0;
            // best starts at the tolerance and only shrinks. With a limit of 0.01 and gaps 0.004,
            // 0.002, 0.002, the second candidate wins, since an equal gap does not replace an
            // earlier one.
            if (candidate != edge &&
                attrib->analyze(static_cast<EDGE*>(candidate), tolerance, g) != 0 && g < best) {
                best = g;
                partner = static_cast<EDGE*>(candidate);
                gap = g;
            }
        }
    });
}

}  // namespace QOR_HEALER
