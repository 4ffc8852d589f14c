#pragma once
// Closed-form intersections of analytic surface pairs whose answer is made
// of lines and circles or ellipses.

#include <optional>

#include "platform/base/containers.hpp"

class curve;
class surface;

namespace intersect_internal {

// The unclipped result curves (new, owned by the caller) when the pair has
// a closed form here; nothing when the pair must go to the engine. Point
// contacts give no curve; lines along which the surfaces only touch are
// kept when `keep_touching` is set.
std::optional<qstd::qor_vector<curve*>> analytic_surf_surf(const surface& s1, const surface& s2,
                                                           double tol, bool keep_touching);

// Two circles of radii r1 and r2 whose centres lie d apart: the distance a
// of their common chord from the first centre and the half chord h; false
// when they do not meet (a touch within tol gives h = 0). Concentric
// circles do not meet.
bool chord_of_circles(double r1, double r2, double d, double tol, double& a, double& h);

}  // namespace intersect_internal
