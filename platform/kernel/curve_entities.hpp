#pragma once
// The CURVE kinds: STRAIGHT, ELLIPSE (circles included) and INTCURVE, each
// holding a curve value of its kind, and make_curve, which picks the kind by
// the value's curve type code.

#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/kernel/geometry_entities.hpp"

class STRAIGHT : public CURVE {
    ENTITY_FUNCTIONS(STRAIGHT)
    ENTITY_PERSISTENCE_FUNCTIONS(STRAIGHT)
  public:
    // The x axis through the origin.
    STRAIGHT();
    explicit STRAIGHT(const straight& value);
    STRAIGHT(const QOR::position& point, const QOR::unit_vector& direction);

    const straight& equation() const { return static_cast<const straight&>(CURVE::equation()); }
    straight& equation_for_update() { return static_cast<straight&>(CURVE::equation_for_update()); }
    const QOR::position& root_point() const { return equation().root_point(); }
    const QOR::unit_vector& direction() const { return equation().direction(); }
};

class ELLIPSE : public CURVE {
    ENTITY_FUNCTIONS(ELLIPSE)
    ENTITY_PERSISTENCE_FUNCTIONS(ELLIPSE)
  public:
    // The unit circle about the z axis.
    ELLIPSE();
    explicit ELLIPSE(const ellipse& value);
    ELLIPSE(const QOR::position& centre, const QOR::unit_vector& normal,
            const QOR::vector& major_axis, double radius_ratio = 1.0);

    const ellipse& equation() const { return static_cast<const ellipse&>(CURVE::equation()); }
    ellipse& equation_for_update() { return static_cast<ellipse&>(CURVE::equation_for_update()); }
    const QOR::position& centre() const { return equation().centre(); }
    const QOR::unit_vector& normal() const { return equation().normal(); }
    const QOR::vector& major_axis() const { return equation().major_axis(); }
    double radius_ratio() const { return equation().radius_ratio(); }
};

class INTCURVE : public CURVE {
    ENTITY_FUNCTIONS(INTCURVE)
    ENTITY_PERSISTENCE_FUNCTIONS(INTCURVE)
  public:
    // An intcurve without spline data.
    INTCURVE();
    explicit INTCURVE(const intcurve& value);

    const intcurve& equation() const { return static_cast<const intcurve&>(CURVE::equation()); }
    intcurve& equation_for_update() { return static_cast<intcurve&>(CURVE::equation_for_update()); }
};

inline bool is_STRAIGHT(const ENTITY* e) {
    return is_entity_type(e, 2, STRAIGHT_TYPE);
}
inline bool is_ELLIPSE(const ENTITY* e) {
    return is_entity_type(e, 2, ELLIPSE_TYPE);
}
inline bool is_INTCURVE(const ENTITY* e) {
    return is_entity_type(e, 2, INTCURVE_TYPE);
}

// The restore heads of the curve kinds, for classes deriving from them.
struct restore_subclasses;
extern restore_subclasses STRAIGHT_subclasses, ELLIPSE_subclasses, INTCURVE_subclasses;

// A new CURVE holding a copy of the value, by its curve type code: 1
// STRAIGHT, 2 ELLIPSE, 3 INTCURVE; null for any other code.
CURVE* make_curve(const curve& value);
