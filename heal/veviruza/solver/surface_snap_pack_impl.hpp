#pragma once
// The working record of one snapping SURFACE and the ladder of attempts on
// it, shared by the plain surface node and the unstable-group node.

#include <vector>

#include "platform/base/function_ref.hpp"
#include "platform/kernel/entity_list.hpp"

class SURFACE;
class ZM_SurfSnap;
class ZM_Trans;

// A SURFACE, its neighbour groups and the node tolerance that caps the
// limits of every solve. The solves run in a context of the body of the
// surface's own node, or of `context_node` when it is set (the members of
// an unstable group have no node of their own).
struct zm_snap_surface_pack {
    SURFACE* surface = nullptr;
    std::vector<ENTITY_LIST> groups;
    double node_tol = -1.0;
    const ZM_SurfSnap* context_node = nullptr;

    ENTITY_LIST all_neighbours() const;
};

// All groups at once; 3 without neighbours or without a node.
int zm_pack_snap_together(const zm_snap_surface_pack& pack, ZM_Trans& out);
// Each group alone, in order: a group already satisfied ends the search
// with 1; otherwise out holds the move of the last group that found one
// (2), and 3 when none did.
int zm_pack_snap_by_group(const zm_snap_surface_pack& pack, ZM_Trans& out);
// The same with every neighbour surface alone.
int zm_pack_snap_by_member(const zm_snap_surface_pack& pack, ZM_Trans& out);

// Runs the attempts 0 to count - 1 in order, each from the identity: one
// already satisfied (1) ends the search with 1; otherwise out holds the
// move of the last one that found a move (2), and 3 when none did. An
// attempt answering -1 ends the whole search with 3.
int zm_first_satisfied(int count, QOR::function_ref<int(int, ZM_Trans&)> attempt, ZM_Trans& out);
