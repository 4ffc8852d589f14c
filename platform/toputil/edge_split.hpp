#pragma once
// Splitting an edge at a vertex, and healing vertices that lie on edges.

#include "platform/base/errors.hpp"
#include "platform/base/optional.hpp"
#include "platform/kernel/topology.hpp"

// Splits the edge at the vertex, which lies on it at edge parameter `param`
// (strictly inside the edge's range): the edge keeps its start and ends at
// the vertex; a new edge of the same kind (tolerant or not, same tolerance)
// on the same curve runs from the vertex to the old end. Every coedge gets a
// partner piece on the new edge next to it in its loop or wire, with the
// same pcurve; the pieces form one partner ring. Attributes of the edge and
// its coedges are told (split_owner), and the vertex links are made one per
// edge group. Answers the new edge, or null with nothing changed when the
// parameter is not inside the range. The int and the double are accepted as
// callers pass them (1, -1.0).
EDGE* split_edge_at_vertex(EDGE* edge, VERTEX* vertex, double param, int flag = 1,
                           double pcurve_tol = -1.0);

// Every vertex of the entity that lies within tol (resabs for -1) of an edge
// of the entity, further than tol from that edge's ends, splits the edge
// there, so that the vertex becomes an end of both pieces. `count`, when
// given, grows by the number of splits. tol2 and the pcurve tolerance are
// accepted as callers pass them.
outcome api_heal_vertex_edge_coincidence(ENTITY* entity, double tol, double tol2,
                                         QOR::optional<int> count = QOR::optional<int>(),
                                         double pcurve_tol = -1.0);
