#pragma once
// Loops at vertices, face surfaces, edge trimming and the pcurve rule.

#include "platform/base/errors.hpp"
#include "platform/kernel/topology.hpp"

class split_track_list;

// Splits the loops that touch themselves at a vertex (pass it twice), in
// the faces of the tracked entities (the faces at a tracked vertex; all
// faces of the entity when no tracker is given), so that faces meet at the
// vertex properly. Where both halves are outer loops of a face that has no
// other loop (two faces touching at a corner), the second half becomes a
// face of its own on the same surface, added to the tracker; where both are
// inner loops (two holes sharing a vertex), both stay in the face. Any
// other split is undone and the loop left: a half running round a closed
// direction of the surface, or an outer half with an inner one, which
// cannot be told from a loop that crosses itself without a containment
// test. A loop that passes a vertex twice by design is left alone: one that
// uses an edge twice (a seam, a slit) or holds a closed edge (a circle, a
// degenerate edge at a pole or apex). `count` grows by the number of splits. The tolerances
// and ints are accepted as callers pass them. Runs in its own API frame.
outcome heal_loops_at_vertices(ENTITY* entity, double tol, double tol2, int& count, int flag,
                               split_track_list* tracker, int flag2 = 1, double pcurve_tol = -1.0);

// Extends face surfaces beyond their faces. Not built yet: it answers "not
// performed" (not_performed.hpp).
outcome extend_face_surfaces(ENTITY* entity, bool newer_form);

// Limits the edge's curve to the edge's parameter range (within the curve's
// own range when that is bounded), storing the edge's range so that it stays
// as it was. A curve that other edges use too is copied for this edge
// first, so that theirs keep their extent. Answers true when the curve is
// limited to the edge (already or now), false with nothing changed for an
// edge without a curve value or range. The two ints are accepted as callers
// pass them ((0, 1) and (0, 0)).
bool trim_edge(EDGE* edge, int flag1, int flag2);

// Whether the coedge needs a pcurve: it lies in a loop and either its face's
// surface is a spline or its edge's curve an intcurve, or it is a tolerant
// coedge.
bool coedge_needs_pcurve(COEDGE* coedge);
