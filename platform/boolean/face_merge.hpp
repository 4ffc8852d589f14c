#pragma once
// Merging adjacent faces that lie on the same surface, and splitting edges
// at surface poles.

#include "platform/base/errors.hpp"
#include "platform/base/optional.hpp"
#include "platform/kernel/topology.hpp"

class merge_edge_callback;

// Merges the body's adjacent faces that lie on one surface. An edge with
// exactly two coedges, running opposite ways in two faces of one shell with
// the same sides, on one SURFACE with the same sense or on surfaces that are
// the same within resabs (same_surfaces, senses included), goes when the
// policy allows it (null: always): the two loops through it become one and
// the second face, its loop through the edge, the edge and its coedges go,
// the second face's other loops joining the first; attributes are told
// (merge_owner). An edge left running into the merged face and straight
// back (where the faces shared a chain of edges) goes too, with its tip
// vertex. Seams (both coedges in one face) never go. The pcurves of a face
// merged into a face on another SURFACE entity would refer to the wrong
// parameters: into a plane they are dropped (a plane's lines and circles
// need none), otherwise, or where an intcurve edge needs its pcurve, the
// faces are not merged. The
// vertices between collinear edges that a merge leaves are
// optimize_two_edge_vertices's to remove. `count` grows by the faces merged
// away; the int and the pcurve tolerance are accepted as callers pass them.
// Runs in its own API frame.
outcome api_merge_faces(BODY* body, QOR::optional<int> count = QOR::optional<int>(),
                        merge_edge_callback* policy = nullptr, int flag = 1,
                        double pcurve_tol = -1.0);

// Splits edges at surface poles. Not built yet: it answers "not performed"
// (toputil/not_performed.hpp) with the model unchanged.
outcome api_split_edges_at_poles(ENTITY* entity, double pcurve_tol = -1.0);
