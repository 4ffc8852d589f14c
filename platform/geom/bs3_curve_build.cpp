// Building bs3 curves: from arrays, interpolation, approximation of curves,
// parameter lines of surfaces, and the array form.
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <TColStd_HArray1OfBoolean.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfVec.hxx>
#include <TColgp_HArray1OfPnt.hxx>

#include <algorithm>
#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/internal/occt_guard.hpp"
#include "platform/geom/internal/spline_impl.hpp"

using namespace geom_internal;

namespace {

// A fit of zero, a negative one and a NaN all fall back to resfit.
double fit_or_default(double fit) {
    return fit > 0.0 ? fit : QOR::get_resfit();
}

// The largest distance of the curve from the spline at the midpoints of
// `samples` equal steps.
double fit_error(const curve& c, const Geom_BSplineCurve& b, double t0, double t1, int samples) {
    double worst = 0.0;
    for (int i = 0; i < samples; ++i) {
        const double t = t0 + (t1 - t0) * (i + 0.5) / samples;
        worst = std::max(worst, QOR::distance(c.eval_position(t), from_gp(b.Value(t))));
    }
    return worst;
}

}  // namespace

// Turns the array form into the engine's: repeated knots become distinct values with
// multiplicities, and a periodic curve gets only its engine poles, without the repeated points.
// Knots and points are examined before anything is built.
bs3_curve bs3_curve_from_ctrlpts(int degree, bool rational, int form, int num_pts,
                                 const QOR::position* ctrlpts, const double* weights,
                                 double point_tol, int num_knots, const double* knots,
                                 double knot_tol) {
    const char* where = "bs3_curve_from_ctrlpts";
    if (ctrlpts == nullptr || (rational && weights == nullptr)) {
        geom_raise(geom_error::INVALID_ARGUMENT, where, "missing control points or weights");
    }
    const bool periodic = form == bs3_form::periodic;
    const distinct_knots k =
        split_full_knots(knots, num_knots, degree, periodic, num_pts,
                         knot_tol_or_default(knot_tol, knots, num_knots), where);
    check_curve_points(
        ctrlpts, rational ? weights : nullptr, num_pts, k, degree, periodic,
        std::max(point_tol, QOR::get_resabs()),
        [](const QOR::position& a, const QOR::position& b) { return QOR::distance(a, b); }, where);
    return occt_guarded(geom_error::CONSTRUCTION_FAILED, where, [&] {
        TColgp_Array1OfPnt poles(1, k.engine_poles);
        TColStd_Array1OfReal w(1, k.engine_poles);
        for (int i = 0; i < k.engine_poles; ++i) {
            // Pole i + 1 comes from point i + pole_shift, as the engine's first pole need not be
            // the array's first point.
            const int at = i + k.pole_shift;
            poles(i + 1) = to_gp(ctrlpts[at]);
            w(i + 1) = rational ? weights[at] : 1.0;
        }
        Handle(Geom_BSplineCurve) c =
            rational ? new Geom_BSplineCurve(poles, w, to_array(k.values), to_array(k.mults),
                                             degree, periodic)
                     : new Geom_BSplineCurve(poles, to_array(k.values), to_array(k.mults), degree,
                                             periodic);
        bs3_curve out = wrap_bs3(c);
        // The engine knows periodic curves but has no form for closed ones, so this is kept as a
        // flag beside it, which bs3_curve_form reads back.
        out->marked_closed = form == bs3_form::closed;
        return out;
    });
}

// Point and knot counts come from the array lengths. For a rational curve weights must hold as
// many entries as ctrlpts, as no separate count is passed on.
bs3_curve bs3_curve_from_array(const bs3_curve_array& a, double point_tol, double knot_tol) {
    return bs3_curve_from_ctrlpts(a.degree, a.rational, a.form, static_cast<int>(a.ctrlpts.size()),
                                  a.ctrlpts.data(), a.rational ? a.weights.data() : nullptr,
                                  point_tol, static_cast<int>(a.knots.size()), a.knots.data(),
                                  knot_tol);
}

// A periodic curve of n poles yields n + degree points, the surplus being poles met again: a
// periodic cubic with 8 poles gives 11. Weights stay empty unless the curve is rational, and
// bs3_curve_weights passes that on.
bs3_curve_array bs3_curve_to_array(const bs3_curve_def* bs) {
    const auto& c = engine_curve(bs, "bs3_curve_to_array");
    bs3_curve_array a;
    a.degree = c->Degree();
    a.rational = c->IsRational();
    a.form = bs3_curve_form(bs);
    const int n = c->NbPoles();
    const int total = n + (c->IsPeriodic() ? a.degree : 0);
    const int shift = periodic_pole_shift(c->Multiplicity(1), c->IsPeriodic());
    for (int i = 0; i < total; ++i) {
        const int pole = pole_of_array_index(i, shift, n) + 1;
        a.ctrlpts.push_back(from_gp(c->Pole(pole)));
        if (a.rational) {
            a.weights.push_back(c->Weight(pole));
        }
    }
    a.knots = full_knots(c->Knots(), c->Multiplicities(), a.degree, c->IsPeriodic());
    return a;
}

bs3_curve bs3_curve_make_str(const straight& line, double t0, double t1, double /*tol*/) {
    // The negation refuses a NaN as well as an empty or reversed range.
    if (!(t1 > t0)) {
        geom_raise(geom_error::INVALID_ARGUMENT, "bs3_curve_make_str", "empty range");
    }
    const QOR::position pts[2] = {line.eval_position(t0), line.eval_position(t1)};
    // Degree 1 with two points needs 2 + 1 + 1 = 4 knots, so each end is written twice. The spline
    // keeps the parameters of the range: over [2, 5] it is halfway between the end points at 3.5.
    const double knots[4] = {t0, t0, t1, t1};
    return bs3_curve_from_ctrlpts(1, false, bs3_form::open, 2, pts, nullptr, 0.0, 4, knots);
}

// Returns the first spline, in order of rising sample count, whose measured error is within tol,
// and reports that error in actual_fit, which stays unwritten when this raises. The error is
// itself sampled, so the true maximum can be somewhat larger.
bs3_curve bs3_curve_make_cur(const curve& c, double t0, double t1, double fit, double* actual_fit) {
    const char* where = "bs3_curve_make_cur";
    // A range with an infinite bound can pass the first test but gives no usable sample
    // parameters, hence the finite tests.
    if (!(t1 > t0) || !std::isfinite(t0) || !std::isfinite(t1)) {
        geom_raise(geom_error::INVALID_ARGUMENT, where, "a finite, non-empty range is needed");
    }
    const double tol = fit_or_default(fit);
    // Interpolate samples at their own parameters, doubling them until the
    // fit holds between them.
    for (int n = 9; n <= 2049; n = 2 * n - 1) {
        Handle(TColgp_HArray1OfPnt) pts = new TColgp_HArray1OfPnt(1, n);
        Handle(TColStd_HArray1OfReal) params = new TColStd_HArray1OfReal(1, n);
        for (int i = 0; i < n; ++i) {
            // The last sample is taken at t1 itself, because rounding could leave the computed
            // value slightly off the end.
            const double t = (i == n - 1) ? t1 : t0 + (t1 - t0) * i / (n - 1);
            pts->SetValue(i + 1, to_gp(c.eval_position(t)));
            params->SetValue(i + 1, t);
        }
        Handle(Geom_BSplineCurve) b = occt_guarded(geom_error::CONSTRUCTION_FAILED, where, [&] {
            GeomAPI_Interpolate interp(pts, params, Standard_False, Precision::Confusion());
            interp.Perform();
            if (!interp.IsDone()) {
                geom_raise(geom_error::CONSTRUCTION_FAILED, where);
            }
            return interp.Curve();
        });
        // The spline passes through the samples, so the error is measured between them. Twice as
        // many steps as spans, taken at their midpoints, fall a quarter and three quarters of the
        // way through each span: for 9 points at 1/32, 3/32 and so on of the range, while the
        // samples sit at multiples of 4/32.
        const double err = fit_error(c, *b, t0, t1, 2 * (n - 1));
        if (err <= tol) {
            if (actual_fit != nullptr) {
                *actual_fit = err;
            }
            return wrap_bs3(b);
        }
    }
    // Reached when even 2049 samples miss the tolerance.
    geom_raise(geom_error::CONSTRUCTION_FAILED, where, "the fit tolerance was not reached");
}

bs3_curve bs3_curve_interp(int n, const QOR::position* pts, const QOR::vector* start_dir,
                           const QOR::vector* end_dir, double fit, double* actual_fit) {
    const char* where = "bs3_curve_interp";
    if (pts == nullptr || n < 2) {
        geom_raise(geom_error::INVALID_ARGUMENT, where, "at least two points are needed");
    }
    return occt_guarded(geom_error::CONSTRUCTION_FAILED, where, [&] {
        Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, n);
        double chord = 0.0;
        for (int i = 0; i < n; ++i) {
            points->SetValue(i + 1, to_gp(pts[i]));
            if (i > 0) {
                chord += QOR::distance(pts[i], pts[i - 1]);
            }
        }
        GeomAPI_Interpolate interp(points, Standard_False, Precision::Confusion());
        // The engine takes both end tangents or neither, so if one direction is missing the chord
        // at that end stands in. For (0,0,0), (3,0,0), (3,4,0) the chord sum is 7; without a start
        // direction the first chord (3,0,0) gives the tangent (7, 0, 0).
        if (start_dir != nullptr || end_dir != nullptr) {
            // Directions are scaled to the chord length, the speed of a
            // chord-length parametrisation.
            const auto scaled = [chord](const QOR::vector* d, const QOR::position& a,
                                        const QOR::position& b) {
                const QOR::vector v = d != nullptr ? *d : (b - a);
                return to_gp(QOR::normalise(v) * chord);
            };
            interp.Load(scaled(start_dir, pts[0], pts[1]), scaled(end_dir, pts[n - 2], pts[n - 1]),
                        Standard_True);
        }
        interp.Perform();
        if (!interp.IsDone()) {
            geom_raise(geom_error::CONSTRUCTION_FAILED, where);
        }
        if (actual_fit != nullptr) {
            *actual_fit = 0.0;
        }
        (void)fit;
        return wrap_bs3(interp.Curve());
    });
}

bs3_curve bs3_curve_interp_knots(int n, const QOR::position* pts, const double* params,
                                 const QOR::vector* start_deriv, const QOR::vector* end_deriv) {
    const char* where = "bs3_curve_interp_knots";
    if (pts == nullptr || params == nullptr || n < 2) {
        geom_raise(geom_error::INVALID_ARGUMENT, where, "at least two points are needed");
    }
    return occt_guarded(geom_error::CONSTRUCTION_FAILED, where, [&] {
        Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, n);
        Handle(TColStd_HArray1OfReal) t = new TColStd_HArray1OfReal(1, n);
        for (int i = 0; i < n; ++i) {
            points->SetValue(i + 1, to_gp(pts[i]));
            t->SetValue(i + 1, params[i]);
        }
        // The given values become the spline's parameters at the points, so they have to increase
        // from point to point.
        GeomAPI_Interpolate interp(points, t, Standard_False, Precision::Confusion());
        if (start_deriv != nullptr && end_deriv != nullptr) {
            // Standard_False passes the derivatives on unscaled: with the parameters prescribed,
            // their length is the speed wanted at the ends.
            interp.Load(to_gp(*start_deriv), to_gp(*end_deriv), Standard_False);
        }
        interp.Perform();
        if (!interp.IsDone()) {
            geom_raise(geom_error::CONSTRUCTION_FAILED, where);
        }
        return wrap_bs3(interp.Curve());
    });
}

// Knots, multiplicities, weights and degree are handed over as they are, so the result keeps the
// parametrisation and the periodic form of the 2-D curve; only a zero z is added to each pole.
bs3_curve bs3_curve_from_bs2(const bs2_curve_def* bs2) {
    const auto& c = engine_curve(bs2, "bs3_curve_from_bs2");
    return occt_guarded(geom_error::CONSTRUCTION_FAILED, "bs3_curve_from_bs2", [&] {
        TColgp_Array1OfPnt poles(1, c->NbPoles());
        for (int i = 1; i <= c->NbPoles(); ++i) {
            poles(i) = gp_Pnt(c->Pole(i).X(), c->Pole(i).Y(), 0.0);
        }
        TColStd_Array1OfReal weights(1, c->NbPoles());
        c->Weights(weights);
        Handle(Geom_BSplineCurve) b =
            c->IsRational() ? new Geom_BSplineCurve(poles, weights, c->Knots(), c->Multiplicities(),
                                                    c->Degree(), c->IsPeriodic())
                            : new Geom_BSplineCurve(poles, c->Knots(), c->Multiplicities(),
                                                    c->Degree(), c->IsPeriodic());
        return wrap_bs3(b);
    });
}

namespace {

bs3_curve param_line(const bs3_surf_def* sur, double value, bool u_line, const char* where) {
    const auto& s = engine_surface(sur, where);
    return occt_guarded(geom_error::CONSTRUCTION_FAILED, where, [&] {
        // VIso holds v fixed and so runs along u, which is why a u line asks for VIso and a v line
        // for UIso. value is the parameter held fixed, not the one that varies.
        Handle(Geom_Curve) iso = u_line ? s->VIso(value) : s->UIso(value);
        Handle(Geom_BSplineCurve) b = Handle(Geom_BSplineCurve)::DownCast(iso);
        // The iso line comes back as a general curve; a cast that does not fit gives a null
        // handle, which is stopped here before wrap_bs3.
        if (b.IsNull()) {
            geom_raise(geom_error::CONSTRUCTION_FAILED, where);
        }
        return wrap_bs3(b);
    });
}

}  // namespace

bs3_curve bs3_curve_u_param_line(const bs3_surf_def* sur, double v) {
    return param_line(sur, v, true, "bs3_curve_u_param_line");
}

bs3_curve bs3_curve_v_param_line(const bs3_surf_def* sur, double u) {
    return param_line(sur, u, false, "bs3_curve_v_param_line");
}
