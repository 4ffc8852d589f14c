/*
 * Builds the surface entities around geometric values and changes those values through setters.
 * Constructors pass a freshly made value, or a copy of the caller's, up to SURFACE. Setters either
 * change the stored value in place or, for data a value takes just at construction, build a new
 * value, carry the old limit over with keep_limit and assign it through equation_for_update.
 * make_surface goes the other way and picks the entity class from a value's type code.
 */
#include "platform/kernel/surface_entities.hpp"

ENTITY_DEFINE(PLANE, SURFACE, PLANE_TYPE, 2, "plane")
ENTITY_DEFINE(CONE, SURFACE, CONE_TYPE, 2, "cone")
ENTITY_DEFINE(SPHERE, SURFACE, SPHERE_TYPE, 2, "sphere")
ENTITY_DEFINE(TORUS, SURFACE, TORUS_TYPE, 2, "torus")
ENTITY_DEFINE(SPLINE, SURFACE, SPLINE_TYPE, 2, "spline")

namespace {

// The value rebuilt with its old limit, for setters of data the value only
// takes through its constructor.
template <class Value>
void keep_limit(const Value& old_value, Value& rebuilt) {
    // A value straight from its constructor knows nothing of the old limit, so the range is copied
    // here; an unlimited value has none to copy.
    if (old_value.subsetted()) {
        rebuilt.limit(old_value.param_range());
    }
}

}  // namespace

// The value handed to SURFACE must be of the entity's own kind, because equation() casts it down
// with an unchecked static_cast.
PLANE::PLANE() : SURFACE(new plane) {}
PLANE::PLANE(const plane& value) : SURFACE(value.make_copy()) {}
PLANE::PLANE(const QOR::position& root, const QOR::unit_vector& normal)
    : SURFACE(new plane(root, normal)) {}

CONE::CONE() : SURFACE(new cone) {}
CONE::CONE(const cone& value) : SURFACE(value.make_copy()) {}
CONE::CONE(const QOR::position& centre, const QOR::unit_vector& axis, const QOR::vector& major_axis,
           double radius_ratio, double sine_angle, double cosine_angle)
    : SURFACE(new cone(centre, axis, major_axis, radius_ratio, sine_angle, cosine_angle)) {}

void CONE::set_major_axis(const QOR::vector& major_axis) {
    const cone& old_value = equation();
    // Handing over u_param_scale keeps the range that keep_limit copies in the same u units. If
    // this construction raises, the stored value has not been touched yet.
    cone rebuilt(old_value.root_point(), old_value.direction(), major_axis,
                 old_value.radius_ratio(), old_value.sine_angle(), old_value.cosine_angle(),
                 old_value.u_param_scale());
    keep_limit(old_value, rebuilt);
    equation_for_update() = rebuilt;
}

void CONE::set_sine_angle(double sine_angle) {
    equation_for_update().set_sine_angle(sine_angle);
}

void CONE::set_cosine_angle(double cosine_angle) {
    equation_for_update().set_cosine_angle(cosine_angle);
}

SPHERE::SPHERE() : SURFACE(new sphere) {}
SPHERE::SPHERE(const sphere& value) : SURFACE(value.make_copy()) {}
SPHERE::SPHERE(const QOR::position& centre, double radius) : SURFACE(new sphere(centre, radius)) {}

void SPHERE::set_radius(double radius) {
    const sphere& old_value = equation();
    // Both directions are handed over so that the copied limit is still measured from the same
    // origin and pole.
    sphere rebuilt(old_value.centre(), radius, old_value.uv_origin_dir(), old_value.pole_dir());
    keep_limit(old_value, rebuilt);
    equation_for_update() = rebuilt;
}

TORUS::TORUS() : SURFACE(new torus) {}
TORUS::TORUS(const torus& value) : SURFACE(value.make_copy()) {}
TORUS::TORUS(const QOR::position& centre, const QOR::unit_vector& axis, double major_radius,
             double minor_radius)
    : SURFACE(new torus(centre, axis, major_radius, minor_radius)) {}

void TORUS::set_major_radius(double major_radius) {
    equation_for_update().set_major_radius(major_radius);
}

void TORUS::set_minor_radius(double minor_radius) {
    const torus& old_value = equation();
    // Checked by building the value: a zero minor radius leaves no surface.
    torus rebuilt(old_value.centre(), old_value.normal(), old_value.major_radius(), minor_radius,
                  old_value.uv_origin_dir());
    keep_limit(old_value, rebuilt);
    equation_for_update() = rebuilt;
}

SPLINE::SPLINE() : SURFACE(new spline) {}
SPLINE::SPLINE(const spline& value) : SURFACE(value.make_copy()) {}

SURFACE* make_surface(const surface& value) {
    // The type code alone decides the cast. A value coded as a cone, for example, reaches CONE's
    // copying constructor, so the new entity does not share the caller's object. Callers must be
    // ready for null.
    switch (value.type()) {
        case surface_kind::plane:
            return new PLANE(static_cast<const plane&>(value));
        case surface_kind::cone:
            return new CONE(static_cast<const cone&>(value));
        case surface_kind::sphere:
            return new SPHERE(static_cast<const sphere&>(value));
        case surface_kind::torus:
            return new TORUS(static_cast<const torus&>(value));
        case surface_kind::spline:
            return new SPLINE(static_cast<const spline&>(value));
        default:
            return nullptr;
    }
}
