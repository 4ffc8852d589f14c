#pragma once
// The geometry entity bases: SURFACE, CURVE, PCURVE and APOINT.
//
// They are use-counted: the faces, edges, coedges and vertices that refer to
// one share it, each holding one use (add), and the last remove(1) loses it.
// They are level-1 classes; the concrete kinds (PLANE, CONE, STRAIGHT, ...)
// derive from them at level 2 and add their geometry values. An APOINT holds
// its position.

#include "platform/base/interval.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/kernel/entity.hpp"

class SURFACE : public ENTITY {
    ENTITY_FUNCTIONS(SURFACE)
    ENTITY_PERSISTENCE_FUNCTIONS(SURFACE)
  public:
    SURFACE() = default;
    int is_use_counted() const override { return 1; }
    void dump_fields(model_dump_writer& out) const override;
};

class CURVE : public ENTITY {
    ENTITY_FUNCTIONS(CURVE)
    ENTITY_PERSISTENCE_FUNCTIONS(CURVE)
  public:
    CURVE() = default;
    int is_use_counted() const override { return 1; }
    // The curve parameter of a point on it; false when the curve cannot say
    // (the base class has no geometry).
    virtual bool param_of(const QOR::position& p, double& t) const;
    virtual bool periodic() const { return false; }
    void dump_fields(model_dump_writer& out) const override;
};

class PCURVE : public ENTITY {
    ENTITY_FUNCTIONS(PCURVE)
    ENTITY_PERSISTENCE_FUNCTIONS(PCURVE)
  public:
    PCURVE() = default;
    int is_use_counted() const override { return 1; }
    void dump_fields(model_dump_writer& out) const override;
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
