#pragma once
// The parameter-space polygon of a loop, shared by the loop type and the
// face box.

#include <vector>

#include "platform/base/vector_types.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/topology.hpp"

namespace kernel_internal {

// The uv of points along the loop's coedges (the start of each, and points
// inside those whose edge has a curve) on the surface, each moved by whole
// periods to lie nearest the one before, so that the polygon does not jump
// at a seam. Raises when a point cannot be projected.
std::vector<QOR::par_pos> loop_uv_polygon(const LOOP* loop, const surface& s);

}  // namespace kernel_internal
