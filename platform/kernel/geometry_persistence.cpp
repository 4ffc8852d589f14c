// The fields of the geometry entities, as save, restore, copy and fix-up
// see them, and their restore registrations. The values are visited through
// internal/geometry_fields.hpp.

#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/internal/geometry_fields.hpp"
#include "platform/kernel/persistence.hpp"
#include "platform/kernel/surface_entities.hpp"

namespace {

// The attribute lets a switch end in this call without a break, so sys_error must not return here.
[[noreturn]] void refuse_data(const std::string& what) {
    sys_error(kernel_save_error_code(kernel_save_error::BAD_DATA), what);
}

// Null gives an empty owner; otherwise the owner holds a copy of its own, so the collected data
// does not depend on the source curve staying alive.
bs3_curve_owner copy_of(const bs3_curve_def* bs) {
    return bs3_curve_owner(bs != nullptr ? bs3_curve_copy(bs) : nullptr);
}
bs2_curve_owner copy_of(const bs2_curve_def* bs) {
    return bs2_curve_owner(bs != nullptr ? bs2_curve_copy(bs) : nullptr);
}
persistence::surface_slot copy_of(const surface* s) {
    return persistence::surface_slot(s != nullptr ? s->make_copy() : nullptr);
}

}  // namespace

// -------- value data --------

spl_sur* persistence::make_spline_definition(int kind, bs3_surface_owner& data, double fitol) {
    // The caller's owner keeps the data until a definition has been built. An unknown kind or a
    // constructor that raises therefore leaves the data with the caller.
    spl_sur* def = nullptr;
    switch (kind) {
        case spl_sur_kind::exact:
        // An extrusion is rebuilt as an exact surface from its spline data; fitol is not used for
        // either kind.
        case spl_sur_kind::extrusion:
            def = new exact_spl_sur(data.get());
            break;
        case spl_sur_kind::approx:
            def = new approx_spl_sur(data.get(), fitol);
            break;
        case spl_sur_kind::vertex_blend:
            def = new VBL_SURF(data.get(), fitol);
            break;
        default:
            refuse_data("unknown spline kind " + std::to_string(kind));
    }
    // The definition owns the data from here on; without the release both it and the caller's
    // owner would free it.
    data.release();
    return def;
}

persistence::intcurve_data persistence::intcurve_data::of(const intcurve& ic) {
    intcurve_data d;
    d.kind = ic.subtype();
    d.reversed = ic.reversed();
    d.fitol = ic.fitol();
    d.limit = limit_of(ic);
    // Kind 0 has no definition to copy, so only the sense, the fit tolerance and the limit are
    // recorded, and build() starts from a default intcurve.
    if (d.kind == 0) {
        return d;
    }
    d.cur = copy_of(ic.cur());
    d.surf1 = copy_of(ic.surf1());
    d.surf2 = copy_of(ic.surf2());
    d.pcur1 = copy_of(ic.pcur1());
    d.pcur2 = copy_of(ic.pcur2());
    if (d.kind == int_cur_kind::par) {
        // The kind was tested just above, which is what makes this downcast valid. The direction
        // and the constant parameter are what build() needs beside surf1 to compute the line
        // again.
        const auto* line = static_cast<const par_int_cur*>(ic.get_int_cur());
        d.line_dir = static_cast<int>(line->direction());
        d.line_value = line->constant_param();
    }
    return d;
}

// Turns the collected data back into a curve the caller owns. For the exact and intersection kinds
// it gives the bs curves away, so call it once per object: a second call would find cur empty.
intcurve* persistence::intcurve_data::build() {
    int_cur* def = nullptr;
    switch (kind) {
        case 0:
            break;
        case int_cur_kind::exact:
            def = new exact_int_cur(cur.get(), fitol, surf1.get(), surf2.get(), pcur1.get(),
                                    pcur2.get());
            break;
        case int_cur_kind::par:
            // The parameter line is computed again from its spline.
            if (!surf1 || surf1.get()->type() != surface_kind::spline ||
                (line_dir != 0 && line_dir != 1)) {
                refuse_data("a parameter-line intcurve needs its spline and a direction");
            }
            def = new par_int_cur(*static_cast<const spline*>(surf1.get()),
                                  static_cast<par_int_cur_dir>(line_dir), line_value);
            break;
        case int_cur_kind::int_int:
            if (!surf1 || !surf2) {
                refuse_data("an intersection intcurve needs both surfaces");
            }
            def = new int_int_cur(cur.get(), fitol, *surf1.get(), *surf2.get(), pcur1.get(),
                                  pcur2.get());
            break;
        default:
            refuse_data("unknown intcurve kind " + std::to_string(kind));
    }
    // The new definition now owns these three curves. A parameter line was never given them, so
    // they stay here and are freed with this object; the surfaces are not released for any kind.
    if (def != nullptr && kind != int_cur_kind::par) {
        cur.release();
        pcur1.release();
        pcur2.release();
    }
    intcurve ic = def != nullptr ? intcurve(def, reversed) : intcurve();
    // With a definition the constructor took the sense; a default intcurve has no such argument
    // and is negated instead.
    if (def == nullptr && reversed) {
        ic.negate();
    }
    // The limit was read from a curve that already had its sense, so it goes on after the
    // reversal.
    apply_limit(ic, limit);
    return static_cast<intcurve*>(ic.make_copy());
}

persistence::pcurve_data persistence::pcurve_data::of(const pcurve& pc) {
    pcurve_data d;
    d.bs = copy_of(pc.cur());
    // For a reversed pcurve the copy is turned back to its forward sense, because build() makes
    // the pcurve forward and then negates it. Doing only one of the two would flip its direction
    // on each save and restore.
    if (pc.reversed() && d.bs) {
        bs2_curve_reverse(d.bs.get());
    }
    d.fitol = pc.fitol();
    d.srf = copy_of(pc.surf());
    d.offset = pc.offset();
    d.reversed = pc.reversed();
    return d;
}

pcurve* persistence::pcurve_data::build() {
    if (!srf || !bs) {
        refuse_data("a pcurve needs its bs2 curve and its surface");
    }
    // The bs curve is handed over and released once the constructor has succeeded; the surface is
    // passed by reference and stays owned by srf.
    pcurve pc(bs.get(), fitol, *srf.get());
    bs.release();
    pc.set_offset(offset);
    if (reversed) {
        pc.negate();
    }
    return pc.make_copy();
}

// -------- the bases: no fields of their own --------

template <class V>
void SURFACE::own_fields(V&) {}
// The value is visited by the level 2 kinds through value_slot(), since the fields to visit depend
// on the concrete surface.
ENTITY_DEFINE_PERSISTENCE(SURFACE, ENTITY, 1)

template <class V>
void CURVE::own_fields(V&) {}
ENTITY_DEFINE_PERSISTENCE(CURVE, ENTITY, 1)

template <class V>
void PCURVE::own_fields(V& v) {
    // Unlike a surface or curve, a PCURVE has no concrete kinds below it here, so it visits its
    // own value directly.
    persistence::pcurve_fields(v, value_);
}
ENTITY_DEFINE_PERSISTENCE(PCURVE, ENTITY, 1)

template <class V>
void APOINT::own_fields(V& v) {
    v.value(coords_);
}
ENTITY_DEFINE_PERSISTENCE(APOINT, ENTITY, 1)

// -------- surfaces --------

template <class V>
void PLANE::own_fields(V& v) {
    persistence::plane_fields(v, value_slot());
}
ENTITY_DEFINE_PERSISTENCE(PLANE, SURFACE, 2)

template <class V>
void CONE::own_fields(V& v) {
    persistence::cone_fields(v, value_slot());
}
ENTITY_DEFINE_PERSISTENCE(CONE, SURFACE, 2)

template <class V>
void SPHERE::own_fields(V& v) {
    persistence::sphere_fields(v, value_slot());
}
ENTITY_DEFINE_PERSISTENCE(SPHERE, SURFACE, 2)

template <class V>
void TORUS::own_fields(V& v) {
    persistence::torus_fields(v, value_slot());
}
ENTITY_DEFINE_PERSISTENCE(TORUS, SURFACE, 2)

template <class V>
void SPLINE::own_fields(V& v) {
    persistence::spline_fields(v, value_slot());
}
ENTITY_DEFINE_PERSISTENCE(SPLINE, SURFACE, 2)

// -------- curves --------

template <class V>
void STRAIGHT::own_fields(V& v) {
    persistence::straight_fields(v, value_slot());
}
ENTITY_DEFINE_PERSISTENCE(STRAIGHT, CURVE, 2)

template <class V>
void ELLIPSE::own_fields(V& v) {
    persistence::ellipse_fields(v, value_slot());
}
ENTITY_DEFINE_PERSISTENCE(ELLIPSE, CURVE, 2)

template <class V>
void INTCURVE::own_fields(V& v) {
    persistence::intcurve_fields(v, value_slot());
}
ENTITY_DEFINE_PERSISTENCE(INTCURVE, CURVE, 2)

// -------- the restore registrations of the geometry kinds --------

restore_subclasses PLANE_subclasses, CONE_subclasses, SPHERE_subclasses, TORUS_subclasses,
    SPLINE_subclasses, STRAIGHT_subclasses, ELLIPSE_subclasses, INTCURVE_subclasses;

namespace {

// Each row ties a type name under its parent's table to the function that makes the entity and to
// the table for its own subclasses. Keep the array below the table definitions above: objects in
// one source file are initialised in order of definition. A new concrete kind needs a row here as
// well as its persistence macro.
const restore_def geometry_registrations[] = {
    {SURFACE_subclasses, "plane", nullptr, restore_default<PLANE>, PLANE_subclasses},
    {SURFACE_subclasses, "cone", nullptr, restore_default<CONE>, CONE_subclasses},
    {SURFACE_subclasses, "sphere", nullptr, restore_default<SPHERE>, SPHERE_subclasses},
    {SURFACE_subclasses, "torus", nullptr, restore_default<TORUS>, TORUS_subclasses},
    {SURFACE_subclasses, "spline", nullptr, restore_default<SPLINE>, SPLINE_subclasses},
    {CURVE_subclasses, "straight", nullptr, restore_default<STRAIGHT>, STRAIGHT_subclasses},
    {CURVE_subclasses, "ellipse", nullptr, restore_default<ELLIPSE>, ELLIPSE_subclasses},
    {CURVE_subclasses, "intcurve", nullptr, restore_default<INTCURVE>, INTCURVE_subclasses},
};

}  // namespace
