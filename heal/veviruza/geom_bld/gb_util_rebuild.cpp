#include "heal/veviruza/geom_bld/gb_util_rebuild.hpp"

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/owner_body.hpp"
#include "heal/veviruza/geom_bld/edge_rebuild.hpp"
#include "heal/veviruza/geom_bld/gb_util_edit.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/geom_bld/vertex_place.hpp"
#include "heal/veviruza/solver/rebuild_after_solve.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// The largest move of a surface the analytic solver allows by default, for
// a body without the solver's aggregate: the vertices and edges it moved
// lie within five times this of their new places.
constexpr double default_solver_move_tol = 0.01;

BODY* owner_body(ENTITY* entity) {
    ENTITY* owner = is_entity_type(entity, 1, BODY_TYPE) ? entity : zm_find_owner_body(entity);
    return is_entity_type(owner, 1, BODY_TYPE) ? static_cast<BODY*>(owner) : nullptr;
}

}  // namespace

void zm_rebuild_geometry_after_solve(ENTITY* body, ntq_geombld_options* counters) {
    BODY* owner = body == nullptr ? nullptr : owner_body(body);
    if (owner == nullptr) {
        return;
    }
    ntq_geombld_options unused;
    ntq_geombld_options& counts = counters != nullptr ? *counters : unused;
    const ATTRIB_ZM_AGGR_ANALYTIC* solver = find_aggr_analytic(owner);
    const double solver_tol = solver != nullptr ? solver->tol() : default_solver_move_tol;
    zm_merge_edges_between_face_pairs(owner, 1, 1, 1);
    zm_remove_pcurves_on_analytic_faces(owner);
    zm_reintersect_edges(owner, counts, 1, 0, nullptr, solver_tol);
    zm_rebuild_vertices_by_intersection(owner, counts, solver_tol);
    zm_project_vertices(owner, counts);
    zm_refit_edges_on_one_surface(owner, counts);
    zm_refit_pcurves_off_their_edges(owner);
}
