/*
 * Gives the gathering functions an outcome-returning form by passing each one, with the name of
 * its entry point, through a single framed helper.
 */
#include "platform/kernel/topology_api.hpp"

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

outcome gather_in_frame(ENTITY* e, ENTITY_LIST& out, void (*gather)(ENTITY*, ENTITY_LIST&),
                        const char* where) {
    return api_frame(bb_type::none, [&] {
        // The check runs inside the frame and before the gathering, so the entity is tested before
        // the walk reads its links; `where` tells it which entry point was called.
        check_entity_usable(e, where);
        gather(e, out);
    });
}

}  // namespace

outcome api_get_lumps(ENTITY* e, ENTITY_LIST& out) {
    return gather_in_frame(e, out, get_lumps, "api_get_lumps");
}
outcome api_get_shells(ENTITY* e, ENTITY_LIST& out) {
    return gather_in_frame(e, out, get_shells, "api_get_shells");
}
outcome api_get_faces(ENTITY* e, ENTITY_LIST& out) {
    return gather_in_frame(e, out, get_faces, "api_get_faces");
}
outcome api_get_edges(ENTITY* e, ENTITY_LIST& out) {
    return gather_in_frame(e, out, get_edges, "api_get_edges");
}
outcome api_get_vertices(ENTITY* e, ENTITY_LIST& out) {
    return gather_in_frame(e, out, get_vertices, "api_get_vertices");
}
