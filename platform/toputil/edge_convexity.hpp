#pragma once
// Edge convexity codes.
//
// Minimal version: recomputing an edge's convexity needs its faces' normals
// along it, which need the kernel's geometry entities; until they can be
// evaluated this succeeds and leaves the stored codes (EDGE_cvty) as they
// are, and `out` untouched.

#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"

outcome api_fix_edge_convexity(ENTITY* entity, double angle_tol, ENTITY_LIST* out,
                               ENTITY_LIST* edges, double tol, int flag1, int flag2, double tol2,
                               double pcurve_tol = -1.0);
