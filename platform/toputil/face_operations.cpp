#include "platform/toputil/face_operations.hpp"

#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/tolerant_topology.hpp"

namespace {

outcome usable(ENTITY* entity) {
    if (entity == nullptr || entity->is_lost()) {
        return outcome(kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    }
    return outcome();
}

}  // namespace

outcome heal_loops_at_vertices(ENTITY* entity, double, double, int&, int, split_track_list*, int,
                               double) {
    return usable(entity);
}

outcome extend_face_surfaces(ENTITY* entity, bool) {
    return usable(entity);
}

void trim_edge(EDGE*, int, int) {}

bool coedge_needs_pcurve(COEDGE* coedge) {
    if (coedge == nullptr) {
        return false;
    }
    if (is_TCOEDGE(coedge)) {
        return true;
    }
    LOOP* loop = coedge->loop();
    if (loop == nullptr) {
        return false;
    }
    const FACE* face = loop->face();
    const bool spline_face = face != nullptr && is_entity_type(face->geometry(), 2, SPLINE_TYPE);
    const EDGE* edge = coedge->edge();
    const bool intcurve_edge =
        edge != nullptr && is_entity_type(edge->geometry(), 2, INTCURVE_TYPE);
    return spline_face || intcurve_edge;
}
