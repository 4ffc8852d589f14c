#pragma once
// Comparing points the way the component's queries do.

#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/base/vector_types.hpp"

// Every coordinate within resabs and the distance within resabs too.
inline bool zm_same_point(const QOR::position& a, const QOR::position& b) {
    const double r = QOR::get_resabs();
    return std::fabs(a.x() - b.x()) <= r && std::fabs(a.y() - b.y()) <= r &&
           std::fabs(a.z() - b.z()) <= r && (a - b).len_sq() <= r * r;
}
