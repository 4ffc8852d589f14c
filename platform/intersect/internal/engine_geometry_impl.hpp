#pragma once
// Engine images of this system's geometry values, the one converter from
// our curves and surfaces to the geometry engine's.
//
// An image keeps our parametrisation wherever the engine has the same form:
// planes, circular cones and cylinders, spheres, tori, splines, ellipses,
// straights and intcurves (a reversed intcurve is mirrored, t -> -t), so
// that our pcurves and parameter ranges hold on it as they stand. Our
// frames are right-handed like the engine's, and a negative radius (a
// reversed sphere or torus) only turns the normal, which the engine keeps
// apart as the face orientation. Three kinds keep only the point set: an
// elliptic cylinder (an extrusion of its base), a cone whose u runs at
// another speed and a straight whose t does. Callers that work with point
// sets (intersections, containment, areas) take any image; callers that
// carry our pcurves over ask engine_image_keeps_parameters first.

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>

#include <algorithm>

#include "platform/geom/spline_types.hpp"

class curve;
class surface;

namespace intersect_internal {

// Raises UNSUPPORTED_GEOMETRY for a kind the engine has no image of (an
// elliptic cone, a torus with a negative major radius) and NO_SPLINE_DATA
// (geometry layer) for a spline kind without data.
Handle(Geom_Surface) engine_surface_of(const surface& s);
// The curve's engine image over its natural range (unbounded for a
// straight).
Handle(Geom_Curve) engine_curve_of(const curve& c);

// Whether the image shares our parametrisation, not only our point set.
bool engine_image_keeps_parameters(const surface& s);
bool engine_image_keeps_parameters(const curve& c);

// A 2-D spline as the engine's, in the same parameter.
Handle(Geom2d_Curve) engine_bs2_of(const bs2_curve_def* bs);

// A spline array form run in -t: control points, weights and knots reversed,
// knots negated.
template <class Array>
Array mirrored(Array a) {
    std::reverse(a.ctrlpts.begin(), a.ctrlpts.end());
    std::reverse(a.weights.begin(), a.weights.end());
    std::reverse(a.knots.begin(), a.knots.end());
    for (double& k : a.knots) {
        k = -k;
    }
    return a;
}

}  // namespace intersect_internal
