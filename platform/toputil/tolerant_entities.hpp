#pragma once
// Tolerant edges and vertices.
//
// An edge's gap is the largest deviation of its curve from the surfaces of
// the faces of its coedges and from their pcurves (at equal parameters), as
// the entity checker measures it: a coedge keeps the pcurve of its own
// face's boundary, which a stitch leaves up to the gap from the curve of
// the edge it joined, further than that curve may lie from the face's
// surface. A vertex's gap is the largest distance between it and the ends of its
// edges' curves, and at least the tolerance of each tolerant edge there. A
// gap above resabs and within tol makes the edge a TEDGE (the vertex a
// TVERTEX) with the gap as its tolerance, through the kernel's
// replacements, or raises the tolerance of one that is tolerant already.
// Edges or faces without evaluable geometry are left alone.
//
// It never calls make_tolerant_edges_and_vertices_v211_callback:
// the component's function behind that slot forwards here.

#include "platform/base/errors.hpp"
#include "platform/base/optional.hpp"
#include "platform/kernel/entity_list.hpp"

class split_track_list;

// `edges` null means all edges of the entity; tol -1 means resabs. The
// counts grow by the edges and vertices made tolerant; `failures`, when
// given, grows by the number of edges whose gap is above tol, and the
// tracker receives those edges. The entity itself is never replaced, so
// `replacement` is left as it is; the two int switches are accepted as
// callers pass them.
outcome api_make_tolerant_edges_and_vertices(
    ENTITY* entity, int& edges_made, int& vertices_made, double tol, int flag,
    ENTITY_LIST* edges = nullptr, QOR::optional<int> failures = QOR::optional<int>(),
    split_track_list* tracker = nullptr, int flag2 = 1,
    QOR::optional<ENTITY*> replacement = QOR::optional<ENTITY*>(), double pcurve_tol = -1.0);
