#pragma once
// Splitting an edge at a vertex, and healing vertices that lie on edges.

#include "platform/base/errors.hpp"
#include "platform/base/optional.hpp"
#include "platform/kernel/entity_list.hpp"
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

// The options of vk_split_edge_at_vertex, kept as callers pass them (1,
// -1.0): the flag and the pcurve tolerance of split_edge_at_vertex.
struct split_edge_options {
    int flag = 1;
    double pcurve_tol = -1.0;
};

// Splits the edge at an unattached vertex lying on it: the vertex's foot on
// the edge's curve gives the parameter. The edge keeps its first coedge and
// runs from its start to the vertex; the new edge is the edge of the coedge
// that follows the first coedge in the edge direction. `new_edges`, when
// given, receives the new edge. Answers null, with nothing changed, when the
// vertex is not on the edge (within the edge's tolerance, resabs at least)
// away from its ends. This is the geometry-building callers' name of the
// split; the work is split_edge_at_vertex's.
EDGE* vk_split_edge_at_vertex(EDGE* edge, VERTEX* vertex, ENTITY_LIST* new_edges = nullptr,
                              const split_edge_options& options = {});

// Every vertex of the entity that lies within tol (resabs for -1) of an edge
// of the entity, further than tol from that edge's ends, splits the edge
// there, so that the vertex becomes an end of both pieces. `count`, when
// given, grows by the number of splits. tol2 and the pcurve tolerance are
// accepted as callers pass them.
outcome api_heal_vertex_edge_coincidence(ENTITY* entity, double tol, double tol2,
                                         QOR::optional<int> count = QOR::optional<int>(),
                                         double pcurve_tol = -1.0);
