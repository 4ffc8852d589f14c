/*
 * Builds the engine's surfaces, curves and pcurves from the kernel's for writing. The entry points
 * switch on the kernel's type, and splines go through their array form, whose full knots are
 * packed into distinct values and multiplicities. Each surface is framed so that its u and v are
 * the kernel's own, which is why pcurves go out without any mapping. A shape or parametrisation
 * that the engine's kinds cannot carry raises an error instead of being altered.
 */
#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <algorithm>
#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/exchange/internal/engine_geometry_impl.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/spline.hpp"
#include "platform/geom/torus.hpp"

namespace exchange_internal {

namespace {

gp_Pnt engines(const QOR::position& p) {
    return gp_Pnt(p.x(), p.y(), p.z());
}
// A gp_Dir is normalised when it is made, so the length is lost and callers pass radii separately.
// A vector of zero length makes the engine raise.
gp_Dir engines_dir(const QOR::vector& v) {
    return gp_Dir(v.x(), v.y(), v.z());
}

// Distinct knots and multiplicities of a full knot array; knots closer than
// the spline knot tolerance are one knot.
struct engine_knots {
    // Both arrays count from 1 and have the same length, as the engine's spline constructors
    // require.
    TColStd_Array1OfReal values;
    TColStd_Array1OfInteger mults;
};

engine_knots knots_of(const qstd::qor_vector<double>& full) {
    std::vector<double> values;
    std::vector<int> mults;
    for (double k : full) {
        // Each knot is compared with the first of its group, so a run of tiny steps cannot drift
        // into one knot without limit. The array must be in rising order: 0, 0, 0, 0, 1, 1, 1, 1
        // gives values 0, 1 with multiplicities 4, 4.
        if (!values.empty() && std::abs(k - values.back()) <= spline_knot_tolerance) {
            ++mults.back();
        } else {
            values.push_back(k);
            mults.push_back(1);
        }
    }
    const auto n = static_cast<Standard_Integer>(values.size());
    engine_knots out{TColStd_Array1OfReal(1, n), TColStd_Array1OfInteger(1, n)};
    for (Standard_Integer i = 1; i <= n; ++i) {
        out.values(i) = values[static_cast<size_t>(i - 1)];
        out.mults(i) = mults[static_cast<size_t>(i - 1)];
    }
    return out;
}

Handle(Geom_Curve) bspline_curve_to_engine(const bs3_curve_array& a) {
    const auto n = static_cast<Standard_Integer>(a.ctrlpts.size());
    TColgp_Array1OfPnt poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (Standard_Integer i = 1; i <= n; ++i) {
        poles(i) = engines(a.ctrlpts[static_cast<size_t>(i - 1)]);
        weights(i) = a.rational ? a.weights[static_cast<size_t>(i - 1)] : 1.0;
    }
    const engine_knots k = knots_of(a.knots);
    // The weights of 1 filled in above are not passed on for a polynomial curve, so the engine
    // does not have to examine them.
    if (a.rational) {
        return new Geom_BSplineCurve(poles, weights, k.values, k.mults, a.degree);
    }
    return new Geom_BSplineCurve(poles, k.values, k.mults, a.degree);
}

Handle(Geom_Surface) spline_to_engine(const spline& s) {
    const bs3_surf_def* bs = s.sur();
    if (bs == nullptr) {
        geom_raise(geom_error::NO_SPLINE_DATA, "surface_to_engine");
    }
    const bs3_surface_array a = bs3_surface_to_array(bs);
    TColgp_Array2OfPnt poles(1, a.num_u, 1, a.num_v);
    TColStd_Array2OfReal weights(1, a.num_u, 1, a.num_v);
    // Weights are present if either direction is rational, so this one test covers both.
    const bool rational = !a.weights.empty();
    for (Standard_Integer iu = 1; iu <= a.num_u; ++iu) {
        for (Standard_Integer iv = 1; iv <= a.num_v; ++iv) {
            // The arrays lie row by row with v fastest, counted from 0, while the engine counts
            // from 1. With num_v = 4, pole (2, 3) is at 1 * 4 + 2 = 6.
            const auto at = static_cast<size_t>((iu - 1) * a.num_v + (iv - 1));
            poles(iu, iv) = engines(a.ctrlpts[at]);
            weights(iu, iv) = rational ? a.weights[at] : 1.0;
        }
    }
    const engine_knots ku = knots_of(a.knots_u);
    const engine_knots kv = knots_of(a.knots_v);
    if (rational) {
        return new Geom_BSplineSurface(poles, weights, ku.values, kv.values, ku.mults, kv.mults,
                                       a.degree_u, a.degree_v);
    }
    return new Geom_BSplineSurface(poles, ku.values, kv.values, ku.mults, kv.mults, a.degree_u,
                                   a.degree_v);
}

// Our analytic frames: origin, the normal (axis) and the u origin, with
// Y = normal x X, which is the engine's right-handed frame.
gp_Ax3 frame(const QOR::position& origin, const QOR::vector& normal, const QOR::vector& x_dir) {
    return gp_Ax3(engines(origin), engines_dir(normal), engines_dir(x_dir));
}

Handle(Geom_Surface) cone_to_engine(const cone& c) {
    // The engine's cones have a circular section and a v that measures length along the side.
    // Anything else would need a changed surface or changed pcurves, so it is refused.
    if (!c.circular() || std::abs(c.u_param_scale() - 1.0) > 1e-12) {
        geom_raise(geom_error::INVALID_ARGUMENT, "surface_to_engine",
                   "elliptical or rescaled cones have no exchange form");
    }
    // (s', c') with c' >= 0 is what the parametrisation uses.
    const double sine = c.cosine_angle() < 0.0 ? -c.sine_angle() : c.sine_angle();
    const double cosine = std::abs(c.cosine_angle());
    const gp_Ax3 f = frame(c.root_point(), c.direction(), c.major_axis());
    const double radius = c.major_axis().len();
    // Cylinders must leave first, because the engine refuses a conical surface whose half angle is
    // zero.
    if (c.cylinder()) {
        return new Geom_CylindricalSurface(f, radius);
    }
    return new Geom_ConicalSurface(f, std::atan2(sine, cosine), radius);
}

}  // namespace

Handle(Geom_Surface) surface_to_engine(const surface& s) {
    switch (s.type()) {
        case surface_kind::plane: {
            const auto& p = static_cast<const plane&>(s);
            // V = +-(normal x U); the engine's Y must be V itself.
            const QOR::vector v_dir = p.v_direction();
            // The engine derives Y as normal x U, so the normal is built from U x V to get V back.
            // Where V is -(normal x U), the engine's plane has the opposite normal, but the
            // pcurves still fit.
            const QOR::vector normal = QOR::cross(p.u_direction(), v_dir);
            return new Geom_Plane(frame(p.root_point(), normal, p.u_direction()));
        }
        case surface_kind::cone:
            return cone_to_engine(static_cast<const cone&>(s));
        case surface_kind::sphere: {
            const auto& sp = static_cast<const sphere&>(s);
            // The engine takes no negative radius, so -5 goes out as 5, which covers the same
            // points; the sign itself is not passed on.
            return new Geom_SphericalSurface(frame(sp.centre(), sp.pole_dir(), sp.uv_origin_dir()),
                                             std::abs(sp.radius()));
        }
        case surface_kind::torus: {
            const auto& t = static_cast<const torus&>(s);
            // The minor radius may lose its sign, as a sphere's does, but a major radius of zero
            // or less describes a shape the engine's torus does not have.
            if (t.major_radius() <= 0.0) {
                geom_raise(geom_error::INVALID_ARGUMENT, "surface_to_engine",
                           "tori with a negative major radius have no exchange form");
            }
            return new Geom_ToroidalSurface(frame(t.centre(), t.normal(), t.uv_origin_dir()),
                                            t.major_radius(), std::abs(t.minor_radius()));
        }
        case surface_kind::spline:
            return spline_to_engine(static_cast<const spline&>(s));
        default:
            break;
    }
    geom_raise(geom_error::INVALID_ARGUMENT, "surface_to_engine", s.type_name());
}

Handle(Geom_Curve) curve_to_engine(const curve& c) {
    switch (c.type()) {
        case curve_type::straight: {
            const auto& l = static_cast<const straight&>(c);
            // The engine's lines have unit speed; ours may be scaled.
            const QOR::vector d = l.direction() * l.param_scale();
            // The engine's line would drop the scale, and the edge's parameters would then name
            // other points: at scale 2, parameter 3 lies 6 from the root, on the engine's line
            // only 3.
            if (std::abs(l.param_scale() - 1.0) > 1e-12) {
                geom_raise(geom_error::INVALID_ARGUMENT, "curve_to_engine",
                           "scaled straights have no exchange form");
            }
            return new Geom_Line(engines(l.root_point()), engines_dir(d));
        }
        case curve_type::ellipse: {
            const auto& e = static_cast<const ellipse&>(c);
            const gp_Ax2 f(engines(e.centre()), engines_dir(e.normal()),
                           engines_dir(e.major_axis()));
            // A circle goes out as the engine's own circle, not as an ellipse with equal radii, so
            // it is read back as one.
            if (e.is_circle()) {
                return new Geom_Circle(f, e.major_radius());
            }
            return new Geom_Ellipse(f, e.major_radius(), e.minor_radius());
        }
        case curve_type::intcurve: {
            const auto& ic = static_cast<const intcurve&>(c);
            if (ic.cur() == nullptr) {
                geom_raise(geom_error::NO_SPLINE_DATA, "curve_to_engine");
            }
            const bs3_curve_array a = bs3_curve_to_array(ic.cur());
            // A reversed intcurve runs against its stored spline, so the mirrored array is written
            // to make the engine's curve run the way the intcurve does.
            return bspline_curve_to_engine(ic.reversed() ? mirrored(a) : a);
        }
        default:
            break;
    }
    geom_raise(geom_error::INVALID_ARGUMENT, "curve_to_engine", c.type_name());
}

// Takes no uv_map, unlike bs2_from_engine: surface_to_engine has already given the engine's
// surface our u and v, so control points and knots go out unchanged.
Handle(Geom2d_Curve) bs2_to_engine(const bs2_curve_def* bs) {
    if (bs == nullptr) {
        geom_raise(geom_error::NO_SPLINE_DATA, "bs2_to_engine");
    }
    const bs2_curve_array a = bs2_curve_to_array(bs);
    const auto n = static_cast<Standard_Integer>(a.ctrlpts.size());
    TColgp_Array1OfPnt2d poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (Standard_Integer i = 1; i <= n; ++i) {
        const QOR::par_pos& uv = a.ctrlpts[static_cast<size_t>(i - 1)];
        poles(i) = gp_Pnt2d(uv.u(), uv.v());
        weights(i) = a.rational ? a.weights[static_cast<size_t>(i - 1)] : 1.0;
    }
    const engine_knots k = knots_of(a.knots);
    if (a.rational) {
        return new Geom2d_BSplineCurve(poles, weights, k.values, k.mults, a.degree);
    }
    return new Geom2d_BSplineCurve(poles, k.values, k.mults, a.degree);
}

}  // namespace exchange_internal
