/*
 * Measures how far edges and vertices lie from the geometry they should meet, and stores the
 * results in tolerant entities marked for update. Both compute functions start from a gap of 0 and
 * raise it with each distance found, so whatever cannot be measured contributes 0.
 * update_tolerances applies them to edges before vertices, because a vertex's result reads the
 * stored tolerances of its edges.
 */
#include "platform/kernel/tolerance_geometry.hpp"

#include <algorithm>

#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

constexpr int samples_per_edge = 16;

// An empty range has no usable ends or sample points, so such an edge counts as having no curve.
bool has_curve(const EDGE* e) {
    return e->geometry() != nullptr && e->geometry()->has_equation() && !e->param_range().empty();
}

// The distance from p to the face's surface; 0 when it cannot say.
double surface_gap(const FACE* face, const QOR::position& p) {
    if (face == nullptr || face->geometry() == nullptr || !face->geometry()->has_equation()) {
        return 0.0;
    }
    // A failed projection must not abort the whole measurement; the 0 it gives leaves the caller's
    // maximum unchanged.
    try {
        return (face->geometry()->equation().point_perp(p) - p).len();
    } catch (const obri_exception&) {
        return 0.0;
    }
}

template <class F>
void for_each_in(ENTITY* from, void (*gather)(ENTITY*, ENTITY_LIST&), F&& f) {
    // The list is complete before f first runs. f casts each entity itself, so it must match what
    // gather collects.
    ENTITY_LIST list;
    gather(from, list);
    list.init();
    while (ENTITY* e = list.next()) {
        f(e);
    }
}

}  // namespace

double compute_edge_tolerance(const EDGE* edge) {
    if (edge == nullptr || !has_curve(edge)) {
        return 0.0;
    }
    const QOR::interval range = edge->param_range();
    double gap = std::max((edge_param_pos(edge, range.start_pt()) - edge->start_pos()).len(),
                          (edge_param_pos(edge, range.end_pt()) - edge->end_pos()).len());
    ENTITY_LIST coedges;
    coedges_of_edge(const_cast<EDGE*>(edge), coedges);
    // Both ends are included, which makes 17 points: k = 4 lies at fraction 0.25. The factor 1.0
    // avoids integer division, which would give 0 for each k below 16.
    for (int k = 0; k <= samples_per_edge; ++k) {
        const QOR::position p = edge_param_pos(edge, range.interpolate(1.0 * k / samples_per_edge));
        for (int i = 0; i < coedges.count(); ++i) {
            // A coedge without a loop has no face to measure against and adds 0.
            const LOOP* loop = static_cast<COEDGE*>(coedges[i])->loop();
            gap = std::max(gap, surface_gap(loop != nullptr ? loop->face() : nullptr, p));
        }
    }
    return gap;
}

double compute_vertex_tolerance(const VERTEX* vertex) {
    if (vertex == nullptr) {
        return 0.0;
    }
    auto* v = const_cast<VERTEX*>(vertex);
    const QOR::position p = vertex->position();
    double gap = 0.0;
    for_each_in(v, get_edges, [&](ENTITY* e) {
        const auto* edge = static_cast<const EDGE*>(e);
        // This comes before the curve test so that a tolerant edge without a curve still counts. A
        // stored -1 cannot lower the gap.
        if (is_TEDGE(edge)) {
            gap = std::max(gap, static_cast<const TEDGE*>(edge)->get_tolerance());
        }
        if (!has_curve(edge)) {
            return;
        }
        const QOR::interval range = edge->param_range();
        // The two ends are tested separately because a closed edge has this vertex at both.
        if (edge->start() == vertex) {
            gap = std::max(gap, (edge_param_pos(edge, range.start_pt()) - p).len());
        }
        if (edge->end() == vertex) {
            gap = std::max(gap, (edge_param_pos(edge, range.end_pt()) - p).len());
        }
    });
    for_each_in(v, get_faces,
                [&](ENTITY* f) { gap = std::max(gap, surface_gap(static_cast<FACE*>(f), p)); });
    return gap;
}

void update_tolerances(ENTITY* e) {
    // With an edge measured at 0.02 and a vertex's own gap at 0.005, the vertex gets 0.02; in the
    // reverse order it could miss the edge's new value.
    for_each_in(e, get_tedges, [](ENTITY* t) {
        auto* tedge = static_cast<TEDGE*>(t);
        if (tedge->get_update() != 0) {
            tedge->set_tolerance(compute_edge_tolerance(tedge));
        }
    });
    for_each_in(e, get_tvertices, [](ENTITY* t) {
        auto* tvertex = static_cast<TVERTEX*>(t);
        if (tvertex->get_update() != 0) {
            tvertex->set_tolerance(compute_vertex_tolerance(tvertex));
        }
    });
}
