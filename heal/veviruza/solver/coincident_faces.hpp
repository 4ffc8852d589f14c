#pragma once
// Faces of a body that lie on one analytic surface, within the solver's
// limits, are made to share one SURFACE, so that every later snap of that
// surface moves them together.
//
// While the pass runs, faces made to share are kept in cellular-topology
// groups (a face in at most one): a pair already in one group is not tested
// again, and a face that joins a group brings the whole group onto the new
// surface. The groups exist only for the pass; the faces keep the shared
// SURFACE after it.

class BODY;
class ENTITY;

// Puts a and b into one group: a new group of a then b when neither is
// grouped; the ungrouped one appended to the other's group; with two
// different groups, b's members moved to the end of a's group in their old
// order (each with one group attribute again) and b's emptied group lost.
// Nothing changes when they already share a group.
void zm_group_coincident_faces(ENTITY* a, ENTITY* b);

// Gives `face` and every member of its group the SURFACE of `target`, each
// through the coincidence snap of a solver context made for its own body
// (a member that no longer coincides keeps its surface).
void zm_snap_group_to_face(ENTITY* face, ENTITY* target);

// 1 when both carry a group attribute and b is a member of a's group, else
// 0.
int zm_in_same_group(ENTITY* a, ENTITY* b);

// The coincident-face pass: for every vertex of the body, in list order,
// every pair of distinct faces around it that is not in one group yet is
// given one SURFACE when the coincidence test of a solver context, limited
// to the smaller of the two faces' move tolerances, allows it; the first
// face's group follows, and the two faces join one group. At the end every
// face of the body leaves its group (and loses its coincident face-snap
// mark), the groups the pass made are lost, and the number of pairs made to
// share is added to the aggregate's coincident-face count. A face without
// geometry-building attribute is allowed only the exact resolution.
// Nothing for a null body.
void zm_coincident_face_solver(BODY* body);
