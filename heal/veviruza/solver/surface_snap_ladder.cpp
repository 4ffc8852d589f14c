// How a surface node snaps its SURFACE onto its neighbours: the neighbour
// groups gathered from the node's out nodes, and the ladder of attempts
// (all groups together, each group alone, each neighbour alone), each with
// one retry at widened limits.

#include <vector>

#include "heal/veviruza/solver/rebuild_after_solve.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/surface_snap_pack_impl.hpp"
#include "heal/veviruza/solver/unstable_surface_node.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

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

// The node whose body the pack's solves run in.
const ZM_SurfSnap* node_for(const zm_snap_surface_pack& pack) {
    return pack.context_node != nullptr ? pack.context_node : node_of(pack.surface);
}

// One solve of the pack's surface against the neighbours in a context of
// the node's body, then, when it finds nothing, one more from a fresh
// transform with max_move (and max_scale when asked) ten times larger,
// clamped again by the node tolerance. The context writes its counters back
// when it goes; the widened limits are its own.
int solve_with_retry(const zm_snap_surface_pack& pack, const ZM_SurfSnap* node,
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

}  // namespace

int zm_first_satisfied(int count, QOR::function_ref<int(int, ZM_Trans&)> attempt, ZM_Trans& out) {
    int result = 3;
    for (int i = 0; i < count; ++i) {
        ZM_Trans t;
        const int r = attempt(i, t);
        if (r < 0) {
            return 3;
        }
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

ENTITY_LIST zm_snap_surface_pack::all_neighbours() const {
    ENTITY_LIST all;
    for (const ENTITY_LIST& group : groups) {
        all.add(group);
    }
    return all;
}

int zm_pack_snap_together(const zm_snap_surface_pack& pack, ZM_Trans& out) {
    ENTITY_LIST neighbours = pack.all_neighbours();
    const ZM_SurfSnap* node = node_for(pack);
    if (neighbours.iteration_count() == 0 || node == nullptr) {
        return 3;
    }
    return solve_with_retry(pack, node, neighbours, true, out);
}

namespace {

// Each neighbour list alone, in order: a list already satisfied ends the
// search with 1; otherwise out holds the move of the last list that found
// one (2), and 3 when none did. An empty list, or a surface without a node,
// answers 3 at once.
int snap_by_lists(const zm_snap_surface_pack& pack, const std::vector<ENTITY_LIST>& lists,
                  ZM_Trans& out) {
    return zm_first_satisfied(
        static_cast<int>(lists.size()),
        [&](int i, ZM_Trans& t) {
            const ZM_SurfSnap* node = node_for(pack);
            const ENTITY_LIST& list = lists[static_cast<std::size_t>(i)];
            if (list.iteration_count() == 0 || node == nullptr) {
                return -1;
            }
            ENTITY_LIST neighbours = list;
            return solve_with_retry(pack, node, neighbours, false, t);
        },
        out);
}

}  // namespace

int zm_pack_snap_by_group(const zm_snap_surface_pack& pack, ZM_Trans& out) {
    return snap_by_lists(pack, pack.groups, out);
}

int zm_pack_snap_by_member(const zm_snap_surface_pack& pack, ZM_Trans& out) {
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

// Every out node that is a plain surface node gives a group of its SURFACE
// (an empty group when it has lost its surface); an unstable-group node
// gives the members it paired with this node's surface, when there are any.
int ZM_SurfSnap::snap_out(ZM_Snap_Type kind) {
    zm_snap_surface_pack pack;
    pack.surface = owner_surface();
    pack.node_tol = node_tol_;
    const ENTITY_LIST& outs = out_nodes();
    for (int i = 0; i < outs.count(); ++i) {
        if (is_ZM_Unstable_SurfSnap(outs[i])) {
            ENTITY_LIST partners;
            static_cast<const ZM_Unstable_SurfSnap*>(outs[i])->partners_of_node(this, partners);
            if (partners.iteration_count() > 0) {
                pack.groups.push_back(partners);
            }
        } else if (is_ZM_SurfSnap(outs[i])) {
            ENTITY_LIST group;
            group.add(static_cast<ZM_SurfSnap*>(outs[i])->owner_surface());
            pack.groups.push_back(group);
        }
    }
    ZM_Trans out;
    int result = zm_pack_snap_together(pack, out);
    if (!found(result)) {
        set_snap_outcome(0);
        result = zm_pack_snap_by_group(pack, out);
    }
    if (!found(result) && kind == ZM_SNAP_TRY_MEMBERS) {
        result = zm_pack_snap_by_member(pack, out);
    }
    if (result == 2) {
        // A move that an edge against a spline face could not follow is not
        // made: the rebuild after the solve leaves such an edge where it is.
        const bool moved = zm_move_surface_keeping_fixed_edges(get_body(), pack.surface, [&] {
            pack.surface->backup();
            zm_transform_surface(pack.surface->equation_for_update(), out);
        });
        if (!moved) {
            return 0;
        }
        set_surface_modify(1);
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
