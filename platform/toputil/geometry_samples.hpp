#pragma once
// Samples of edge and face geometry shared by the tolerance and convexity
// operations.

#include <vector>

#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

// A tolerance argument with -1 (any negative value) read as the library's
// default, resabs.
double resolve_tolerance(double tol);

// The distance within which a point counts as on the edge: its tolerance
// for a tolerant edge, resabs at least.
double edge_tolerance(const EDGE* edge);

// The live edges of the list when one is given, else all edges of the
// entity.
ENTITY_LIST edges_to_examine(ENTITY* entity, const ENTITY_LIST* edges);

// Whether the edge's curve and the faces of all its coedges carry geometry
// that can be evaluated (a curve and surfaces with equations).
bool edge_has_evaluable_geometry(const EDGE* edge);
// `count` + 1 edge parameters spread evenly over the edge's range, ends
// included; none for an empty range.
std::vector<double> edge_sample_params(const EDGE* edge, int count);
// The face of a coedge in a loop, or null.
FACE* coedge_face(const COEDGE* coedge);
// The distance from p to the edge: to the foot on its curve when that lies
// within the edge's range (moved by whole periods on a periodic curve), else
// to the nearer end; infinity when the curve cannot be projected onto. The
// edge must have a curve value.
double distance_to_edge(const EDGE* edge, const QOR::position& p);

// Whether the coedge carries geometry of its own (a pcurve, or a tolerant
// coedge's 3D curve) that an edit of its edge would have to refit.
bool coedge_has_own_geometry(const COEDGE* coedge);

// Whether an edit of the coedge's edge may drop the coedge's pcurve rather
// than refit it: an exact coedge in a loop of a face on a plane, whose edge
// is not on an intcurve (a plane's lines and circles need no pcurve;
// coedge_needs_pcurve agrees).
bool pcurve_can_be_dropped(const COEDGE* coedge);
