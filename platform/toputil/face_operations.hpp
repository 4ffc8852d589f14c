#pragma once
// Loops at vertices, face surfaces, edge trimming and the pcurve rule.

#include "platform/base/errors.hpp"
#include "platform/kernel/topology.hpp"

class split_track_list;

// Splits loops that touch themselves at a vertex, among the tracked
// entities (all when no tracker). Minimal version: telling a loop that
// touches itself from one that merely passes a seam needs the faces'
// surfaces; it succeeds with the count untouched.
outcome heal_loops_at_vertices(ENTITY* entity, double tol, double tol2, int& count, int flag,
                               split_track_list* tracker, int flag2 = 1, double pcurve_tol = -1.0);

// Extends face surfaces beyond their faces. Minimal version: faces carry no
// bounded surfaces yet, so there is nothing to extend; success.
outcome extend_face_surfaces(ENTITY* entity, bool newer_form);

// Limits the edge's curve to the edge. Minimal version: no-op until curve
// entities carry limits.
void trim_edge(EDGE* edge, int flag1, int flag2);

// Whether the coedge needs a pcurve: it lies in a loop and either its face's
// surface is a spline or its edge's curve an intcurve, or it is a tolerant
// coedge.
bool coedge_needs_pcurve(COEDGE* coedge);
