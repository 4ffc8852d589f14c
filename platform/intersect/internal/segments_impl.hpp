#pragma once
// Closest points of line segments, for polyline searches.

#include "platform/base/vector_types.hpp"

namespace intersect_internal {

// The distance between segments [a0, a1] and [b0, b1]; s and t are the
// fractions along each of the closest points.
double segment_closest(const QOR::position& a0, const QOR::position& a1, const QOR::position& b0,
                       const QOR::position& b1, double& s, double& t);

}  // namespace intersect_internal
