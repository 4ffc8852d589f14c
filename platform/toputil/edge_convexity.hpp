#pragma once
// Edge convexity codes (EDGE_cvty) recomputed from the faces along an edge.
//
// An edge between two faces is classified at the middle of its range from
// the two outward face normals n1, n2 and the tangent d of the first coedge
// (whose face lies on its left seen from outside): (n1 x n2) . d > 0 is
// convex (0), < 0 concave (4). Where the normals agree within the angle
// tolerance (the given one, 1e-6 radians when -1) the faces meet
// tangentially, and the second face's surface is probed a short step into
// that face: below the first face's tangent plane is tangent convex (2),
// above it tangent concave (10), on it tangent inflection (11).
//
// Edges without two coedges on faces with evaluable geometry keep their
// code. Edges whose code changed are added to `out` when it is given. The
// remaining arguments are accepted as callers pass them.

#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

// The code for an edge, or cvty_unknown when it cannot be classified.
EDGE_cvty compute_edge_convexity(EDGE* edge, double angle_tol = -1.0);

// Recomputes the codes of the listed edges (all edges of the entity when
// null).
outcome api_fix_edge_convexity(ENTITY* entity, double angle_tol, ENTITY_LIST* out,
                               ENTITY_LIST* edges, double tol, int flag1, int flag2, double tol2,
                               double pcurve_tol = -1.0);
