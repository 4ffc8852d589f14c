#pragma once
// Boxes of topological entities, from their geometry.
//
// A vertex's box is its point widened by its tolerance; an edge's holds its
// curve over the edge's range and its vertices, widened by its tolerance;
// a coedge's is its edge's; a loop's, a shell's, a lump's and a body's are
// the unions of their parts'. A face's holds its edges and, unless it is
// planar, its surface over the uv box of its loops (a face without loops:
// its whole surface when that is bounded), since a curved face can bulge
// beyond its boundary.
//
// A box set on an entity (set_bound) is answered as it is; a computed box is
// not stored, so a query never changes the model. A box that cannot be
// computed (no geometry, a failure of the geometry) is the default box,
// which stays empty when widened and never makes a box-search candidate.
// With a transform, the box is that of the transformed box.

#include "platform/base/box.hpp"
#include "platform/base/transf.hpp"
#include "platform/kernel/topology.hpp"

QOR::box get_vertex_box(const VERTEX* vertex, const QOR::transf* t = nullptr);
QOR::box get_edge_box(const EDGE* edge, const QOR::transf* t = nullptr);
QOR::box get_coedge_box(const COEDGE* coedge, const QOR::transf* t = nullptr);
QOR::box get_loop_box(const LOOP* loop, const QOR::transf* t = nullptr);
QOR::box get_face_box(const FACE* face, const QOR::transf* t = nullptr);
QOR::box get_shell_box(const SHELL* shell, const QOR::transf* t = nullptr);
QOR::box get_lump_box(const LUMP* lump, const QOR::transf* t = nullptr);
QOR::box get_wire_box(const WIRE* wire, const QOR::transf* t = nullptr);
QOR::box get_body_box(const BODY* body, const QOR::transf* t = nullptr);
// The box of any of the above, by its kind; the default box for others.
QOR::box get_entity_box(const ENTITY* entity, const QOR::transf* t = nullptr);
