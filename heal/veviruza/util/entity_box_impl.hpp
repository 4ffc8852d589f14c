#pragma once
// Boxes of topological entities for the component, from the kernel's
// entity box functions. Everything that needs an entity's box goes through
// heal_entity_box. Where the kernel answers its empty default box (nothing
// to box, or the geometry failed), these raise the kernel's no-geometry
// error instead, so that the trapped callers give their own answer.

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
