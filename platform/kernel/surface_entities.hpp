#pragma once
// The SURFACE kinds: PLANE, CONE (cylinders included), SPHERE, TORUS and
// SPLINE, each holding a surface value of its kind, and make_surface, which
// picks the kind from any surface value.
//
// Every setter backs the entity up first, so that the enclosing operation's
// roll-back undoes it.

#include "platform/geom/cone.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/spline.hpp"
#include "platform/geom/torus.hpp"
#include "platform/kernel/geometry_entities.hpp"

class PLANE : public SURFACE {
    ENTITY_FUNCTIONS(PLANE)
    ENTITY_PERSISTENCE_FUNCTIONS(PLANE)
  public:
    // The xy plane.
    PLANE();
    explicit PLANE(const plane& value);
    PLANE(const QOR::position& root, const QOR::unit_vector& normal);

    const plane& equation() const { return static_cast<const plane&>(SURFACE::equation()); }
    plane& equation_for_update() { return static_cast<plane&>(SURFACE::equation_for_update()); }
    const QOR::position& root_point() const { return equation().root_point(); }
    const QOR::unit_vector& normal() const { return equation().normal(); }
};

class CONE : public SURFACE {
    ENTITY_FUNCTIONS(CONE)
    ENTITY_PERSISTENCE_FUNCTIONS(CONE)
  public:
    // The unit cylinder about the z axis.
    CONE();
    explicit CONE(const cone& value);
    // Radius ratio 1 gives a circular cone; a cylinder has sine 0 and cosine
    // +1 (normal outwards) or -1 (normal inwards).
    CONE(const QOR::position& centre, const QOR::unit_vector& axis, const QOR::vector& major_axis,
         double radius_ratio, double sine_angle, double cosine_angle);

    const cone& equation() const { return static_cast<const cone&>(SURFACE::equation()); }
    cone& equation_for_update() { return static_cast<cone&>(SURFACE::equation_for_update()); }
    const QOR::position& root_point() const { return equation().root_point(); }
    const QOR::unit_vector& direction() const { return equation().direction(); }
    const QOR::vector& major_axis() const { return equation().major_axis(); }
    double radius_ratio() const { return equation().radius_ratio(); }
    double sine_angle() const { return equation().sine_angle(); }
    double cosine_angle() const { return equation().cosine_angle(); }

    // The base ellipse's major axis (its length is the base radius); raises
    // when it is not perpendicular to the axis or zero.
    void set_major_axis(const QOR::vector& major_axis);
    void set_sine_angle(double sine_angle);
    void set_cosine_angle(double cosine_angle);
};

class SPHERE : public SURFACE {
    ENTITY_FUNCTIONS(SPHERE)
    ENTITY_PERSISTENCE_FUNCTIONS(SPHERE)
  public:
    // The unit sphere at the origin.
    SPHERE();
    explicit SPHERE(const sphere& value);
    SPHERE(const QOR::position& centre, double radius);

    const sphere& equation() const { return static_cast<const sphere&>(SURFACE::equation()); }
    sphere& equation_for_update() { return static_cast<sphere&>(SURFACE::equation_for_update()); }
    const QOR::position& centre() const { return equation().centre(); }
    double radius() const { return equation().radius(); }
    // The signed radius; raises for 0.
    void set_radius(double radius);
};

class TORUS : public SURFACE {
    ENTITY_FUNCTIONS(TORUS)
    ENTITY_PERSISTENCE_FUNCTIONS(TORUS)
  public:
    // R = 2, r = 1 about the z axis.
    TORUS();
    explicit TORUS(const torus& value);
    TORUS(const QOR::position& centre, const QOR::unit_vector& axis, double major_radius,
          double minor_radius);

    const torus& equation() const { return static_cast<const torus&>(SURFACE::equation()); }
    torus& equation_for_update() { return static_cast<torus&>(SURFACE::equation_for_update()); }
    const QOR::position& centre() const { return equation().centre(); }
    const QOR::unit_vector& normal() const { return equation().normal(); }
    double major_radius() const { return equation().major_radius(); }
    double minor_radius() const { return equation().minor_radius(); }
    void set_major_radius(double major_radius);
    // Raises for 0, which leaves no tube.
    void set_minor_radius(double minor_radius);
};

class SPLINE : public SURFACE {
    ENTITY_FUNCTIONS(SPLINE)
    ENTITY_PERSISTENCE_FUNCTIONS(SPLINE)
  public:
    // A spline without spline data.
    SPLINE();
    explicit SPLINE(const spline& value);

    const spline& equation() const { return static_cast<const spline&>(SURFACE::equation()); }
    spline& equation_for_update() { return static_cast<spline&>(SURFACE::equation_for_update()); }
};

inline bool is_PLANE(const ENTITY* e) {
    return is_entity_type(e, 2, PLANE_TYPE);
}
inline bool is_CONE(const ENTITY* e) {
    return is_entity_type(e, 2, CONE_TYPE);
}
inline bool is_SPHERE(const ENTITY* e) {
    return is_entity_type(e, 2, SPHERE_TYPE);
}
inline bool is_TORUS(const ENTITY* e) {
    return is_entity_type(e, 2, TORUS_TYPE);
}
inline bool is_SPLINE(const ENTITY* e) {
    return is_entity_type(e, 2, SPLINE_TYPE);
}

// The restore heads of the surface kinds, for classes deriving from them.
struct restore_subclasses;
extern restore_subclasses PLANE_subclasses, CONE_subclasses, SPHERE_subclasses, TORUS_subclasses,
    SPLINE_subclasses;

// A new SURFACE of the kind of the value (by its type code), holding a copy
// of it; null for a code no kind has.
SURFACE* make_surface(const surface& value);
