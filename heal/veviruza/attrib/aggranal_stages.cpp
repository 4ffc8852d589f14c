// The analytic aggregate's stages: each hands its work to the solver class
// that does it. A stage whose solver answers that it did not run is
// reported by the aggregate as not performed.

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/coincident_faces.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"

int ATTRIB_ZM_AGGR_ANALYTIC::coincident_solver() {
    zm_coincident_face_solver(owner_body());
    return 1;
}

int ATTRIB_ZM_AGGR_ANALYTIC::run_tangent_graph() {
    backup();
    tangent_snapper_.analyze();
    return 1;
}

int ATTRIB_ZM_AGGR_ANALYTIC::normal_and_scale_solver() {
    BODY* body = owner_body();
    // The context writes its counters back when it ends, also on an error.
    ZM_Snap_Solver context(body);
    context.normal_and_scale_snap(body);
    return 1;
}

int ATTRIB_ZM_AGGR_ANALYTIC::run_tangent_snap() {
    backup();
    tangent_snapper_.calculate();
    solver_globals_for_change().degree = tangent_snapper_.degree();
    return 1;
}

int ATTRIB_ZM_AGGR_ANALYTIC::run_unstable_solve() {
    backup();
    return unstable_solver_.solve() != 0 ? 1 : -1;
}

int ATTRIB_ZM_AGGR_ANALYTIC::run_resnap() {
    backup();
    return resnapper_.snap();
}

int ATTRIB_ZM_AGGR_ANALYTIC::run_check_snapping() {
    backup();
    return tangent_snapper_.check_snapping();
}

void ATTRIB_ZM_AGGR_ANALYTIC::refresh_tangent_clusters() {
    backup();
    tangent_snapper_.form_clusters();
    tangent_snapper_.find_roots_and_make_DAGS();
}

void ATTRIB_ZM_AGGR_ANALYTIC::release_unstable_solvers() {
    backup();
    resnapper_.clear();
    unstable_solver_.cleanup();
}

void ATTRIB_ZM_AGGR_ANALYTIC::release_tangent_graph() {
    backup();
    tangent_snapper_.clean_snapper();
}

void ATTRIB_ZM_AGGR_ANALYTIC::bind_solvers_to_owner() {
    BODY* body = owner_body();
    backup();
    if (tangent_snapper_.body() != body) {
        tangent_snapper_.clean_snapper();
        tangent_snapper_ = ZM_Tangent_Analytic_Snapper(body);
    }
    tangent_snapper_.init();
    if (resnapper_.get_body() != body) {
        resnapper_.clear();
        resnapper_ = Unstable_Vertex_Solver(body);
    }
    if (unstable_solver_.get_body() != body) {
        unstable_solver_.cleanup();
        unstable_solver_ = ZM_Unstable_Vertex_Solver(body);
    }
}
