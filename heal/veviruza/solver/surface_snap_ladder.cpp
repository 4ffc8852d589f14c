// How a surface node snaps its SURFACE onto its neighbours: the neighbour
// groups gathered from the node's out nodes, and the ladder of attempts
// (all groups together, each group alone, each neighbour alone), each with
// one retry at widened limits.

#include <vector>

#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/kernel/geometry_entities.hpp"

namespace {

bool found(int result) {
    return result == 1 || result == 2;
}

// The node of a SURFACE, through the surface's snap attribute; null when
// the surface has none or the attribute lost its node.
ZM_SurfSnap* node_of(const SURFACE* surface) {
    const ATTRIB_ZM_SURFACE_SNAP* attrib = ATTRIB_ZM_SURFACE_SNAP::get_snap_node(surface);
    return attrib == nullptr ? nullptr : attrib->get_zm_surf_snap();
}

// The working record of one snapping SURFACE: its neighbour groups and the
// node tolerance that caps the limits of every solve.
struct snap_surface_pack {
    SURFACE* surface = nullptr;
    std::vector<ENTITY_LIST> groups;
    double node_tol = -1.0;

    ENTITY_LIST all_neighbours() const {
        ENTITY_LIST all;
        for (const ENTITY_LIST& group : groups) {
            all.add(group);
        }
        return all;
    }
};

// One solve of the pack's surface against the neighbours in a context of
// the node's body, then, when it finds nothing, one more from a fresh
// transform with max_move (and max_scale when asked) ten times larger,
// clamped again by the node tolerance. The context writes its counters back
// when it goes; the widened limits are its own.
int solve_with_retry(const snap_surface_pack& pack, const ZM_SurfSnap* node,
                     ENTITY_LIST& neighbours, bool widen_scale, ZM_Trans& out) {
    ZM_Snap_Solver context(node->get_body());
    // A solve from the identity; out takes its move only when it found one.
    auto attempt = [&] {
        context.clamp_to_node_tol(pack.node_tol);
        ZM_Trans t;
        const int r = context.snap_to_faces(pack.surface, neighbours, &t);
        if (found(r)) {
            out = t;
        }
        return r;
    };
    const int result = attempt();
    if (found(result)) {
        return result;
    }
    if (widen_scale) {
        context.max_scale *= 10.0;
    }
    context.max_move *= 10.0;
    const int second = attempt();
    return found(second) ? second : result;
}

// All groups at once; 3 without neighbours or without a node.
int snap_together(const snap_surface_pack& pack, ZM_Trans& out) {
    ENTITY_LIST neighbours = pack.all_neighbours();
    const ZM_SurfSnap* node = node_of(pack.surface);
    if (neighbours.iteration_count() == 0 || node == nullptr) {
        return 3;
    }
    return solve_with_retry(pack, node, neighbours, true, out);
}

// Each neighbour list alone, in order: a list already satisfied ends the
// search with 1; otherwise out holds the move of the last list that found
// one (2), and 3 when none did. An empty list, or a surface without a node,
// answers 3 at once.
int snap_by_lists(const snap_surface_pack& pack, const std::vector<ENTITY_LIST>& lists,
                  ZM_Trans& out) {
    int result = 3;
    for (const ENTITY_LIST& list : lists) {
        const ZM_SurfSnap* node = node_of(pack.surface);
        if (list.iteration_count() == 0 || node == nullptr) {
            return 3;
        }
        ENTITY_LIST neighbours = list;
        ZM_Trans t;
        const int r = solve_with_retry(pack, node, neighbours, false, t);
        if (r == 1) {
            out = t;
            return 1;
        }
        if (r == 2) {
            out = t;
            result = 2;
        }
    }
    return result;
}

int snap_by_group(const snap_surface_pack& pack, ZM_Trans& out) {
    return snap_by_lists(pack, pack.groups, out);
}

int snap_by_member(const snap_surface_pack& pack, ZM_Trans& out) {
    std::vector<ENTITY_LIST> members;
    for (const ENTITY_LIST& group : pack.groups) {
        for (int i = 0; i < group.count(); ++i) {
            if (ENTITY* member = group[i]) {
                ENTITY_LIST single;
                single.add(member);
                members.push_back(single);
            }
        }
    }
    return snap_by_lists(pack, members, out);
}

}  // namespace

// Every out node that is a surface node gives a group of its SURFACE (an
// empty group when it has lost its surface).
int ZM_SurfSnap::snap_out(ZM_Snap_Type kind) {
    snap_surface_pack pack;
    pack.surface = owner_surface();
    pack.node_tol = node_tol_;
    const ENTITY_LIST& outs = out_nodes();
    for (int i = 0; i < outs.count(); ++i) {
        if (is_ZM_SurfSnap(outs[i])) {
            ENTITY_LIST group;
            group.add(static_cast<ZM_SurfSnap*>(outs[i])->owner_surface());
            pack.groups.push_back(group);
        }
    }
    ZM_Trans out;
    int result = snap_together(pack, out);
    if (!found(result)) {
        set_snap_outcome(0);
        result = snap_by_group(pack, out);
    }
    if (!found(result) && kind == ZM_SNAP_TRY_MEMBERS) {
        result = snap_by_member(pack, out);
    }
    if (result == 2) {
        set_surface_modify(1);
        pack.surface->backup();
        zm_transform_surface(pack.surface->equation_for_update(), out);
    }
    return found(result) ? 1 : 0;
}

int ZM_SurfSnap::check_snapping() {
    SURFACE* surface = owner_surface();
    ZM_Snap_Solver context(get_body());
    const ENTITY_LIST& outs = out_nodes();
    for (int i = 0; i < outs.count(); ++i) {
        if (!is_ZM_SurfSnap(outs[i]) || surface == nullptr) {
            continue;
        }
        SURFACE* neighbour = static_cast<ZM_SurfSnap*>(outs[i])->owner_surface();
        if (neighbour == nullptr) {
            continue;
        }
        ZM_Trans t;
        const int r = context.snap_to_surface(surface, neighbour, &t);
        if (r == 2 || r == 3) {
            return 0;
        }
    }
    return 1;
}
