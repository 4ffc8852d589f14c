/*
 * Trims an edge's curve to the stretch the edge uses and tells from a coedge's owner and geometry
 * types whether it has to carry a pcurve, while extending face surfaces only reports itself as not
 * performed. The functions share no state; trim_edge is the one that edits the model.
 */
#include "platform/toputil/face_operations.hpp"

#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/toputil/not_performed.hpp"

outcome extend_face_surfaces(ENTITY* entity, bool) {
    return entity_not_performed(entity, "extend_face_surfaces",
                                "extending face surfaces beyond their faces is not built");
}

bool trim_edge(EDGE* edge, int, int) {
    if (edge == nullptr || edge->is_lost() || edge->geometry() == nullptr ||
        !edge->geometry()->has_equation()) {
        return false;
    }
    const QOR::interval range = edge->param_range();
    if (range.empty()) {
        return false;
    }
    const curve& value = edge->geometry()->equation();
    const QOR::interval wanted = edge->curve_param_range();
    // A periodic curve keeps the wanted range unclipped, since an edge may run across the seam:
    // with period 10 and natural range [0, 10], an edge over [8, 12] would otherwise lose [10,
    // 12].
    const QOR::interval held = value.periodic() ? wanted : (wanted & value.natural_range());
    if (held.empty()) {
        return false;
    }
    // Leaving here keeps a repeated call from storing the range or copying a shared curve again.
    if (value.subsetted() && value.param_range() == held) {
        return true;
    }
    // The range is stored first, so that it no longer depends on where the
    // limited curve places the vertices.
    edge->set_param_range(range);
    if (edge->geometry()->use_count() > 1) {
        // Other edges on the same curve keep its old extent.
        CURVE* own = make_curve(value);
        if (own == nullptr) {
            return false;
        }
        edge->set_geometry(own, 1, 0);
    }
    edge->geometry()->equation_for_update().limit(held);
    edge->set_bound(nullptr);
    return true;
}

bool coedge_needs_pcurve(COEDGE* coedge) {
    if (coedge == nullptr) {
        return false;
    }
    // Tested before the loop, so a tolerant coedge answers true even outside a loop.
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
