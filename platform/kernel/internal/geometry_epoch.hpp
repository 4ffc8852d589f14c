#pragma once
// A count of the changes that no topology pointer shows: geometry changed
// in place (a surface or curve equation updated, a point moved) and
// roll-backs. Remembered boxes computed before the count moved are not used.

#include <cstdint>

namespace kernel_internal {

std::uint64_t geometry_epoch();
void advance_geometry_epoch();

}  // namespace kernel_internal
