#pragma once
// What the tolerances of tolerant edges and vertices must cover, measured on
// the geometry.
//
// An edge's gap is the largest distance, at points along its curve, from the
// curve to the surface of each face it bounds, and from its vertices to its
// curve's ends. A vertex's gap is the largest distance from its point to the
// ends of its edges' curves and to the surfaces of its faces, and at least
// the tolerance of each tolerant edge at it, since the vertex must hold
// every edge that meets it. Geometry an entity does not have adds nothing;
// a surface that cannot be projected onto adds nothing either.

#include "platform/kernel/topology.hpp"

double compute_edge_tolerance(const EDGE* edge);
double compute_vertex_tolerance(const VERTEX* vertex);
// Sets the tolerance of every tolerant edge, then every tolerant vertex,
// under the entity that is marked for update, from what it must cover.
void update_tolerances(ENTITY* e);
