// The check stage of the tangent snapper: every arc solved once more after
// the snap, what still needs a move moved, and tangent surfaces gathered
// into unstable-vertex groups so that later stages move them together.

#include <new>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/rebuild_after_solve.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/tganasnp.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/solver/tganasnp_check";

// What zm_check_arc_snapping answers.
constexpr int check_holds_in_group = 1;
constexpr int check_moves_in_group = 2;
constexpr int check_in_place = 16;
constexpr int check_moved = 32;
constexpr int check_no_move = 64;

SURFACE* surface_of(const ZM_GNode* node) {
    return is_ZM_SurfSnap(node) ? static_cast<const ZM_SurfSnap*>(node)->owner_surface() : nullptr;
}

void move_surface(SURFACE* s, const ZM_Trans& t) {
    if (s != nullptr && s->has_equation()) {
        zm_transform_surface(s->equation_for_update(), t);
    }
}

// The surface, or every member of its group, moves by the transform; not
// when an edge against a spline face could not follow, as the rebuild
// after the solve leaves such an edge where it is. The members are taken
// first: nothing here changes the group, but a move must never see a list
// that changes under it. true when moved.
bool move_surface_or_group(BODY* body, SURFACE* s, const GROUP* group, const ZM_Trans& t) {
    ENTITY_LIST moving;
    if (group == nullptr) {
        moving.add(s);
    } else {
        for (int i = 0; i < group->count(); ++i) {
            if (is_SURFACE(group->member(i))) {
                moving.add(group->member(i));
            }
        }
    }
    return zm_move_surfaces_keeping_fixed_edges(body, moving, [&] {
        for (int i = 0; i < moving.count(); ++i) {
            move_surface(static_cast<SURFACE*>(moving[i]), t);
        }
    });
}

// S1 and S2 end in one group; members joined here get no representative.
void join_groups(SURFACE* s1, GROUP* g1, SURFACE* s2, GROUP* g2) {
    if (g1 != nullptr && g2 != nullptr) {
        zm_merge_uvertex_groups(s1, s2);
    } else if (g1 != nullptr) {
        new (source_file, __LINE__) ATTRIB_ZM_UVERTEX_GROUP(s2, g1);
    } else if (g2 != nullptr) {
        new (source_file, __LINE__) ATTRIB_ZM_UVERTEX_GROUP(s1, g2);
    } else {
        auto* group = new (source_file, __LINE__) GROUP();
        new (source_file, __LINE__) ATTRIB_ZM_UVERTEX_GROUP(s1, group);
        new (source_file, __LINE__) ATTRIB_ZM_UVERTEX_GROUP(s2, group);
    }
}

}  // namespace

int zm_check_arc_snapping(SURFACE* s1, SURFACE* s2, BODY* body) {
    if (s1 == nullptr || s2 == nullptr) {
        return check_no_move;
    }
    ZM_Trans t;
    snap fit = SNAP_NO_RULE;
    {
        ZM_Snap_Solver context(body);
        fit = context.snap_to_surface(s1, s2, &t);
    }
    if (fit != SNAP_HOLDS && fit != SNAP_MOVED) {
        return check_no_move;
    }
    GROUP* g1 = zm_uvertex_group_of(s1);
    GROUP* g2 = zm_uvertex_group_of(s2);
    if (g1 != nullptr && g1 == g2) {
        return fit == SNAP_HOLDS ? check_holds_in_group : check_moves_in_group;
    }
    int result = check_in_place;
    if (fit == SNAP_MOVED) {
        if (!move_surface_or_group(body, s1, g1, t)) {
            return check_no_move;
        }
        result = check_moved;
    }
    join_groups(s1, g1, s2, g2);
    return result;
}

int ZM_Tangent_Analytic_Snapper::check_snapping() {
    // Arcs already tangent first, then those that need a move, then the
    // rest, so that a group is made from what holds before anything moves.
    std::vector<ZM_GArc*> holds;
    std::vector<ZM_GArc*> moves;
    std::vector<ZM_GArc*> others;
    const ENTITY_LIST arcs = zm_graph_list_entries(arcs_);
    for (int i = 0; i < arcs.count(); ++i) {
        auto* arc = static_cast<ZM_GArc*>(arcs[i]);
        if (arc == nullptr) {
            continue;
        }
        ZM_Snap_Solver context(body_);
        ZM_Trans t;
        SURFACE* s1 = surface_of(arc->first_vertex());
        SURFACE* s2 = surface_of(arc->second_vertex());
        const snap fit =
            s1 == nullptr || s2 == nullptr ? SNAP_UNREACHABLE : context.snap_to_surface(s1, s2, &t);
        (fit == SNAP_HOLDS ? holds : fit == SNAP_MOVED ? moves : others).push_back(arc);
    }
    int tangent = 0;
    int open_in_group = 0;
    for (const std::vector<ZM_GArc*>* list : {&holds, &moves, &others}) {
        for (ZM_GArc* arc : *list) {
            const int r = zm_check_arc_snapping(surface_of(arc->first_vertex()),
                                                surface_of(arc->second_vertex()), body_);
            if ((r & check_moved) != 0) {
                arc->first_vertex()->set_surface_modify(1);
            }
            if ((r & (check_holds_in_group | check_in_place | check_moved)) != 0) {
                ++tangent;
            }
            if ((r & check_moves_in_group) != 0) {
                ++open_in_group;
            }
        }
    }
    if (ATTRIB_ZM_AGGR_ANALYTIC* aggr = find_aggr_analytic(body_)) {
        zm_analytic_solver_globals& globals = aggr->solver_globals_for_change();
        globals.check_count = tangent;
        globals.check_flag_count = open_in_group;
    }
    return 1;
}
