/*
 * Turns the engine's surfaces, curves and pcurves into the kernel's own, keeping their
 * parametrisation or recording how it changed. The entry points peel off trims, then choose by the
 * engine type: analytic kinds map to analytic kinds, B-splines are copied knot by knot, and the
 * rest first become B-splines. A surface must be converted before its pcurves, because the uv_map
 * in its converted_surface tells bs2_from_engine how v was flipped or shifted. Numbers that are
 * not finite and failed approximations leave through geom_raise.
 */
#include <Geom2dConvert.hxx>
#include <Geom2dConvert_ApproxCurve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <GeomConvert_ApproxSurface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_ElementarySurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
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

// Continuity and degree limits of the approximations of kinds we do not
// have; the tolerance is far below any model tolerance.
constexpr double approximation_tolerance = 1e-7;
// Both limits hold for surfaces, curves and pcurves alike.
constexpr int approximation_max_degree = 9;
constexpr int approximation_max_segments = 200;

// Numbers that are not finite make no geometry; the engine holds them as
// a file gives them.
double finite(double v) {
    if (!std::isfinite(v)) {
        geom_raise(geom_error::INVALID_ARGUMENT, "geometry_from_engine",
                   "a coordinate, weight or knot that is not a finite number");
    }
    return v;
}

QOR::position ours(const gp_Pnt& p) {
    return {finite(p.X()), finite(p.Y()), finite(p.Z())};
}
QOR::par_pos ours(const gp_Pnt2d& p) {
    return {finite(p.X()), finite(p.Y())};
}
QOR::unit_vector ours(const gp_Dir& d) {
    return QOR::unit_vector(d.X(), d.Y(), d.Z());
}
// Ellipses and cones take their radius as the length of the major axis, so the engine's unit X
// direction is stretched to it here: X = (0, 1, 0) with radius 5 gives (0, 5, 0).
QOR::vector ours_vector(const gp_Dir& d, double length) {
    return {d.X() * length, d.Y() * length, d.Z() * length};
}

// The right-handed normal of the frame: X x Y.
gp_Dir frame_normal(const gp_Ax3& frame) {
    // The frame's own Direction is not used because a gp_Ax3 may be left-handed. With X = (1, 0,
    // 0), Y = (0, 1, 0) and Direction (0, 0, -1) this gives (0, 0, 1), about which u turns from X
    // to Y just as the engine's does.
    return frame.XDirection().Crossed(frame.YDirection());
}

// Meant for temporaries: an lvalue would make Value a reference type, which new cannot create.
template <class Value>
surface_owner owned(Value&& v) {
    return surface_owner(new Value(std::forward<Value>(v)));
}

// A full knot array from the engine's distinct knots and multiplicities.
qstd::qor_vector<double> full_knots(const TColStd_Array1OfReal& knots,
                                    const TColStd_Array1OfInteger& mults) {
    qstd::qor_vector<double> out;
    for (Standard_Integer i = knots.Lower(); i <= knots.Upper(); ++i) {
        // Each distinct knot is repeated as often as its multiplicity: knots 0, 1 with
        // multiplicities 4, 4 become 0, 0, 0, 0, 1, 1, 1, 1. The two arrays are read with one
        // index, so they must have the same bounds.
        for (Standard_Integer m = 0; m < mults(i); ++m) {
            out.push_back(finite(knots(i)));
        }
    }
    return out;
}

bs3_surface_array surface_array(Handle(Geom_BSplineSurface) bs) {
    // The array form holds no periodic splines. The surface is copied before it is changed,
    // because the handle shares it with whatever else in the engine's model refers to it.
    if (bs->IsUPeriodic() || bs->IsVPeriodic()) {
        bs = Handle(Geom_BSplineSurface)::DownCast(bs->Copy());
        if (bs->IsUPeriodic()) {
            bs->SetUNotPeriodic();
        }
        if (bs->IsVPeriodic()) {
            bs->SetVNotPeriodic();
        }
    }
    bs3_surface_array a;
    a.degree_u = bs->UDegree();
    a.degree_v = bs->VDegree();
    a.rational_u = bs->IsURational();
    a.rational_v = bs->IsVRational();
    // Asked after periodicity is removed, so a surface that was periodic comes in as closed.
    a.form_u = bs->IsUClosed() ? bs3_form::closed : bs3_form::open;
    a.form_v = bs->IsVClosed() ? bs3_form::closed : bs3_form::open;
    a.num_u = bs->NbUPoles();
    a.num_v = bs->NbVPoles();
    const TColgp_Array2OfPnt& poles = bs->Poles();
    // One rational direction is enough for the whole net to need weights. When neither is rational
    // the weights stay empty, which spline_to_engine later reads as not rational.
    const bool rational = a.rational_u || a.rational_v;
    const TColStd_Array2OfReal* weights = rational ? bs->Weights() : nullptr;
    // Poles go in row by row with v running fastest; weights follow the same order, and
    // spline_to_engine counts on it when it computes an index.
    for (Standard_Integer iu = 1; iu <= a.num_u; ++iu) {
        for (Standard_Integer iv = 1; iv <= a.num_v; ++iv) {
            a.ctrlpts.push_back(ours(poles(iu, iv)));
            if (weights != nullptr) {
                a.weights.push_back(finite((*weights)(iu, iv)));
            }
        }
    }
    a.knots_u = full_knots(bs->UKnots(), bs->UMultiplicities());
    a.knots_v = full_knots(bs->VKnots(), bs->VMultiplicities());
    return a;
}

surface_owner spline_from_engine(const Handle(Geom_BSplineSurface) & bs) {
    bs3_surface_owner made(bs3_surface_from_ctrlpts(surface_array(bs)));
    surface_owner value(new spline(made.get()));
    // The spline owns the data from here on. Letting go only after it exists means that a failed
    // allocation of the spline still frees the data.
    made.release();
    return value;
}

// A B-spline of the same parametrisation for a kind we do not have: Bezier
// patches convert exactly; the engine's exact conversions of the others
// (revolutions, extrusions of conics, offsets) change the parametrisation,
// which the pcurves must keep, so those are approximated in their own
// parameters over the face's range.
opencascade::handle<Geom_BSplineSurface> spline_form(const opencascade::handle<Geom_Surface>& s,
                                                     const double* uv_bounds) {
    if (s->IsKind(STANDARD_TYPE(Geom_BezierSurface))) {
        return GeomConvert::SurfaceToBSplineSurface(s);
    }
    opencascade::handle<Geom_Surface> bounded = s;
    if (uv_bounds != nullptr) {
        // Kept inside the surface's own bounds, which a face's range may
        // overshoot by its tolerance.
        double u0, u1, v0, v1;
        s->Bounds(u0, u1, v0, v1);
        // A periodic direction is not clamped, since a face may run across the seam: a range of 5
        // to 8 on a period of 6.28 would otherwise lose everything past 6.28. In other directions
        // a range of -0.001 to 1 on a surface that starts at 0 is cut to 0 to 1.
        const double lo_u = s->IsUPeriodic() ? uv_bounds[0] : std::max(uv_bounds[0], u0);
        const double hi_u = s->IsUPeriodic() ? uv_bounds[1] : std::min(uv_bounds[1], u1);
        const double lo_v = s->IsVPeriodic() ? uv_bounds[2] : std::max(uv_bounds[2], v0);
        const double hi_v = s->IsVPeriodic() ? uv_bounds[3] : std::min(uv_bounds[3], v1);
        // If clamping leaves nothing, the surface stays untrimmed and is approximated over its own
        // bounds.
        if (lo_u < hi_u && lo_v < hi_v) {
            bounded = new Geom_RectangularTrimmedSurface(s, lo_u, hi_u, lo_v, hi_v);
        }
    }
    GeomConvert_ApproxSurface approx(bounded, approximation_tolerance, GeomAbs_C1, GeomAbs_C1,
                                     approximation_max_degree, approximation_max_degree,
                                     approximation_max_segments, 0);
    // HasResult also accepts a result that reached the degree or segment limit before the
    // tolerance; only the lack of any result raises, with the engine's type name as the reason.
    if (!approx.HasResult()) {
        geom_raise(geom_error::CONSTRUCTION_FAILED, "surface_from_engine",
                   s->DynamicType()->Name());
    }
    return approx.Surface();
}

// A plane needs no settle_handedness. With the normal X x Y, our v direction, normal x X, is the
// engine's Y for either hand, so the map stays as it was made.
converted_surface plane_from_engine(const gp_Pln& p) {
    const gp_Ax3& frame = p.Position();
    converted_surface out;
    out.value =
        owned(plane(ours(frame.Location()), ours(frame_normal(frame)), ours(frame.XDirection())));
    return out;
}

// For a left-handed frame our v runs against the engine's and the surface is
// built on the negated axis; negating it then turns our normal back to the
// engine's Su x Sv.
void settle_handedness(converted_surface& out, const gp_Ax3& frame) {
    // For a right-handed frame X x Y is the engine's axis and nothing changes. For a left-handed
    // one the engine's v = 2 is our v = -2, which bs2_from_engine applies to the pcurves through
    // the map.
    if (!frame.Direct()) {
        out.map.v_sign = -1.0;
        out.value->negate();
    }
}

converted_surface cylinder_from_engine(const gp_Cylinder& c) {
    const gp_Ax3& frame = c.Position();
    converted_surface out;
    // A cylinder is a cone whose sine is 0 and cosine 1: the radius stays the same along the axis
    // and v is the distance from the base circle.
    out.value = owned(cone(ellipse(ours(frame.Location()), ours(frame_normal(frame)),
                                   ours_vector(frame.XDirection(), c.Radius())),
                           0.0, 1.0));
    settle_handedness(out, frame);
    return out;
}

converted_surface cone_from_engine(const gp_Cone& c) {
    const gp_Ax3& frame = c.Position();
    const gp_Dir axis = frame_normal(frame);
    // On the engine's axis the radius grows by sin a per unit v; on ours it
    // grows along the reversed axis for a left-handed frame.
    const double handed = frame.Direct() ? 1.0 : -1.0;
    // Only the sine changes sign with the hand, because v runs backwards while the cosine must
    // stay positive. For a half angle of 30 degrees a left-handed frame gives sine -0.5 and cosine
    // 0.866.
    const double sine = handed * std::sin(c.SemiAngle());
    const double cosine = std::cos(c.SemiAngle());
    converted_surface out;
    double radius = c.RefRadius();
    gp_Pnt centre = frame.Location();
    // This is the case of a cone given from its apex. With a half angle of 30 degrees and radius
    // 0, step is 1, the radius becomes 0.5, the centre moves 0.866 along the engine's axis, and
    // the shift of -1 turns the engine's v = 1 into our v = 0. At -30 degrees the radius grows the
    // other way, so the centre moves by -0.866 and the shift is +1.
    if (radius < QOR::get_resabs()) {
        // The base must be a true circle: move it one unit of v the way the
        // radius grows.
        const double step = std::sin(c.SemiAngle()) >= 0.0 ? 1.0 : -1.0;
        radius += std::abs(std::sin(c.SemiAngle()));
        // The move is along the frame's Direction, not along axis, because step is measured in the
        // engine's v and the two are opposite for a left-handed frame.
        centre.Translate(gp_Vec(frame.Direction()) * (step * cosine));
        out.map.v_shift = -step;
    }
    out.value = owned(cone(
        ellipse(ours(centre), ours(axis), ours_vector(frame.XDirection(), radius)), sine, cosine));
    settle_handedness(out, frame);
    // The shift was worked out for v running the engine's way. Once v is negated it needs the
    // other sign: for step 1 the engine's v = 1 must still become 0, and -1 + 1 does that where -1
    // - 1 would give -2.
    if (!frame.Direct()) {
        out.map.v_shift = -out.map.v_shift;
    }
    return out;
}

converted_surface sphere_from_engine(const gp_Sphere& s) {
    const gp_Ax3& frame = s.Position();
    converted_surface out;
    // The pole is X x Y, so longitude starts at X and turns the engine's way for either hand; only
    // latitude is reversed by a left-handed frame.
    out.value = owned(sphere(ours(frame.Location()), s.Radius(), ours(frame.XDirection()),
                             ours(frame_normal(frame))));
    settle_handedness(out, frame);
    return out;
}

converted_surface torus_from_engine(const gp_Torus& t) {
    const gp_Ax3& frame = t.Position();
    converted_surface out;
    // As on the sphere, the angle around the axis keeps its sense and only the angle around the
    // tube changes sign for a left-handed frame.
    out.value = owned(torus(ours(frame.Location()), ours(frame_normal(frame)), t.MajorRadius(),
                            t.MinorRadius(), ours(frame.XDirection())));
    settle_handedness(out, frame);
    return out;
}

bs3_curve_array curve_array(Handle(Geom_BSplineCurve) bs) {
    // The copy keeps the engine's shared curve periodic for its other users; the form below is
    // then closed when the ends meet.
    if (bs->IsPeriodic()) {
        bs = Handle(Geom_BSplineCurve)::DownCast(bs->Copy());
        bs->SetNotPeriodic();
    }
    bs3_curve_array a;
    a.degree = bs->Degree();
    a.rational = bs->IsRational();
    a.form = bs->IsClosed() ? bs3_form::closed : bs3_form::open;
    for (Standard_Integer i = 1; i <= bs->NbPoles(); ++i) {
        a.ctrlpts.push_back(ours(bs->Pole(i)));
        if (a.rational) {
            a.weights.push_back(finite(bs->Weight(i)));
        }
    }
    a.knots = full_knots(bs->Knots(), bs->Multiplicities());
    return a;
}

// As for surfaces: Bezier curves convert exactly, other kinds are
// approximated in their own parameter.
opencascade::handle<Geom_BSplineCurve> curve_spline_form(const opencascade::handle<Geom_Curve>& c,
                                                         double first, double last) {
    if (c->IsKind(STANDARD_TYPE(Geom_BezierCurve))) {
        return GeomConvert::CurveToBSplineCurve(c);
    }
    // The trim confines the approximation to the edge's range, which is needed for kinds that run
    // without end, such as parabolas and hyperbolas.
    opencascade::handle<Geom_TrimmedCurve> piece = new Geom_TrimmedCurve(c, first, last);
    GeomConvert_ApproxCurve approx(piece, approximation_tolerance, GeomAbs_C1,
                                   approximation_max_segments, approximation_max_degree);
    if (!approx.HasResult()) {
        geom_raise(geom_error::CONSTRUCTION_FAILED, "curve_from_engine", c->DynamicType()->Name());
    }
    return approx.Curve();
}

opencascade::handle<Geom2d_BSplineCurve> bs2_spline_form(const opencascade::handle<Geom2d_Curve>& c,
                                                         double first, double last) {
    if (c->IsKind(STANDARD_TYPE(Geom2d_BezierCurve))) {
        return Geom2dConvert::CurveToBSplineCurve(c);
    }
    opencascade::handle<Geom2d_TrimmedCurve> piece = new Geom2d_TrimmedCurve(c, first, last);
    Geom2dConvert_ApproxCurve approx(piece, approximation_tolerance, GeomAbs_C1,
                                     approximation_max_segments, approximation_max_degree);
    if (!approx.HasResult()) {
        geom_raise(geom_error::CONSTRUCTION_FAILED, "bs2_from_engine", c->DynamicType()->Name());
    }
    return approx.Curve();
}

// A trimmed piece of a periodic curve starts within the first period, so its
// approximation runs one or more periods away from the edge's parameters:
// the knots move back by that many periods.
template <class Array>
void shift_knots(Array& a, double shift) {
    // A piece that already starts at the edge's first parameter keeps its knots exactly. For a
    // periodic curve of period 6.283 and an edge from 7 to 8, the piece starts at 0.717, and the
    // shift of 6.283 brings it back to 7.
    if (std::abs(shift) <= spline_knot_tolerance) {
        return;
    }
    for (double& k : a.knots) {
        k += shift;
    }
}

// A file may give a pcurve in a range of its own (not the same range as
// its edge); ours run in the edge's parameter, the one mapped linearly onto
// the other.
void remap_knots(bs2_curve_array& a, double first, double last, const QOR::interval& edge_range) {
    // An empty or unbounded edge range, or a pcurve range without length, defines no linear map,
    // so the knots stay as they are; the last test also keeps the division below from having a
    // zero divisor.
    if (edge_range.empty() || !std::isfinite(edge_range.start_pt()) ||
        !std::isfinite(edge_range.end_pt()) || last <= first) {
        return;
    }
    const double start = edge_range.start_pt();
    const double end = edge_range.end_pt();
    // Ranges that already agree are left alone, so that rounding does not disturb the knots.
    if (std::abs(start - first) <= spline_knot_tolerance &&
        std::abs(end - last) <= spline_knot_tolerance) {
        return;
    }
    // With the pcurve given over 0 to 2 and the edge over 10 to 14, scale is 2 and knot 1 becomes
    // 12. Knots outside the given range follow the same line: 3 becomes 16. Control points and
    // weights need no change, as a linear change of parameter leaves them valid.
    const double scale = (end - start) / (last - first);
    for (double& k : a.knots) {
        k = start + (k - first) * scale;
    }
}

// The parameter-plane counterpart of curve_array, with the same removal of periodicity on a copy.
// The control points still hold the engine's u and v; bs2_from_engine applies the map afterwards.
bs2_curve_array bs2_array(Handle(Geom2d_BSplineCurve) bs) {
    if (bs->IsPeriodic()) {
        bs = Handle(Geom2d_BSplineCurve)::DownCast(bs->Copy());
        bs->SetNotPeriodic();
    }
    bs2_curve_array a;
    a.degree = bs->Degree();
    a.rational = bs->IsRational();
    a.form = bs->IsClosed() ? bs3_form::closed : bs3_form::open;
    for (Standard_Integer i = 1; i <= bs->NbPoles(); ++i) {
        a.ctrlpts.push_back(ours(bs->Pole(i)));
        if (a.rational) {
            a.weights.push_back(finite(bs->Weight(i)));
        }
    }
    a.knots = full_knots(bs->Knots(), bs->Multiplicities());
    return a;
}

}  // namespace

// Tells whether surface_from_engine takes the surface without spline_form, and so without looking
// at uv_bounds. It peels trims the same way, and the two must agree on which kinds are converted
// directly.
bool has_native_form(const opencascade::handle<Geom_Surface>& s) {
    if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(s)) {
        return has_native_form(trimmed->BasisSurface());
    }
    return s->IsKind(STANDARD_TYPE(Geom_ElementarySurface)) ||
           s->IsKind(STANDARD_TYPE(Geom_BSplineSurface));
}

converted_surface surface_from_engine(const opencascade::handle<Geom_Surface>& s,
                                      const double* uv_bounds) {
    // A trimmed surface shares its parameters with its basis, so the trim can be dropped without
    // touching the pcurves. The call recurs in case the basis is trimmed too.
    if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(s)) {
        return surface_from_engine(trimmed->BasisSurface(), uv_bounds);
    }
    if (auto p = Handle(Geom_Plane)::DownCast(s)) {
        return plane_from_engine(p->Pln());
    }
    if (auto c = Handle(Geom_CylindricalSurface)::DownCast(s)) {
        return cylinder_from_engine(c->Cylinder());
    }
    if (auto c = Handle(Geom_ConicalSurface)::DownCast(s)) {
        return cone_from_engine(c->Cone());
    }
    if (auto sp = Handle(Geom_SphericalSurface)::DownCast(s)) {
        return sphere_from_engine(sp->Sphere());
    }
    if (auto t = Handle(Geom_ToroidalSurface)::DownCast(s)) {
        return torus_from_engine(t->Torus());
    }
    converted_surface out;
    if (auto bs = Handle(Geom_BSplineSurface)::DownCast(s)) {
        // Poles and knots are copied as they are, so the map stays untouched.
        out.value = spline_from_engine(bs);
        return out;
    }
    out.value = spline_from_engine(spline_form(s, uv_bounds));
    out.approximated = true;
    return out;
}

// Lines, circles, ellipses and B-splines come over whole, whatever the edge's range; first and
// last matter only to the kinds that go through curve_spline_form.
curve_owner curve_from_engine(const Handle(Geom_Curve) & c, double first, double last) {
    if (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(c)) {
        return curve_from_engine(trimmed->BasisCurve(), first, last);
    }
    if (auto line = Handle(Geom_Line)::DownCast(c)) {
        const gp_Ax1& axis = line->Position();
        return curve_owner(new straight(ours(axis.Location()), ours(axis.Direction())));
    }
    if (auto circle = Handle(Geom_Circle)::DownCast(c)) {
        // A gp_Ax2 is right-handed by definition, so unlike the surfaces no correction of the axis
        // is needed here.
        const gp_Ax2& frame = circle->Position();
        return curve_owner(new ellipse(ours(frame.Location()), ours(frame.Direction()),
                                       ours_vector(frame.XDirection(), circle->Radius())));
    }
    if (auto e = Handle(Geom_Ellipse)::DownCast(c)) {
        const gp_Ax2& frame = e->Position();
        // The shape is given as the ratio of the radii: 5 and 2 give a major axis of length 5 and
        // a ratio of 0.4.
        return curve_owner(new ellipse(ours(frame.Location()), ours(frame.Direction()),
                                       ours_vector(frame.XDirection(), e->MajorRadius()),
                                       e->MinorRadius() / e->MajorRadius()));
    }
    Handle(Geom_BSplineCurve) bs = Handle(Geom_BSplineCurve)::DownCast(c);
    bs3_curve_array a;
    if (bs.IsNull()) {
        bs = curve_spline_form(c, first, last);
        a = curve_array(bs);
        shift_knots(a, first - bs->FirstParameter());
    } else {
        a = curve_array(bs);
    }
    bs3_curve_owner made(bs3_curve_from_array(a));
    curve_owner value(new intcurve(made.get()));
    made.release();
    return value;
}

bs2_curve bs2_from_engine(const Handle(Geom2d_Curve) & c, double first, double last,
                          const uv_map& map, const QOR::interval& edge_range) {
    Handle(Geom2d_Curve) basis = c;
    if (auto trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(c)) {
        basis = trimmed->BasisCurve();
    }
    bs2_curve_array a;
    if (auto line = Handle(Geom2d_Line)::DownCast(basis)) {
        // A line keeps its parametrisation exactly as a degree-one spline.
        const gp_Pnt2d p0 = line->Value(first);
        const gp_Pnt2d p1 = line->Value(last);
        a.degree = 1;
        a.ctrlpts = {ours(p0), ours(p1)};
        a.knots = {first, first, last, last};
    } else if (auto bs = Handle(Geom2d_BSplineCurve)::DownCast(basis)) {
        a = bs2_array(bs);
    } else {
        const Handle(Geom2d_BSplineCurve) form = bs2_spline_form(basis, first, last);
        a = bs2_array(form);
        shift_knots(a, first - form->FirstParameter());
    }
    // The shift above must come first: this mapping takes it that the knots are already counted in
    // first to last.
    remap_knots(a, first, last, edge_range);
    if (!map.identity()) {
        // Moving the control points alone is exact, for rational pcurves too, because negating and
        // shifting v is an affine map. It has to match what was done to the surface, or the pcurve
        // would lie elsewhere on it.
        for (QOR::par_pos& uv : a.ctrlpts) {
            uv = QOR::par_pos(uv.u(), map.ours(uv.v()));
        }
    }
    return bs2_curve_from_array(a);
}

}  // namespace exchange_internal
