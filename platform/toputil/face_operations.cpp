#include "platform/toputil/face_operations.hpp"

#include "platform/kernel/tolerant_topology.hpp"
#include "platform/toputil/not_performed.hpp"

outcome heal_loops_at_vertices(ENTITY* entity, double, double, int&, int, split_track_list*, int,
                               double) {
    return entity_not_performed(entity, "heal_loops_at_vertices",
                                "splitting loops that touch themselves is not built");
}

outcome extend_face_surfaces(ENTITY* entity, bool) {
    return entity_not_performed(entity, "extend_face_surfaces",
                                "extending face surfaces beyond their faces is not built");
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
