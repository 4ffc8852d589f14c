// The analytic aggregate's stages: each hands its work to the solver class
// that does it. A stage whose solver this build does not have answers that
// it did not run, so the aggregate reports it as not performed.

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/coincident_faces.hpp"

int ATTRIB_ZM_AGGR_ANALYTIC::run_coincident_pass() {
    zm_coincident_face_solver(owner_body());
    return 1;
}

int ATTRIB_ZM_AGGR_ANALYTIC::run_tangent_graph() {
    return 0;
}

int ATTRIB_ZM_AGGR_ANALYTIC::run_regularisation() {
    return 0;
}

int ATTRIB_ZM_AGGR_ANALYTIC::run_tangent_snap() {
    return 0;
}

int ATTRIB_ZM_AGGR_ANALYTIC::run_unstable_solve() {
    return -1;
}

int ATTRIB_ZM_AGGR_ANALYTIC::run_resnap() {
    return 0;
}

int ATTRIB_ZM_AGGR_ANALYTIC::run_check_snapping() {
    return 0;
}

void ATTRIB_ZM_AGGR_ANALYTIC::refresh_tangent_clusters() {}

void ATTRIB_ZM_AGGR_ANALYTIC::release_unstable_solvers() {}

void ATTRIB_ZM_AGGR_ANALYTIC::release_tangent_graph() {}
