/*
 * Builds Open CASCADE geometry with the same shape as a model surface or curve. The surface and
 * curve entries run a dispatcher on the type tag inside intersect_guarded, and the dispatcher
 * hands each kind to a builder for its analytic or spline counterpart. Kinds without a counterpart
 * raise UNSUPPORTED_GEOMETRY. The image may run at different parameters, so a caller that carries
 * parameters across must ask engine_image_keeps_parameters first.
 */
#include "platform/intersect/internal/engine_geometry_impl.hpp"

#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Dir.hxx>

#include <cmath>

#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/internal/spline_impl.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/spline.hpp"
#include "platform/geom/torus.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"

namespace intersect_internal {

namespace {

using geom_internal::to_gp;

// gp_Dir normalises what it is given and throws on a zero vector, so the length of v is lost here.
gp_Dir to_dir(const QOR::vector& v) {
    return {v.x(), v.y(), v.z()};
}

// Our analytic frames: origin, the normal (axis) and the u origin, with
// Y = normal x X, which is the engine's right-handed frame.
gp_Ax3 frame(const QOR::position& origin, const QOR::vector& z, const QOR::vector& x) {
    return {to_gp(origin), to_dir(z), to_dir(x)};
}

bool unit_speed(double scale) {
    return std::abs(scale - 1.0) <= 1e-12;
}

Handle(Geom_Curve) ellipse_image(const ellipse& e) {
    gp_Ax2 axes(to_gp(e.centre()), to_dir(e.normal()), to_dir(e.major_axis()));
    if (e.is_circle()) {
        return new Geom_Circle(axes, e.major_radius());
    }
    return new Geom_Ellipse(axes, e.major_radius(), e.minor_radius());
}

Handle(Geom_Surface) plane_image(const plane& p) {
    // Our v direction is +-(normal x u); the engine's Y must be v itself,
    // so the frame's Z is u x v, which may be against our normal.
    const QOR::vector v_dir = p.v_direction();
    // With normal z, u = x and v = -y, the cross product gives Z = -z, and the engine's Y = Z x X
    // is then -y, which is v; our own normal would give +y and flip v.
    return new Geom_Plane(
        frame(p.root_point(), QOR::cross(p.u_direction(), v_dir), p.u_direction()));
}

Handle(Geom_Surface) cone_image(const cone& c) {
    // v runs along the generator away from the base in the direction of the
    // axis, the radius growing with the generator's sine: the engine's cone
    // with the half-angle atan2(s', c'), s' and c' the signed sine and the
    // cosine made positive, is the same surface.
    const double s = c.cosine_angle() < 0.0 ? -c.sine_angle() : c.sine_angle();
    // A sine of 0.6 with a cosine of -0.8 gives s = -0.6 and co = 0.8, so the half-angle is about
    // -0.64 and the radius shrinks along the axis. Keeping co positive holds the angle within a
    // quarter turn, as Geom_ConicalSurface demands.
    const double co = std::abs(c.cosine_angle());
    const gp_Ax3 axes = frame(c.root_point(), c.direction(), c.major_axis());
    const double radius = c.base().major_radius();
    if (c.circular()) {
        // Tested before the cone because Geom_ConicalSurface refuses a half-angle of zero.
        if (c.cylinder()) {
            return new Geom_CylindricalSurface(axes, radius);
        }
        return new Geom_ConicalSurface(axes, std::atan2(s, co), radius);
    }
    if (c.cylinder()) {
        // The engine has no elliptic cylinder of its own, so the base ellipse is swept along the
        // axis. engine_image_keeps_parameters answers false for this image.
        return new Geom_SurfaceOfLinearExtrusion(ellipse_image(c.base()), to_dir(c.direction()));
    }
    intersect_raise(intersect_error::UNSUPPORTED_GEOMETRY, "engine_surface_of",
                    "an elliptic cone has no engine image");
}

Handle(Geom_Surface) torus_image(const torus& t) {
    if (t.major_radius() < 0.0) {
        intersect_raise(intersect_error::UNSUPPORTED_GEOMETRY, "engine_surface_of",
                        "a torus with a negative major radius has no engine image");
    }
    // Geom_ToroidalSurface refuses a negative minor radius; -2 and 2 describe the same tube, so
    // the sign is dropped.
    return new Geom_ToroidalSurface(frame(t.centre(), t.normal(), t.uv_origin_dir()),
                                    t.major_radius(), std::abs(t.minor_radius()));
}

Handle(Geom_Surface) surface_image(const surface& s) {
    switch (s.type()) {
        case surface_kind::plane:
            return plane_image(static_cast<const plane&>(s));
        case surface_kind::cone:
            return cone_image(static_cast<const cone&>(s));
        case surface_kind::sphere: {
            const auto& sp = static_cast<const sphere&>(s);
            return new Geom_SphericalSurface(frame(sp.centre(), sp.pole_dir(), sp.uv_origin_dir()),
                                             std::abs(sp.radius()));
        }
        case surface_kind::torus:
            return torus_image(static_cast<const torus&>(s));
        case surface_kind::spline: {
            const auto& sp = static_cast<const spline&>(s);
            return Handle(Geom_Surface)(
                geom_internal::engine_surface(sp.sur(), "engine_surface_of"));
        }
        default:
            intersect_raise(intersect_error::UNSUPPORTED_GEOMETRY, "engine_surface_of",
                            s.type_name());
    }
}

// A reversed intcurve runs its spline in -t: the mirrored spline.
Handle(Geom_Curve) intcurve_image(const intcurve& ic) {
    if (!ic.reversed()) {
        return Handle(Geom_Curve)(geom_internal::engine_curve(ic.cur(), "engine_curve_of"));
    }
    // The mirrored path reads the spline itself, so a missing one is caught before
    // bs3_curve_to_array; the forward path leaves that to engine_curve.
    if (ic.cur() == nullptr) {
        geom_raise(geom_error::NO_SPLINE_DATA, "engine_curve_of");
    }
    // A spline over [2, 5] becomes one over [-5, -2], and its point at -3 is the old point at 3.
    // The owner keeps this temporary until the engine curve has been built from it.
    const bs3_curve_owner forward_in_minus_t(
        bs3_curve_from_array(mirrored(bs3_curve_to_array(ic.cur()))));
    return Handle(Geom_Curve)(
        geom_internal::engine_curve(forward_in_minus_t.get(), "engine_curve_of"));
}

Handle(Geom_Curve) curve_image(const curve& c) {
    switch (c.type()) {
        case curve_type::straight: {
            const auto& l = static_cast<const straight&>(c);
            return new Geom_Line(to_gp(l.root_point()), to_dir(l.direction()));
        }
        case curve_type::ellipse:
            return ellipse_image(static_cast<const ellipse&>(c));
        case curve_type::intcurve:
            return intcurve_image(static_cast<const intcurve&>(c));
        default:
            intersect_raise(intersect_error::UNSUPPORTED_GEOMETRY, "engine_curve_of",
                            c.type_name());
    }
}

}  // namespace

Handle(Geom_Surface) engine_surface_of(const surface& s) {
    return intersect_guarded("engine_surface_of", [&] { return surface_image(s); });
}

Handle(Geom_Curve) engine_curve_of(const curve& c) {
    return intersect_guarded("engine_curve_of", [&] { return curve_image(c); });
}

// Only a cone can answer false, when it is elliptic or its u scale is not 1. True does not promise
// that an image exists: a torus with a negative major radius answers true, yet engine_surface_of
// raises for it.
bool engine_image_keeps_parameters(const surface& s) {
    if (s.type() == surface_kind::cone) {
        const auto& c = static_cast<const cone&>(s);
        return c.circular() && unit_speed(c.u_param_scale());
    }
    return true;
}

bool engine_image_keeps_parameters(const curve& c) {
    if (c.type() == curve_type::straight) {
        return unit_speed(static_cast<const straight&>(c).param_scale());
    }
    return true;
}

// Runs without intersect_guarded, unlike the two entries above, so what engine_curve raises
// reaches the caller unchanged.
Handle(Geom2d_Curve) engine_bs2_of(const bs2_curve_def* bs) {
    return Handle(Geom2d_Curve)(geom_internal::engine_curve(bs, "engine_bs2_of"));
}

}  // namespace intersect_internal
