#pragma once
// The global foot search on an open B-spline surface, by branch and bound
// over its knot-span patches: each patch lies inside the box of its control
// points, so patches whose box is farther than the best foot found so far
// are never sampled.

#include <Geom_BSplineSurface.hxx>

#include "platform/geom/internal/foot_search.hpp"

namespace geom_internal {

// Not for surfaces periodic in either direction.
surface_foot patch_search(const Handle(Geom_BSplineSurface) & s, surface_evaluator eval,
                          const surface_domain& domain, const QOR::position& p);

}  // namespace geom_internal
