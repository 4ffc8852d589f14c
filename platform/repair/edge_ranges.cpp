#include <algorithm>
#include <memory>

#include "platform/base/error_trap.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/toputil/geometry_samples.hpp"

namespace {

bool lands_on(const EDGE* edge, double t, const VERTEX* v, double tol) {
    return QOR::distance(edge_param_pos(edge, t), v->position()) <= tol;
}

// A range whose ends land on the edge's vertices, from start to end.
bool range_fits(const EDGE* edge, const QOR::interval& range, double tol) {
    return !range.empty() && range.high() > range.low() && range.bounded() &&
           lands_on(edge, range.start_pt(), edge->start(), tol) &&
           lands_on(edge, range.end_pt(), edge->end(), tol);
}

void fix_range_against_vertices(EDGE* edge, double tol) {
    if (range_fits(edge, edge->param_range(), tol)) {
        return;
    }
    const QOR::interval from_vertices = edge->vertex_param_range();
    if (range_fits(edge, from_vertices, tol)) {
        edge->set_param_range(from_vertices, 1);
    }
}

// A limited curve grows to hold the edge; other edges on it lose nothing.
void widen_limit_to_edge(EDGE* edge) {
    const curve& value = edge->geometry()->equation();
    const QOR::interval wanted = edge->curve_param_range();
    if (!value.subsetted() || wanted.empty() || value.param_range().contains(wanted)) {
        return;
    }
    const QOR::interval grown = value.param_range() | wanted;
    if (value.periodic() || value.natural_range().contains(grown)) {
        edge->geometry()->equation_for_update().limit(grown);
        edge->set_bound(nullptr);
    }
}

// Whether the curve has a point within tol of each of the edge's vertices
// (false when it cannot be projected onto).
bool reaches_vertices(const curve& c, const EDGE* edge, double tol) {
    bool near = true;
    const outcome projected = error_trap([&] {
        for (const VERTEX* v : {edge->start(), edge->end()}) {
            const QOR::position p = v->position();
            near = near && QOR::distance(c.point_perp(p), p) <= tol;
        }
    });
    return projected.ok() && near;
}

// A limited curve that stops short of its edge's vertices, which the whole
// curve reaches, loses its limit: the edge's range can then be found again.
void free_curve_short_of_vertices(EDGE* edge, double tol) {
    const curve& value = edge->geometry()->equation();
    if (!value.subsetted() || reaches_vertices(value, edge, tol)) {
        return;
    }
    std::unique_ptr<curve> whole(value.make_copy());
    whole->unlimit();
    if (reaches_vertices(*whole, edge, tol)) {
        edge->geometry()->equation_for_update().unlimit();
        edge->set_bound(nullptr);
    }
}

void fix_edge_range(EDGE* edge) {
    if (edge->geometry() == nullptr || !edge->geometry()->has_equation() ||
        edge->start() == nullptr || edge->end() == nullptr) {
        return;
    }
    const double tol = std::max(
        {edge_tolerance(edge), edge->start()->get_tolerance(), edge->end()->get_tolerance()});
    free_curve_short_of_vertices(edge, tol);
    fix_range_against_vertices(edge, tol);
    widen_limit_to_edge(edge);
}

}  // namespace

outcome api_fix_edge_param_range(ENTITY* entity) {
    return api_frame(bb_type::api, [&] {
        check_entity_usable(entity, "api_fix_edge_param_range");
        ENTITY_LIST edges;
        get_edges(entity, edges);
        for (int i = 0; i < edges.count(); ++i) {
            fix_edge_range(static_cast<EDGE*>(edges[i]));
        }
    });
}
