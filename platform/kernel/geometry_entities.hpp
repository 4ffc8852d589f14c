#pragma once
// The geometry entity bases: SURFACE, CURVE, PCURVE and APOINT.
//
// They are use-counted: the faces, edges, coedges and vertices that refer to
// one share it, each holding one use (add), and the last remove(1) loses it.
// They are level-1 classes; the concrete kinds (PLANE, CONE, STRAIGHT, ...)
// derive from them at level 2 (surface_entities.hpp, curve_entities.hpp).
//
// A SURFACE, CURVE or PCURVE owns its geometry value. A base entity made
// with its default constructor has none: equation() then raises NO_GEOMETRY
// and the queries answer "cannot say". equation_for_update() backs the
// entity up before handing the value out for writing, so that a roll-back
// gives the old value back. An APOINT holds its position.

#include "platform/base/box.hpp"
#include "platform/base/interval.hpp"
#include "platform/base/transf.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/entity.hpp"
#include "platform/kernel/geometry_value_owner.hpp"

class SURFACE : public ENTITY {
    ENTITY_FUNCTIONS(SURFACE)
    ENTITY_PERSISTENCE_FUNCTIONS(SURFACE)
  public:
    SURFACE() = default;
    int is_use_counted() const override { return 1; }

    bool has_equation() const { return static_cast<bool>(value_); }
    const surface& equation() const;
    surface& equation_for_update();
    // Moves the surface in place, backed up.
    void transform(const QOR::transf& t);
    // A box holding the surface over `range` (its parameter range without
    // one), transformed when `t` is given; the default box when it has no
    // surface or the box cannot be computed.
    QOR::box make_box(const QOR::par_box* range = nullptr, const QOR::transf* t = nullptr) const;
    void dump_fields(model_dump_writer& out) const override;

  protected:
    // Takes `value` over.
    explicit SURFACE(surface* value) : value_(value) {}
    kernel_geometry::value_owner<surface>& value_slot() { return value_; }

  private:
    kernel_geometry::value_owner<surface> value_;
};

class CURVE : public ENTITY {
    ENTITY_FUNCTIONS(CURVE)
    ENTITY_PERSISTENCE_FUNCTIONS(CURVE)
  public:
    CURVE() = default;
    int is_use_counted() const override { return 1; }

    bool has_equation() const { return static_cast<bool>(value_); }
    const curve& equation() const;
    curve& equation_for_update();
    void transform(const QOR::transf& t);

    // The curve parameter of a point on it; false when the curve cannot say
    // (no curve, or the projection failed).
    bool param_of(const QOR::position& p, double& t) const;
    bool periodic() const { return value_ && value_.get()->periodic(); }
    double param_period() const { return value_ ? value_.get()->param_period() : 0.0; }
    // A box holding the curve over `range`, transformed when `t` is given;
    // the default box when it cannot be computed.
    QOR::box make_box(const QOR::interval* range = nullptr, const QOR::transf* t = nullptr) const;
    void dump_fields(model_dump_writer& out) const override;

  protected:
    explicit CURVE(curve* value) : value_(value) {}
    kernel_geometry::value_owner<curve>& value_slot() { return value_; }

  private:
    kernel_geometry::value_owner<curve> value_;
};

class PCURVE : public ENTITY {
    ENTITY_FUNCTIONS(PCURVE)
    ENTITY_PERSISTENCE_FUNCTIONS(PCURVE)
  public:
    PCURVE() = default;
    explicit PCURVE(const pcurve& value);
    // The support pcurve (index 1 or 2) of an intcurve; raises when it has
    // none.
    PCURVE(const intcurve& ic, int index, bool negate = false);
    int is_use_counted() const override { return 1; }

    bool has_equation() const { return static_cast<bool>(value_); }
    const pcurve& equation() const;
    pcurve& equation_for_update();
    void dump_fields(model_dump_writer& out) const override;

  private:
    kernel_geometry::value_owner<pcurve> value_;
};

class APOINT : public ENTITY {
    ENTITY_FUNCTIONS(APOINT)
    ENTITY_PERSISTENCE_FUNCTIONS(APOINT)
  public:
    APOINT() = default;
    explicit APOINT(const QOR::position& p) : coords_(p) {}
    APOINT(double x, double y, double z) : coords_(x, y, z) {}
    int is_use_counted() const override { return 1; }

    const QOR::position& coords() const { return coords_; }
    void set_coords(const QOR::position& p);
    void transform(const QOR::transf& t);
    void dump_fields(model_dump_writer& out) const override;

  private:
    QOR::position coords_;
};

inline bool is_SURFACE(const ENTITY* e) {
    return is_entity_type(e, 1, SURFACE_TYPE);
}
inline bool is_CURVE(const ENTITY* e) {
    return is_entity_type(e, 1, CURVE_TYPE);
}
inline bool is_PCURVE(const ENTITY* e) {
    return is_entity_type(e, 1, PCURVE_TYPE);
}
inline bool is_APOINT(const ENTITY* e) {
    return is_entity_type(e, 1, APOINT_TYPE);
}

// Replaces a held use-counted entity: takes the new use before giving up the
// old one, so that setting the same entity again is harmless.
template <class T>
void exchange_use(T*& held, T* replacement) {
    if (replacement != nullptr) {
        replacement->add();
    }
    T* old = held;
    held = replacement;
    if (old != nullptr) {
        old->remove(1);
    }
}
