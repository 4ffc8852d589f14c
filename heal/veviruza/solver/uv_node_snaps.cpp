// The snaps of the unstable-vertex graph's nodes: a vertex node narrows its
// domain by the surfaces its out nodes share with it; a surface-set node
// fits its surfaces to its vertex nodes. Each runs in a solver context of
// the node's body, its limits lowered to the node's tolerance.

#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"

namespace {

int found(snap result) {
    return result == SNAP_HOLDS || result == SNAP_MOVED ? 1 : 0;
}

}  // namespace

int ZM_UVertSnap::snap_out(ZM_Snap_Type) {
    backup();
    ENTITY_LIST surfaces;
    const ENTITY_LIST& outs = out_nodes();
    for (int i = 0; i < outs.count(); ++i) {
        if (is_ZM_UVSurfSnap(outs[i])) {
            get_common_analytic_surfaces_from_node(static_cast<ZM_UVSurfSnap*>(outs[i]), surfaces);
        }
    }
    // An unknown tolerance caps nothing, so it lowers no neighbour's.
    const double tol = node_tolerance();
    if (tol >= 0.0) {
        lower_adjacent_node_tols(tol);
    }
    ZM_Snap_Solver context(get_body());
    ++context.vertex_count;
    context.clamp_to_node_tol(tol);
    const int outcome = found(context.snap_uv_vertex(this, surfaces));
    set_snap_outcome(outcome);
    return outcome;
}

int ZM_UVSurfSnap::snap_out(ZM_Snap_Type) {
    backup();
    const ENTITY_LIST vertices = out_nodes();
    ZM_Snap_Solver context(get_body());
    context.clamp_to_node_tol(get_node_tol());
    const snap result = context.snap_uv_surface(this, vertices);
    if (result == SNAP_MOVED) {
        context.uv_surface_moved = 1;
    }
    const int outcome = found(result);
    set_snap_outcome(outcome);
    return outcome;
}
