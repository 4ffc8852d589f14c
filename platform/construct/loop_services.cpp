/*
 * Small services on loops, coedges and bodies, of which only the loop classification computes an
 * answer.
 */
#include "platform/construct/loop_services.hpp"

#include "platform/intersect/intersect_errors.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

outcome api_loop_external(LOOP* loop, int& external) {
    external = 0;
    return api_frame(bb_type::none, [&] {
        if (loop == nullptr || loop->face() == nullptr) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "api_loop_external",
                            "a loop of a face");
        }
        // Everything but a hole counts as external. The value is already 0 before the frame, so
        // the outcome must be read to tell a hole from a failure.
        external = get_loop_type(loop) == loop_type::hole ? 0 : 1;
    });
}

outcome api_simplify_pcurve(COEDGE* coedge, double) {
    return api_frame(bb_type::none, [&] {
        if (coedge == nullptr) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "api_simplify_pcurve", "no coedge");
        }
    });
}

void check_solid_for_cellular_topology(BODY*) {}
