#pragma once
// Tolerant edges and vertices.
//
// Minimal version: measuring the gap between an edge's curve and its faces,
// or between a vertex and its edges' curves, needs the kernel's geometry
// entities; until they can be evaluated these succeed and change nothing,
// leaving the counts, the failure count, the tracker and the replacement as
// they are. The stitch then relies on its own exact joins.
//
// Neither ever calls make_tolerant_edges_and_vertices_v211_callback: the
// component's function behind that slot forwards here.

#include "platform/base/errors.hpp"
#include "platform/base/optional.hpp"
#include "platform/kernel/entity_list.hpp"

class split_track_list;

// `edges` null means all edges of the entity. `failures`, when given, is to
// receive the number of edges whose gap is above tol, and the tracker those
// edges; `replacement` is set only when the entity itself is replaced.
outcome api_make_tolerant_edges_and_vertices(
    ENTITY* entity, int& edges_made, int& vertices_made, double tol, int flag,
    ENTITY_LIST* edges = nullptr, QOR::optional<int> failures = QOR::optional<int>(),
    split_track_list* tracker = nullptr, int flag2 = 1,
    QOR::optional<ENTITY*> replacement = QOR::optional<ENTITY*>(), double pcurve_tol = -1.0);

// A vertex lying on an edge within tol, not at its ends, is resolved.
// Minimal version (as above): success, count untouched.
outcome api_heal_vertex_edge_coincidence(ENTITY* entity, double tol, double tol2,
                                         QOR::optional<int> count = QOR::optional<int>(),
                                         double pcurve_tol = -1.0);
