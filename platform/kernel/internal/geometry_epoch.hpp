#pragma once
// A count of the changes that no topology pointer shows: geometry changed
// in place (a surface or curve equation updated, a point moved) and
// roll-backs. Remembered boxes computed before the count moved are not used.

#include <cstdint>

class ENTITY;

namespace kernel_internal {

std::uint64_t geometry_epoch();
void advance_geometry_epoch();
// A surface, curve, pcurve or point: the entities whose values a box is
// computed from without their addresses telling of a change.
bool is_geometry_entity(const ENTITY* e);

}  // namespace kernel_internal
