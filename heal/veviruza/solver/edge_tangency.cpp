#include "heal/veviruza/solver/edge_tangency.hpp"

#include "heal/veviruza/attrib/owner_body.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/kernel/topology.hpp"

int zm_edge_faces_already_tangent(EDGE* e) {
    COEDGE* first = e == nullptr ? nullptr : e->coedge();
    COEDGE* partner = first == nullptr ? nullptr : first->partner_or_null();
    if (partner == nullptr) {
        return 0;
    }
    FACE* f = get_face_of_coedge(first);
    FACE* g = get_face_of_coedge(partner);
    // The context is a stack record: its destructor writes the counters
    // back whether the solve returns or raises.
    ZM_Snap_Solver context(f == nullptr ? nullptr : static_cast<BODY*>(zm_find_owner_body(f)));
    ZM_Trans motion;
    return context.snap_two_faces(f, g, &motion) == SNAP_HOLDS ? 1 : 0;
}
