#pragma once
// Finding the body an entity belongs to.

class ENTITY;
class ATTRIB;

// The BODY that owns the entity, or null. Edges and vertices are tested by
// their level-1 type, so that tolerant edges and vertices find their body
// too; an edge without owner goes on from its first coedge, a vertex
// without owner from its edge.
ENTITY* zm_find_owner_body(ENTITY* entity);
// The leaf attribute of that type on the entity's body, or null.
ATTRIB* zm_find_body_aggr_attrib(ENTITY* entity, int type_id);
