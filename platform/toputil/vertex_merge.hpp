#pragma once
// Merging vertices: one vertex takes over the edge ends of another.

#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

class split_track_list;

// Every edge end at `drop` moves to `keep`, which keeps its position; the
// attributes are told (merge_owner), `drop` is lost, and keep's links are
// made one per edge group again. The edges at `drop` are found from its
// links and from `known` (edges whose ends may be at drop).
void merge_vertex_into(VERTEX* keep, VERTEX* drop, const ENTITY_LIST* known = nullptr);

// Distinct vertices of the entity closer than `tol` (resabs for -1) become
// one: in each
// cluster of such vertices the first in gathering order survives and the
// others merge into it (merge_vertex_into). `count` grows by the number of
// vertices merged away. Given a tracker, the surviving vertices of merges are
// added to it. `tol2` and `flag` are accepted as callers pass them
// (-1.0 and 0 or 1) and have no meaning here.
outcome api_merge_duplicate_vertices(ENTITY* entity, int& count, double tol, double tol2 = -1.0,
                                     split_track_list* tracker = nullptr, int flag = 1);
