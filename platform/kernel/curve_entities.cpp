/*
 * Each constructor allocates a curve value of its own kind and passes it to the CURVE base, and
 * make_curve chooses among the copying constructors.
 */
#include "platform/kernel/curve_entities.hpp"

// The 2 is the level at which is_STRAIGHT, is_ELLIPSE and is_INTCURVE test the type.
ENTITY_DEFINE(STRAIGHT, CURVE, STRAIGHT_TYPE, 2, "straight")
ENTITY_DEFINE(ELLIPSE, CURVE, ELLIPSE_TYPE, 2, "ellipse")
ENTITY_DEFINE(INTCURVE, CURVE, INTCURVE_TYPE, 2, "intcurve")

STRAIGHT::STRAIGHT() : CURVE(new straight) {}
STRAIGHT::STRAIGHT(const straight& value) : CURVE(value.make_copy()) {}
STRAIGHT::STRAIGHT(const QOR::position& point, const QOR::unit_vector& direction)
    : CURVE(new straight(point, direction)) {}

ELLIPSE::ELLIPSE() : CURVE(new ellipse) {}
ELLIPSE::ELLIPSE(const ellipse& value) : CURVE(value.make_copy()) {}
ELLIPSE::ELLIPSE(const QOR::position& centre, const QOR::unit_vector& normal,
                 const QOR::vector& major_axis, double radius_ratio)
    : CURVE(new ellipse(centre, normal, major_axis, radius_ratio)) {}

INTCURVE::INTCURVE() : CURVE(new intcurve) {}
INTCURVE::INTCURVE(const intcurve& value) : CURVE(value.make_copy()) {}

CURVE* make_curve(const curve& value) {
    // The casts rely on the type code naming the value's actual class. The new entity holds the
    // result of make_copy, not the caller's object.
    switch (value.type()) {
        case curve_type::straight:
            return new STRAIGHT(static_cast<const straight&>(value));
        case curve_type::ellipse:
            return new ELLIPSE(static_cast<const ellipse&>(value));
        case curve_type::intcurve:
            return new INTCURVE(static_cast<const intcurve&>(value));
        default:
            return nullptr;
    }
}
