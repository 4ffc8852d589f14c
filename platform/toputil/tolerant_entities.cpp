/*
 * Turns edges and vertices whose geometry does not quite meet into tolerant ones. The work runs in
 * two passes: the first measures and converts the edges and collects their end vertices, the
 * second treats those vertices. The order matters, since a vertex's gap depends on the tolerances
 * the first pass gave its edges. Counts gather in a local tolerance_counts and are added to the
 * caller's variables after both passes.
 */
#include "platform/toputil/tolerant_entities.hpp"

#include <algorithm>

#include "platform/base/tolerances.hpp"
#include "platform/intersect/edge_fit.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/geometry_samples.hpp"
#include "platform/toputil/split_track_list.hpp"

namespace {

struct tolerance_counts {
    int edges_made = 0;
    int vertices_made = 0;
    int failures = 0;
};

// The gap at a vertex: the distance to the ends of its edges' curves, and
// at least the tolerance of each tolerant edge there, so that a tolerant
// edge never ends in a tighter vertex.
double vertex_gap(VERTEX* v, const ENTITY_LIST& edges) {
    double gap = 0.0;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        // Read before the geometry test below, so that a tolerant edge without a usable curve
        // still counts.
        if (is_TEDGE(e)) {
            gap = std::max(gap, static_cast<TEDGE*>(e)->get_tolerance());
        }
        if (e->geometry() == nullptr || !e->geometry()->has_equation()) {
            continue;
        }
        if (e->start() == v) {
            gap = std::max(gap, QOR::distance(v->position(), edge_param_pos(e, e->start_param())));
        }
        // Not an else: a closed edge starts and ends at the same vertex, and both ends of its
        // curve are measured.
        if (e->end() == v) {
            gap = std::max(gap, QOR::distance(v->position(), edge_param_pos(e, e->end_param())));
        }
    }
    return gap;
}

void make_edge_tolerant(EDGE* edge, double tol, tolerance_counts& counts, split_track_list* tracker,
                        ENTITY_LIST& touched_vertices) {
    if (!edge_has_evaluable_geometry(edge)) {
        return;
    }
    // Collected before the edge's own gap is judged, because a vertex may lie off the curve's ends
    // even where the edge fits its faces or misses them by more than tol.
    touched_vertices.add(edge->start());
    touched_vertices.add(edge->end());
    const double gap = edge_fit_deviation(edge);
    if (gap <= QOR::get_resabs()) {
        return;
    }
    if (gap > tol) {
        ++counts.failures;
        if (tracker != nullptr) {
            tracker->add(edge);
        }
        return;
    }
    if (auto* existing = is_TEDGE(edge) ? static_cast<TEDGE*>(edge) : nullptr) {
        // The tolerance is only ever raised here: with a gap of 0.003, a tolerance of 0.002
        // becomes 0.003 and one of 0.005 stays.
        if (existing->get_tolerance() < gap) {
            existing->set_tolerance(gap);
        }
        return;
    }
    TEDGE* made = nullptr;
    if (replace_edge_with_tedge(edge, 0, 0, made) == 1 && made != nullptr) {
        made->set_tolerance(gap);
        ++counts.edges_made;
    }
}

void make_vertex_tolerant(VERTEX* v, double tol, tolerance_counts& counts) {
    ENTITY_LIST edges;
    edges_around_vertex(v, edges);
    const double gap = vertex_gap(v, edges);
    // A vertex whose gap is above tol is left as it is and not counted; the failures are about
    // edges only.
    if (gap <= QOR::get_resabs() || gap > tol) {
        return;
    }
    if (is_TVERTEX(v)) {
        auto* tv = static_cast<TVERTEX*>(v);
        if (tv->get_tolerance() < gap) {
            tv->set_tolerance(gap);
        }
        return;
    }
    TVERTEX* made = nullptr;
    if (replace_vertex_with_tvertex(v, made) == 1 && made != nullptr) {
        made->set_tolerance(gap);
        ++counts.vertices_made;
    }
}

}  // namespace

outcome api_make_tolerant_edges_and_vertices(ENTITY* entity, int& edges_made, int& vertices_made,
                                             double tol, int, ENTITY_LIST* edges,
                                             QOR::optional<int> failures, split_track_list* tracker,
                                             int, QOR::optional<ENTITY*>, double) {
    return api_frame(bb_type::api, [&] {
        check_entity_usable(entity, "api_make_tolerant_edges_and_vertices");
        const ENTITY_LIST work = edges_to_examine(entity, edges);
        // With tol -1 the limit is resabs itself. No gap can then be both above resabs and within
        // the limit, so nothing is converted and the call only reports the edges that miss.
        const double limit = resolve_tolerance(tol);
        tolerance_counts counts;
        ENTITY_LIST touched;
        for (int i = 0; i < work.count(); ++i) {
            if (is_EDGE(work[i]) && !work[i]->is_lost()) {
                make_edge_tolerant(static_cast<EDGE*>(work[i]), limit, counts, tracker, touched);
            }
        }
        for (int i = 0; i < touched.count(); ++i) {
            if (touched[i] != nullptr && !touched[i]->is_lost()) {
                make_vertex_tolerant(static_cast<VERTEX*>(touched[i]), limit, counts);
            }
        }
        edges_made += counts.edges_made;
        vertices_made += counts.vertices_made;
        if (failures) {
            failures.value() += counts.failures;
        }
    });
}
