#pragma once
// How the geometry entities' values are visited by the persistence
// visitors (persistence.hpp): each kind once, through its defining data.
//
// A visitor that does not fill reads the data out of the value and visits
// it; a filling visitor visits into empty data and then builds the value
// from it (inside rebuild, so that data which makes no valid value raises).
// Values are written in their own terms, never through a transform, so a
// round trip gives the same doubles. Splines go through the array form of
// spline_types.hpp. Nested values (the support surfaces of an intcurve, the
// surface of a pcurve) carry their surface type code first.

#include <cstddef>
#include <string>

#include "platform/base/box.hpp"
#include "platform/base/containers.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/spline.hpp"
#include "platform/geom/torus.hpp"
#include "platform/kernel/geometry_value_owner.hpp"

namespace persistence {

using surface_slot = kernel_geometry::value_owner<surface>;
using curve_slot = kernel_geometry::value_owner<curve>;
using pcurve_slot = kernel_geometry::value_owner<pcurve>;

// -------- sequences and arrays --------

template <class V, class T>
void sequence(V& v, qstd::qor_vector<T>& items) {
    std::size_t n = items.size();
    v.size(n);
    items.resize(n);
    for (T& item : items) {
        v.value(item);
    }
}

// The array form of a bs2 or a bs3 curve.
template <class V, class CurveArray>
void array_fields(V& v, CurveArray& a) {
    v.value(a.degree);
    v.value(a.rational);
    v.value(a.form);
    sequence(v, a.ctrlpts);
    sequence(v, a.weights);
    sequence(v, a.knots);
}

template <class V>
void array_fields(V& v, bs3_surface_array& a) {
    v.value(a.degree_u);
    v.value(a.degree_v);
    v.value(a.rational_u);
    v.value(a.rational_v);
    v.value(a.form_u);
    v.value(a.form_v);
    v.value(a.pole_u);
    v.value(a.pole_v);
    v.value(a.num_u);
    v.value(a.num_v);
    sequence(v, a.ctrlpts);
    sequence(v, a.weights);
    sequence(v, a.knots_u);
    sequence(v, a.knots_v);
}

// -------- limits --------

// A value's limit: whether it has one, and the range.
template <class Range>
struct limit_data {
    bool limited = false;
    Range range;
};

template <class V>
void limit_fields(V& v, limit_data<QOR::par_box>& l) {
    v.value(l.limited);
    if (l.limited) {
        QOR::interval u = l.range.u_range();
        QOR::interval w = l.range.v_range();
        v.value(u);
        v.value(w);
        l.range = {u, w};
    }
}

template <class V>
void limit_fields(V& v, limit_data<QOR::interval>& l) {
    v.value(l.limited);
    if (l.limited) {
        v.value(l.range);
    }
}

inline limit_data<QOR::par_box> limit_of(const surface& s) {
    return {s.subsetted(), s.subsetted() ? s.param_range() : QOR::par_box()};
}
inline limit_data<QOR::interval> limit_of(const curve& c) {
    return {c.subsetted(), c.subsetted() ? c.param_range() : QOR::interval()};
}
template <class Value, class Range>
void apply_limit(Value& value, const limit_data<Range>& l) {
    if (l.limited) {
        value.limit(l.range);
    }
}

// The value of the slot as its kind, for visitors that read values.
template <class Kind, class Slot>
const Kind& held(const Slot& slot) {
    return static_cast<const Kind&>(*slot.get());
}

// Builds the slot's value from the visited data, for filling visitors.
template <class V, class Slot, class Build>
void fill(V& v, Slot& slot, const char* what, Build&& build) {
    if constexpr (V::fills) {
        v.rebuild(what, [&] { slot.reset(build()); });
    }
}

// -------- analytic surfaces --------

template <class V>
void plane_fields(V& v, surface_slot& slot) {
    QOR::position root;
    QOR::unit_vector normal;
    QOR::unit_vector u_dir;
    bool reverse_v = false;
    limit_data<QOR::par_box> limit;
    if constexpr (!V::fills) {
        const plane& p = held<plane>(slot);
        root = p.root_point();
        normal = p.normal();
        u_dir = p.u_direction();
        reverse_v = p.reverse_v();
        limit = limit_of(p);
    }
    v.value(root);
    v.value(normal);
    v.value(u_dir);
    v.value(reverse_v);
    limit_fields(v, limit);
    fill(v, slot, "plane", [&] {
        plane p(root, normal, u_dir, reverse_v);
        apply_limit(p, limit);
        return p.make_copy();
    });
}

template <class V>
void cone_fields(V& v, surface_slot& slot) {
    QOR::position centre;
    QOR::unit_vector axis;
    QOR::vector major;
    double ratio = 1.0;
    double sine = 0.0;
    double cosine = 1.0;
    double u_scale = 1.0;
    limit_data<QOR::par_box> limit;
    if constexpr (!V::fills) {
        const cone& c = held<cone>(slot);
        centre = c.root_point();
        axis = c.direction();
        major = c.major_axis();
        ratio = c.radius_ratio();
        sine = c.sine_angle();
        cosine = c.cosine_angle();
        u_scale = c.u_param_scale();
        limit = limit_of(c);
    }
    v.value(centre);
    v.value(axis);
    v.value(major);
    v.value(ratio);
    v.value(sine);
    v.value(cosine);
    v.value(u_scale);
    limit_fields(v, limit);
    fill(v, slot, "cone", [&] {
        cone c(centre, axis, major, ratio, sine, cosine, u_scale);
        apply_limit(c, limit);
        return c.make_copy();
    });
}

template <class V>
void sphere_fields(V& v, surface_slot& slot) {
    QOR::position centre;
    double radius = 1.0;
    QOR::unit_vector x_dir;
    QOR::unit_vector pole;
    limit_data<QOR::par_box> limit;
    if constexpr (!V::fills) {
        const sphere& s = held<sphere>(slot);
        centre = s.centre();
        radius = s.radius();
        x_dir = s.uv_origin_dir();
        pole = s.pole_dir();
        limit = limit_of(s);
    }
    v.value(centre);
    v.value(radius);
    v.value(x_dir);
    v.value(pole);
    limit_fields(v, limit);
    fill(v, slot, "sphere", [&] {
        sphere s(centre, radius, x_dir, pole);
        apply_limit(s, limit);
        return s.make_copy();
    });
}

template <class V>
void torus_fields(V& v, surface_slot& slot) {
    QOR::position centre;
    QOR::unit_vector axis;
    QOR::unit_vector x_dir;
    double major = 2.0;
    double minor = 1.0;
    limit_data<QOR::par_box> limit;
    if constexpr (!V::fills) {
        const torus& t = held<torus>(slot);
        centre = t.centre();
        axis = t.normal();
        x_dir = t.uv_origin_dir();
        major = t.major_radius();
        minor = t.minor_radius();
        limit = limit_of(t);
    }
    v.value(centre);
    v.value(axis);
    v.value(x_dir);
    v.value(major);
    v.value(minor);
    limit_fields(v, limit);
    fill(v, slot, "torus", [&] {
        torus t(centre, axis, major, minor, x_dir);
        apply_limit(t, limit);
        return t.make_copy();
    });
}

// -------- spline surfaces --------

// The definition of a restored spline. An extrusion keeps no profile and
// path in its value, so it comes back as the exact spline of its data.
spl_sur* make_spline_definition(int kind, bs3_surface_owner& data, double fitol);

template <class V>
void spline_fields(V& v, surface_slot& slot) {
    int kind = 0;
    bool reversed = false;
    double fitol = 0.0;
    bool has_data = false;
    bs3_surface_array data;
    limit_data<QOR::par_box> limit;
    if constexpr (!V::fills) {
        const spline& s = held<spline>(slot);
        kind = s.subtype();
        reversed = s.reversed();
        fitol = s.get_spl_sur() != nullptr ? s.get_spl_sur()->fitol() : 0.0;
        has_data = s.sur() != nullptr;
        if (has_data) {
            data = bs3_surface_to_array(s.sur());
        }
        limit = limit_of(s);
    }
    v.value(kind);
    v.value(reversed);
    v.value(fitol);
    v.value(has_data);
    if (has_data) {
        array_fields(v, data);
    }
    limit_fields(v, limit);
    fill(v, slot, "spline", [&] {
        spline s;
        if (kind != 0) {
            bs3_surface_owner bs(has_data ? bs3_surface_from_ctrlpts(data) : nullptr);
            s = spline(make_spline_definition(kind, bs, fitol));
        }
        if (reversed) {
            s.negate();
        }
        apply_limit(s, limit);
        return s.make_copy();
    });
}

// -------- any surface, with its type code --------

template <class V>
void surface_fields(V& v, surface_slot& slot) {
    int kind = 0;
    if constexpr (!V::fills) {
        kind = slot.get()->type();
    }
    v.value(kind);
    switch (kind) {
        case surface_kind::plane:
            plane_fields(v, slot);
            break;
        case surface_kind::cone:
            cone_fields(v, slot);
            break;
        case surface_kind::sphere:
            sphere_fields(v, slot);
            break;
        case surface_kind::torus:
            torus_fields(v, slot);
            break;
        case surface_kind::spline:
            spline_fields(v, slot);
            break;
        default:
            if constexpr (V::fills) {
                v.refuse("unknown surface type code " + std::to_string(kind));
            }
    }
}

// A surface that may be absent.
template <class V>
void optional_surface_fields(V& v, surface_slot& slot) {
    bool present = static_cast<bool>(slot);
    v.value(present);
    if (present) {
        surface_fields(v, slot);
    }
}

// The array forms of the spline curves, by overload.
inline bs2_curve_array to_array(const bs2_curve_def* bs) {
    return bs2_curve_to_array(bs);
}
inline bs3_curve_array to_array(const bs3_curve_def* bs) {
    return bs3_curve_to_array(bs);
}
inline bs2_curve from_array(const bs2_curve_array& a) {
    return bs2_curve_from_array(a);
}
inline bs3_curve from_array(const bs3_curve_array& a) {
    return bs3_curve_from_array(a);
}

// A bs2 or bs3 curve that may be absent, in its array form.
template <class V, class Owner>
void optional_curve_fields(V& v, Owner& bs) {
    bool present = bs != nullptr;
    v.value(present);
    if (!present) {
        return;
    }
    decltype(to_array(bs.get())) a;
    if constexpr (!V::fills) {
        a = to_array(bs.get());
    }
    array_fields(v, a);
    if constexpr (V::fills) {
        v.rebuild("spline curve", [&] { bs.reset(from_array(a)); });
    }
}

// -------- curves --------

template <class V>
void straight_fields(V& v, curve_slot& slot) {
    QOR::position root;
    QOR::unit_vector dir;
    double scale = 1.0;
    limit_data<QOR::interval> limit;
    if constexpr (!V::fills) {
        const straight& s = held<straight>(slot);
        root = s.root_point();
        dir = s.direction();
        scale = s.param_scale();
        limit = limit_of(s);
    }
    v.value(root);
    v.value(dir);
    v.value(scale);
    limit_fields(v, limit);
    fill(v, slot, "straight", [&] {
        straight s(root, dir, scale);
        apply_limit(s, limit);
        return s.make_copy();
    });
}

template <class V>
void ellipse_fields(V& v, curve_slot& slot) {
    QOR::position centre;
    QOR::unit_vector normal;
    QOR::vector major;
    double ratio = 1.0;
    limit_data<QOR::interval> limit;
    if constexpr (!V::fills) {
        const ellipse& e = held<ellipse>(slot);
        centre = e.centre();
        normal = e.normal();
        major = e.major_axis();
        ratio = e.radius_ratio();
        limit = limit_of(e);
    }
    v.value(centre);
    v.value(normal);
    v.value(major);
    v.value(ratio);
    limit_fields(v, limit);
    fill(v, slot, "ellipse", [&] {
        ellipse e(centre, normal, major, ratio);
        apply_limit(e, limit);
        return e.make_copy();
    });
}

// The defining data of an intcurve, read out of it or built into one.
struct intcurve_data {
    int kind = 0;
    bool reversed = false;
    double fitol = 0.0;
    bs3_curve_owner cur;
    surface_slot surf1;
    surface_slot surf2;
    bs2_curve_owner pcur1;
    bs2_curve_owner pcur2;
    int line_dir = 0;
    double line_value = 0.0;
    limit_data<QOR::interval> limit;

    static intcurve_data of(const intcurve& ic);
    // Raises when the data makes no intcurve; the splines are taken over.
    intcurve* build();
};

template <class V>
void intcurve_fields(V& v, curve_slot& slot) {
    intcurve_data d;
    if constexpr (!V::fills) {
        d = intcurve_data::of(held<intcurve>(slot));
    }
    v.value(d.kind);
    v.value(d.reversed);
    v.value(d.fitol);
    optional_curve_fields(v, d.cur);
    optional_surface_fields(v, d.surf1);
    optional_surface_fields(v, d.surf2);
    optional_curve_fields(v, d.pcur1);
    optional_curve_fields(v, d.pcur2);
    v.value(d.line_dir);
    v.value(d.line_value);
    limit_fields(v, d.limit);
    fill(v, slot, "intcurve", [&] { return d.build(); });
}

// -------- pcurves --------

// The defining data of a pcurve. The bs2 curve is held in its forward
// direction; a reversed pcurve is its negation.
struct pcurve_data {
    bs2_curve_owner bs;
    double fitol = 0.0;
    surface_slot srf;
    QOR::par_vec offset;
    bool reversed = false;

    static pcurve_data of(const pcurve& pc);
    // Raises when the data makes no pcurve; the spline is taken over.
    pcurve* build();
};

template <class V>
void pcurve_fields(V& v, pcurve_slot& slot) {
    bool present = static_cast<bool>(slot);
    v.value(present);
    if (!present) {
        return;
    }
    pcurve_data d;
    if constexpr (!V::fills) {
        d = pcurve_data::of(*slot.get());
    }
    optional_curve_fields(v, d.bs);
    v.value(d.fitol);
    optional_surface_fields(v, d.srf);
    v.value(d.offset);
    v.value(d.reversed);
    fill(v, slot, "pcurve", [&] { return d.build(); });
}

}  // namespace persistence
