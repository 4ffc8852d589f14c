#pragma once
// Boxes of topological entities, computed here from the entities' own
// geometry values until the kernel has entity box functions of its own.
// Everything that needs an entity's box goes through heal_entity_box, so
// that switching to the kernel's functions changes this file pair only.
//
// Vertices give the box of their point; edges the bound of their curve over
// the edge's range united with their vertices' points; faces the union of
// their edges' boxes, or the bound of their surface when they have no
// edges; loops, shells, lumps and bodies the union of their faces (and a
// body's wire edges). A face whose surface bulges beyond its edges is
// boxed by its edges only. An entity with nothing to box raises the
// kernel's no-geometry error, as a kernel box function would.

#include "platform/base/box.hpp"
#include "platform/base/transf.hpp"

class ENTITY;
class EDGE;

namespace heal_internal {

// Body, lump, shell, face, loop, coedge (its edge) or edge; the box moved
// by the transform when one is given. Raises for any other entity.
QOR::box heal_entity_box(ENTITY* entity, const QOR::transf* transform = nullptr);
QOR::box heal_edge_box(EDGE* edge);

}  // namespace heal_internal
