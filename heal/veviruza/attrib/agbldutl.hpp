#pragma once
// Marking a body for healing, the finders of the geometry-building
// attributes, and the geometry accessors.
//
// Every engine reads and sets the curve, surface, point, pcurve and sense
// of an edge, face, vertex or coedge through these accessors. A getter
// answers the entity's current geometry whether or not it carries a
// geometry-building attribute. A setter goes through the attribute when
// there is one, so that what the attribute and its neighbours cached about
// the old geometry is forgotten; otherwise it is the kernel's setter.

#include "platform/base/vector_types.hpp"

class APOINT;
class ATTRIB_ZM_AGGR_GEOMBUILD;
class ATTRIB_ZM_ENT;
class ATTRIB_ZM_ENT_GEOMBUILD_BASE;
class ATTRIB_ZM_ENT_GEOMBUILD_COEDGE;
class ATTRIB_ZM_ENT_GEOMBUILD_EDGE;
class ATTRIB_ZM_ENT_GEOMBUILD_FACE;
class ATTRIB_ZM_ENT_GEOMBUILD_VERTEX;
class BODY;
class COEDGE;
class CURVE;
class EDGE;
class ENTITY;
class FACE;
class PCURVE;
class SURFACE;
class VERTEX;

// -------- marking --------

// Removes what an earlier run left, then attaches a fresh stitch aggregate
// and a fresh geometry-building aggregate; 1, or 0 for no body.
int zm_attach_healing_attribs(BODY* body);
// Removes every healing attribute of the body and of its entities: the
// aggregates after their own clean-up, then every healing attribute on the
// body, its lumps, shells, faces, loops, coedges, edges and vertices and
// their geometry. Always 1.
int zm_detach_healing_attribs(BODY* body);

// -------- finders (exact leaf class) --------

ATTRIB_ZM_ENT_GEOMBUILD_COEDGE* find_coedge_geombuild_attrib(const COEDGE* coedge);
ATTRIB_ZM_ENT_GEOMBUILD_EDGE* find_edge_geombuild_attrib(const EDGE* edge);
ATTRIB_ZM_ENT_GEOMBUILD_FACE* find_face_geombuild_attrib(const FACE* face);
ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* find_vertex_geombuild_attrib(const VERTEX* vertex);
ATTRIB_ZM_AGGR_GEOMBUILD* find_aggr_geombuild(const BODY* body);
// The entity's geometry-building attribute of any class, or null.
ATTRIB_ZM_ENT_GEOMBUILD_BASE* zm_find_entity_geombuild_attrib(const ENTITY* entity);
// The attribute the geometry-building aggregate of the entity's body finds
// on it; null when that body has no such aggregate.
ATTRIB_ZM_ENT* zm_get_geombuild_attrib(ENTITY* entity);

// -------- geometry accessors --------

APOINT* zm_get_vertex_geometry(VERTEX* vertex);
// The position of the vertex's current point; the origin for a vertex
// without point and for no vertex.
QOR::position zm_get_vertex_position(VERTEX* vertex);
CURVE* zm_get_edge_geometry(EDGE* edge);
PCURVE* zm_get_coedge_geometry(COEDGE* coedge);
SURFACE* zm_get_face_geometry(FACE* face);
int zm_get_coedge_sense(COEDGE* coedge);
int zm_get_edge_sense(EDGE* edge);
int zm_get_face_sense(FACE* face);

void zm_set_coedge_geometry(COEDGE* coedge, PCURVE* pcurve);
void zm_set_edge_geometry(EDGE* edge, CURVE* curve);
void zm_set_face_geometry(FACE* face, SURFACE* surface);
void zm_set_vertex_geometry(VERTEX* vertex, APOINT* point);
void zm_set_coedge_sense(COEDGE* coedge, int sense);
void zm_set_edge_sense(EDGE* edge, int sense);
void zm_set_face_sense(FACE* face, int sense);
