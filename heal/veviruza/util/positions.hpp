#pragma once
// Comparing points the way the component's queries do.

#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/base/vector_types.hpp"

// Every coordinate within tol and the distance within tol too.
inline bool zm_points_within(const QOR::position& a, const QOR::position& b, double tol) {
    return std::fabs(a.x() - b.x()) <= tol && std::fabs(a.y() - b.y()) <= tol &&
           std::fabs(a.z() - b.z()) <= tol && (a - b).len_sq() <= tol * tol;
}

// The same within resabs.
inline bool zm_same_point(const QOR::position& a, const QOR::position& b) {
    return zm_points_within(a, b, QOR::get_resabs());
}
