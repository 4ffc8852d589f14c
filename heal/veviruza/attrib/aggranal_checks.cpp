// The analytic aggregate's judgements of its body: whether the tangent
// analytic edges and the unstable vertices still need the solver, and
// whether a run left the edges between analytic faces worse than it found
// them.

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/geom_bld/edge_rebuild.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/solver/edge_tangency.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// A vertex where more than three analytic faces meet cannot in general lie
// on all their surfaces unless the solver makes them meet in one point.
constexpr int stable_face_count = 3;

// A tangential edge between analytic faces that the geometry building
// still has to heal.
bool tangent_edge_needs_healing(EDGE* e) {
    return zm_is_analytic_edge_tangential(e, 0) != 0 && zm_is_healing_required(e) != 0;
}

}  // namespace

int ATTRIB_ZM_AGGR_ANALYTIC::is_analytic_tangency_good() {
    return zm_is_analytic_tangency_good(owner_body());
}

int ATTRIB_ZM_AGGR_ANALYTIC::is_unstable_vertex_good() {
    ENTITY_LIST vertices;
    get_entities_of_type(VERTEX_TYPE, owner_body(), vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        if (v == nullptr) {
            continue;
        }
        ENTITY_LIST faces;
        zm_get_non_spline_faces_around_vertex(v, faces);
        if (faces.iteration_count() <= stable_face_count) {
            continue;
        }
        if (zm_is_healing_required(v) != 0) {
            return 0;
        }
        ENTITY_LIST edges;
        zm_get_edges_around_vertex(v, edges);
        for (int j = 0; j < edges.count(); ++j) {
            if (edges[j] != nullptr && tangent_edge_needs_healing(static_cast<EDGE*>(edges[j]))) {
                return 0;
            }
        }
    }
    return 1;
}

int ATTRIB_ZM_AGGR_ANALYTIC::is_analytic_geom_worsened() {
    if (worsened_cache_ >= 0) {
        return worsened_cache_ == 1 ? 1 : 0;
    }
    backup();
    worsened_cache_ = count_worsened_edges() > 0 ? 1 : 0;
    return worsened_cache_;
}

int ATTRIB_ZM_AGGR_ANALYTIC::count_worsened_edges() {
    int worsened = 0;
    int improved = 0;
    ENTITY_LIST edges;
    get_entities_of_type(EDGE_TYPE, owner_body(), edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e == nullptr || zm_is_analytic_analytic_edge(e) == 0 ||
            zm_edge_faces_share_surface(e) != 0) {
            continue;
        }
        ATTRIB_ZM_ENT_GEOMBUILD_EDGE* attrib = find_edge_geombuild_attrib(e);
        if (attrib == nullptr) {
            continue;
        }
        const bool was_good = attrib->is_good_incoming() != 0;
        const bool is_bad = attrib->is_bad() != 0;
        worsened += was_good && is_bad ? 1 : 0;
        improved += !was_good && !is_bad ? 1 : 0;
    }
    return worsened - improved;
}
