/*
 * Measures edges and coedges for operations that need tolerances, sample points or distances, and
 * changes nothing in the model. Samples are edge parameters, whereas distance_to_edge works in
 * parameters of the edge's curve, so the two must not be mixed. Several functions dereference the
 * edge unchecked; edge_has_evaluable_geometry is the one that tests for a null edge and a missing
 * curve.
 */
#include "platform/toputil/geometry_samples.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/periods.hpp"

#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"

double resolve_tolerance(double tol) {
    return tol < 0.0 ? QOR::get_resabs() : tol;
}

double edge_tolerance(const EDGE* edge) {
    const double own = is_TEDGE(edge) ? static_cast<const TEDGE*>(edge)->get_tolerance() : 0.0;
    return std::max(own, QOR::get_resabs());
}

ENTITY_LIST edges_to_examine(ENTITY* entity, const ENTITY_LIST* edges) {
    ENTITY_LIST out;
    if (edges == nullptr) {
        get_edges(entity, out);
        return out;
    }
    for (int i = 0; i < edges->count(); ++i) {
        ENTITY* e = (*edges)[i];
        if (is_EDGE(e) && !e->is_lost()) {
            out.add(e);
        }
    }
    return out;
}

FACE* coedge_face(const COEDGE* coedge) {
    LOOP* loop = coedge != nullptr ? coedge->loop() : nullptr;
    return loop != nullptr ? loop->face() : nullptr;
}

bool edge_has_evaluable_geometry(const EDGE* edge) {
    if (edge == nullptr || edge->geometry() == nullptr || !edge->geometry()->has_equation() ||
        edge->param_range().empty()) {
        return false;
    }
    ENTITY_LIST coedges;
    coedges_of_edge(const_cast<EDGE*>(edge), coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        const FACE* face = coedge_face(static_cast<COEDGE*>(coedges[i]));
        // A single coedge without a face, such as one outside a loop, makes the whole edge
        // unsuitable.
        if (face == nullptr || face->geometry() == nullptr || !face->geometry()->has_equation()) {
            return false;
        }
    }
    // An edge that no coedge uses answers false too.
    return coedges.count() > 0;
}

std::vector<double> edge_sample_params(const EDGE* edge, int count) {
    std::vector<double> params;
    const QOR::interval range = edge->param_range();
    if (range.empty() || count < 1) {
        return params;
    }
    for (int k = 0; k <= count; ++k) {
        // Range [2, 4] with count 4 gives 2, 2.5, 3, 3.5 and 4.
        params.push_back(range.low() + (range.high() - range.low()) * k / count);
    }
    return params;
}

double distance_to_edge(const EDGE* edge, const QOR::position& p) {
    const QOR::interval range = edge->curve_param_range();
    std::unique_ptr<curve> whole(edge->geometry()->equation().make_copy());
    // The limits come off the private copy so that the foot may fall outside the edge; the code
    // below then brings it back into range.
    whole->unlimit();
    double t = 0.0;
    // A failed projection is trapped and becomes infinity, which no finite tolerance accepts.
    if (range.empty() || !error_trap([&] { t = whole->param(p); }).ok()) {
        return std::numeric_limits<double>::infinity();
    }
    if (whole->periodic()) {
        // Into [low, low + period); past the end, the nearer of the end and
        // the start one period on.
        const double period = whole->param_period();
        // With range [2, 5] and period 10, t = 1 first becomes 11. That is 6 past the end but only
        // 1 before the next start at 12, so it goes to 2; t = 7 is 2 past the end and goes to 5. A
        // tie takes the end.
        t = first_branch_from(t, range.low(), period);
        if (t > range.high()) {
            t = t - range.high() <= range.low() + period - t ? range.high() : range.low();
        }
    } else {
        // std::clamp needs low <= high, which the test for an empty range above ensures.
        t = std::clamp(t, range.low(), range.high());
    }
    return QOR::distance(whole->eval_position(t), p);
}

bool coedge_has_own_geometry(const COEDGE* coedge) {
    return coedge->geometry() != nullptr ||
           (is_TCOEDGE(coedge) && static_cast<const TCOEDGE*>(coedge)->get_3D_curve() != nullptr);
}

bool pcurve_can_be_dropped(const COEDGE* coedge) {
    const FACE* face = coedge_face(coedge);
    return !is_TCOEDGE(coedge) && face != nullptr && is_PLANE(face->geometry()) &&
           coedge->edge() != nullptr && !is_INTCURVE(coedge->edge()->geometry());
}
