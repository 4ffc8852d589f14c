#pragma once
// Conversion of the exchange engine's curves and surfaces into our geometry
// values, through our public constructors and spline array forms. (Our
// values go to the engine through the intersector's one converter.)
//
// Our analytic surfaces are parametrised like the engine's in a right-handed
// frame. When the engine's frame is left-handed, our surface is built on the
// right-handed frame with the same normal, and its v parameter runs the
// other way (v -> -v); a cone whose base circle vanishes at the frame's
// origin gets its base moved one unit along the generator (v -> v - 1). The
// uv_map carries that change to the pcurves.

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>

#include <memory>

#include "platform/geom/curve.hpp"
#include "platform/geom/spline_types.hpp"
#include "platform/geom/surface.hpp"

namespace exchange_internal {

// Our (u, v) of the engine's (u, v): u unchanged, v' = v_sign * v + v_shift.
struct uv_map {
    double v_sign = 1.0;
    double v_shift = 0.0;
    bool identity() const { return v_sign == 1.0 && v_shift == 0.0; }
    double ours(double v) const { return v_sign * v + v_shift; }
    double engines(double v) const { return (v - v_shift) * v_sign; }
};

template <class Value>
struct value_deleter {
    void operator()(Value* v) const { delete v; }
};
using surface_owner = std::unique_ptr<surface, value_deleter<surface>>;
using curve_owner = std::unique_ptr<curve, value_deleter<curve>>;

struct converted_surface {
    surface_owner value;
    uv_map map;
    // Made as a spline from a kind we do not have.
    bool approximated = false;
};

// Raises a geometry error of "geom/values" through our constructors, or
// CONSTRUCTION_FAILED when the engine cannot give a spline form. Kinds we do
// not have are made splines over `uv_bounds` (u0, u1, v0, v1) when given.
converted_surface surface_from_engine(const opencascade::handle<Geom_Surface>& s,
                                      const double* uv_bounds = nullptr);
// Whether the surface has a kind of ours (or is a B-spline), so that it
// needs no bounds to convert.
bool has_native_form(const opencascade::handle<Geom_Surface>& s);

// The curve over [first, last] of the engine's parameter.
curve_owner curve_from_engine(const Handle(Geom_Curve) & c, double first, double last);
// The pcurve over [first, last], mapped into our surface's parameters and
// onto the edge's range where that differs.
bs2_curve bs2_from_engine(const Handle(Geom2d_Curve) & c, double first, double last,
                          const uv_map& map, const QOR::interval& edge_range);

}  // namespace exchange_internal
