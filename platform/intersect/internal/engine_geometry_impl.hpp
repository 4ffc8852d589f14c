#pragma once
// Engine images of this system's geometry values. The images are used for
// their point sets only: results come back as model-space points and are
// re-projected onto the values, so an image need not share the value's
// parametrisation.

#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>

class curve;
class surface;

namespace intersect_internal {

// Raises UNSUPPORTED_GEOMETRY for a kind the engine has no image of and
// NO_SPLINE_DATA (geometry layer) for a spline kind without data.
Handle(Geom_Surface) engine_surface_of(const surface& s);
// The curve's engine image over its natural range (unbounded for a
// straight).
Handle(Geom_Curve) engine_curve_of(const curve& c);

}  // namespace intersect_internal
