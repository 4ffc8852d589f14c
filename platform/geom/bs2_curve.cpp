/*
 * Evaluates, inverts, builds and edits B-spline curves in a surface's parameter plane, with OCCT's
 * Geom2d_BSplineCurve doing the geometry. Most functions first fetch the engine curve through
 * engine_curve, passing their own name, and run the OCCT work that may throw inside occt_guarded
 * under an error code of their own. Array input and straight lines are built through
 * bs2_curve_from_ctrlpts, and bs2_curve_to_array is the way back. Reparametrising, reversing and
 * shifting alter the caller's curve in place, while copying and subsetting hand out a new one.
 */
#include "platform/geom/bs2_curve.hpp"

#include <BSplCLib.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Precision.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>

#include <algorithm>
#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/geom/internal/foot_search.hpp"
#include "platform/geom/internal/occt_guard.hpp"
#include "platform/geom/internal/spline_impl.hpp"

using namespace geom_internal;

QOR::par_pos bs2_curve_position(double t, const bs2_curve_def* bs) {
    const auto& c = engine_curve(bs, "bs2_curve_position");
    return occt_guarded(geom_error::EVALUATION_FAILED, "bs2_curve_position",
                        [&] { return from_gp(c->Value(t)); });
}

void bs2_curve_eval(double t, const bs2_curve_def* bs, QOR::par_pos& uv, QOR::par_vec* d1,
                    QOR::par_vec* d2) {
    const auto& c = engine_curve(bs, "bs2_curve_eval");
    occt_guarded(geom_error::EVALUATION_FAILED, "bs2_curve_eval", [&] {
        gp_Pnt2d p;
        gp_Vec2d v1;
        gp_Vec2d v2;
        // D2 works out both derivatives whatever the caller asked for, so a null d1 or d2 saves
        // only the copy. The outputs are written after it returns, so they keep their old values
        // if it throws.
        c->D2(t, p, v1, v2);
        uv = from_gp(p);
        if (d1 != nullptr) {
            *d1 = from_gp(v1);
        }
        if (d2 != nullptr) {
            *d2 = from_gp(v2);
        }
    });
}

// With a guess, a Newton search starts there and a converged result is returned at once, without
// comparing it with other feet on the curve. With no guess, or when Newton fails to converge, the
// global search decides, so a poor guess costs time but need not cause a failure.
double bs2_curve_invert(const QOR::par_pos& uv, const bs2_curve_def* bs, const double* guess) {
    const auto& c = engine_curve(bs, "bs2_curve_invert");
    // The parameter plane is searched as the plane z = 0.
    const auto eval = [&c](double t, curve_sample& s) {
        gp_Pnt2d p;
        gp_Vec2d v1;
        gp_Vec2d v2;
        c->D2(t, p, v1, v2);
        s.point = {p.X(), p.Y(), 0.0};
        s.d1 = {v1.X(), v1.Y(), 0.0};
        s.d2 = {v2.X(), v2.Y(), 0.0};
    };
    curve_domain domain;
    domain.range = bs2_curve_range(bs);
    // A period of 0.0 stands for a curve that is not periodic.
    domain.period = c->IsPeriodic() ? c->Period() : 0.0;
    const QOR::position p(uv.u(), uv.v(), 0.0);
    return occt_guarded(geom_error::PROJECTION_FAILED, "bs2_curve_invert", [&] {
        if (guess != nullptr) {
            const curve_foot local = curve_newton(eval, domain, p, *guess);
            if (local.converged) {
                return local.t;
            }
        }
        const auto point_at = [&c](double t) {
            const gp_Pnt2d q = c->Value(t);
            return QOR::position(q.X(), q.Y(), 0.0);
        };
        // The last argument grows with the curve's complexity within fixed limits: 10 poles of
        // degree 3 give 4 * 13 = 52, a two-pole line gives 12 and is raised to 16, and from poles
        // plus degree of 100 upwards it stays at 400.
        return curve_global(eval, point_at, domain, p,
                            std::clamp(4 * (c->NbPoles() + c->Degree()), 16, 400))
            .t;
    });
}

// Joins the control points rather than points on the curve. A B-spline with positive weights lies
// within the hull of its poles, so the box contains the curve but can be larger than it.
QOR::par_box bs2_curve_box(const bs2_curve_def* bs, double tol) {
    const auto& c = engine_curve(bs, "bs2_curve_box");
    QOR::par_box b;
    for (int i = 1; i <= c->NbPoles(); ++i) {
        const QOR::par_pos p = from_gp(c->Pole(i));
        b = b | QOR::par_box(p, p);
    }
    return b.widened(tol);
}

bs2_curve bs2_curve_interp(int n, const QOR::par_pos* pts, const QOR::par_vec& start_dir,
                           const QOR::par_vec& end_dir) {
    if (pts == nullptr || n < 2) {
        return nullptr;
    }
    try {
        Handle(TColgp_HArray1OfPnt2d) points = new TColgp_HArray1OfPnt2d(1, n);
        double chord = 0.0;
        for (int i = 0; i < n; ++i) {
            points->SetValue(i + 1, to_gp(pts[i]));
            if (i > 0) {
                chord += (pts[i] - pts[i - 1]).len();
            }
        }
        // OCCT throws when consecutive points are closer than this tolerance; the handler below
        // turns that into a null result.
        Geom2dAPI_Interpolate interp(points, Standard_False, Precision::PConfusion());
        const double ls = start_dir.len();
        const double le = end_dir.len();
        // The directions are used only as a pair: if either has zero length, neither is loaded and
        // both ends are free.
        if (ls > 0.0 && le > 0.0) {
            // Only the direction of the input counts, since each vector is rescaled to the summed
            // chord length. With a chord of 10, a start_dir of (0, 2) is loaded as (0, 10).
            interp.Load(gp_Vec2d(start_dir.du() * chord / ls, start_dir.dv() * chord / ls),
                        gp_Vec2d(end_dir.du() * chord / le, end_dir.dv() * chord / le),
                        Standard_True);
        }
        interp.Perform();
        if (!interp.IsDone()) {
            return nullptr;
        }
        return wrap_bs2(interp.Curve());
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

void bs2_curve_reparam(bs2_curve bs, double lo, double hi) {
    const auto& c = engine_curve(bs, "bs2_curve_reparam");
    // Written as a negation so that a NaN bound is rejected too.
    if (!(hi > lo)) {
        geom_raise(geom_error::INVALID_ARGUMENT, "bs2_curve_reparam", "empty range");
    }
    occt_guarded(geom_error::OPERATION_FAILED, "bs2_curve_reparam", [&] {
        // Only the knots change. Poles and weights stay, so the shape is kept while derivatives
        // scale inversely with the range length.
        c->SetKnots(
            reparametrised_knots(c->Knots(), c->FirstParameter(), c->LastParameter(), lo, hi));
    });
}

bs2_curve bs2_curve_copy(const bs2_curve_def* bs) {
    if (bs == nullptr || bs->cur.IsNull()) {
        return nullptr;
    }
    // OCCT's Copy returns the base geometry type, hence the downcast before wrapping.
    return wrap_bs2(Handle(Geom2d_BSplineCurve)::DownCast(bs->cur->Copy()));
}

bs2_curve bs2_curve_subset(const bs2_curve_def* bs, const QOR::interval& range) {
    const auto& c = engine_curve(bs, "bs2_curve_subset");
    const QOR::interval r = bs2_curve_range(bs);
    // An open-ended request is trimmed to the curve: [0.5, 2] on a curve over [0, 1] becomes [0.5,
    // 1]. A periodic curve keeps the request as given, because it may run across the seam.
    const QOR::interval want = c->IsPeriodic() ? range : (range & r);
    if (want.empty() || want.length() <= bs2_curve_knottol()) {
        geom_raise(geom_error::INVALID_ARGUMENT, "bs2_curve_subset", "empty range");
    }
    // The owner holds the copy while Segment may still throw, and release passes it to the caller
    // only on success.
    bs2_curve_owner out(bs2_curve_copy(bs));
    occt_guarded(geom_error::OPERATION_FAILED, "bs2_curve_subset", [&] {
        // A non-periodic curve wanted over its full range is already complete as a copy, so the
        // cut is skipped.
        if (c->IsPeriodic() || want.low() != r.low() || want.high() != r.high()) {
            out->cur->Segment(want.low(), want.high());
        }
    });
    return out.release();
}

double bs2_curve_knottol() {
    return spline_knot_tolerance;
}

// Splits the full knot array into distinct values with multiplicities, checks the points against
// them, and only then builds the engine curve. `closed` has no effect here: whether a non-periodic
// curve is closed is later read from its end points.
bs2_curve bs2_curve_from_ctrlpts(int degree, bool rational, int closed, int periodic, int num_pts,
                                 const QOR::par_pos* ctrlpts, const double* weights,
                                 double point_tol, int num_knots, const double* knots,
                                 double knot_tol) {
    const char* where = "bs2_curve_from_ctrlpts";
    (void)closed;
    if (ctrlpts == nullptr || (rational && weights == nullptr)) {
        geom_raise(geom_error::INVALID_ARGUMENT, where, "missing control points or weights");
    }
    const bool is_periodic = periodic != 0;
    const distinct_knots k =
        split_full_knots(knots, num_knots, degree, is_periodic, num_pts,
                         knot_tol_or_default(knot_tol, knots, num_knots), where);
    // The point tolerance never drops below resabs, so callers may pass 0.0.
    check_curve_points(
        ctrlpts, rational ? weights : nullptr, num_pts, k, degree, is_periodic,
        std::max(point_tol, QOR::get_resabs()),
        [](const QOR::par_pos& a, const QOR::par_pos& b) { return (a - b).len(); }, where);
    return occt_guarded(geom_error::CONSTRUCTION_FAILED, where, [&] {
        TColgp_Array1OfPnt2d poles(1, k.engine_poles);
        TColStd_Array1OfReal w(1, k.engine_poles);
        for (int i = 0; i < k.engine_poles; ++i) {
            // The engine's pole count and starting pole can differ from the array's, so poles and
            // weights must be read with the same offset to stay paired.
            const int at = i + k.pole_shift;
            poles(i + 1) = to_gp(ctrlpts[at]);
            w(i + 1) = rational ? weights[at] : 1.0;
        }
        Handle(Geom2d_BSplineCurve) c =
            rational ? new Geom2d_BSplineCurve(poles, w, to_array(k.values), to_array(k.mults),
                                               degree, is_periodic)
                     : new Geom2d_BSplineCurve(poles, to_array(k.values), to_array(k.mults), degree,
                                               is_periodic);
        return wrap_bs2(c);
    });
}

bs2_curve bs2_curve_from_array(const bs2_curve_array& a, double point_tol, double knot_tol) {
    return bs2_curve_from_ctrlpts(a.degree, a.rational, a.form == bs3_form::closed ? 1 : 0,
                                  a.form == bs3_form::periodic ? 1 : 0,
                                  static_cast<int>(a.ctrlpts.size()), a.ctrlpts.data(),
                                  a.rational ? a.weights.data() : nullptr, point_tol,
                                  static_cast<int>(a.knots.size()), a.knots.data(), knot_tol);
}

// A periodic curve is written with degree extra control points: 6 engine poles of degree 3 give 9
// entries, the surplus being repeats. Weights are filled only for a rational curve and otherwise
// stay empty.
bs2_curve_array bs2_curve_to_array(const bs2_curve_def* bs) {
    const auto& c = engine_curve(bs, "bs2_curve_to_array");
    bs2_curve_array a;
    a.degree = c->Degree();
    a.rational = c->IsRational();
    a.form = c->IsPeriodic() ? bs3_form::periodic
                             : (bs2_curve_closed(bs) ? bs3_form::closed : bs3_form::open);
    const int n = c->NbPoles();
    const int total = n + (c->IsPeriodic() ? a.degree : 0);
    const int shift = periodic_pole_shift(c->Multiplicity(1), c->IsPeriodic());
    for (int i = 0; i < total; ++i) {
        // The helper's index counts from 0, while OCCT numbers poles from 1.
        const int pole = pole_of_array_index(i, shift, n) + 1;
        a.ctrlpts.push_back(from_gp(c->Pole(pole)));
        if (a.rational) {
            a.weights.push_back(c->Weight(pole));
        }
    }
    a.knots = full_knots(c->Knots(), c->Multiplicities(), a.degree, c->IsPeriodic());
    return a;
}

bs2_curve bs2_curve_make_line(const QOR::par_pos& uv0, const QOR::par_pos& uv1, double tol) {
    // A negative tol counts as zero, so identical points still give null.
    if ((uv1 - uv0).len() <= std::max(tol, 0.0)) {
        return nullptr;
    }
    const QOR::par_pos pts[2] = {uv0, uv1};
    // Two poles of degree 1 need 2 + 1 + 1 = 4 knots. Doubling each end makes the line start
    // exactly at uv0 for t = 0 and finish at uv1 for t = 1.
    const double knots[4] = {0.0, 0.0, 1.0, 1.0};
    return bs2_curve_from_ctrlpts(1, false, 0, 0, 2, pts, nullptr, 0.0, 4, knots);
}

QOR::interval bs2_curve_range(const bs2_curve_def* bs) {
    const auto& c = engine_curve(bs, "bs2_curve_range");
    return {c->FirstParameter(), c->LastParameter()};
}

int bs2_curve_degree(const bs2_curve_def* bs) {
    return engine_curve(bs, "bs2_curve_degree")->Degree();
}

bool bs2_curve_rational(const bs2_curve_def* bs) {
    return engine_curve(bs, "bs2_curve_rational")->IsRational();
}

// Each distinct knot is repeated by its multiplicity, so a line with knots 0 and 1, both of
// multiplicity 2, gives 0, 0, 1, 1.
qstd::qor_vector<double> bs2_curve_knots(const bs2_curve_def* bs) {
    const auto& c = engine_curve(bs, "bs2_curve_knots");
    return full_knots(c->Knots(), c->Multiplicities(), c->Degree(), c->IsPeriodic());
}

// Taken from the array form, so a periodic curve's list includes the repeated points and is longer
// than the engine's pole count.
qstd::qor_vector<QOR::par_pos> bs2_curve_control_points(const bs2_curve_def* bs) {
    return bs2_curve_to_array(bs).ctrlpts;
}

bool bs2_curve_periodic(const bs2_curve_def* bs) {
    return engine_curve(bs, "bs2_curve_periodic")->IsPeriodic();
}

bool bs2_curve_closed(const bs2_curve_def* bs) {
    const auto& c = engine_curve(bs, "bs2_curve_closed");
    return c->IsPeriodic() || c->StartPoint().Distance(c->EndPoint()) <= QOR::get_resabs();
}

bool bs2_curve_open(const bs2_curve_def* bs) {
    return !bs2_curve_closed(bs);
}

namespace {

// Every pole is compared with the first, not with each other, so two poles may differ by up to
// twice tol: 0, 0.9 and -0.9 pass with a tol of 1.
bool constant_coordinate(const Geom2d_BSplineCurve& c, bool u, double tol) {
    const double first = u ? c.Pole(1).X() : c.Pole(1).Y();
    for (int i = 2; i <= c.NbPoles(); ++i) {
        if (std::abs((u ? c.Pole(i).X() : c.Pole(i).Y()) - first) > tol) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool bs2_curve_is_constant_u(const bs2_curve_def* bs, double tol) {
    return constant_coordinate(*engine_curve(bs, "bs2_curve_is_constant_u"), true, tol);
}

bool bs2_curve_is_constant_v(const bs2_curve_def* bs, double tol) {
    return constant_coordinate(*engine_curve(bs, "bs2_curve_is_constant_v"), false, tol);
}

void bs2_curve_reverse(bs2_curve bs) {
    const auto& c = engine_curve(bs, "bs2_curve_reverse");
    occt_guarded(geom_error::OPERATION_FAILED, "bs2_curve_reverse", [&] {
        // The old ends must be read before the curve is altered, as both steps below depend on
        // them. OCCT's Reverse keeps the range, turning knots 0, 1, 4 into 0, 3, 4; the second
        // step moves them to -4, -1, 0, so the point once at t is now at -t.
        const double f0 = c->FirstParameter();
        const double f1 = c->LastParameter();
        c->Reverse();
        c->SetKnots(negated_range_knots(c->Knots(), f0, f1));
    });
}

void bs2_curve_shift(bs2_curve bs, const QOR::par_vec& d) {
    const auto& c = engine_curve(bs, "bs2_curve_shift");
    // Knots and weights are untouched, so each parameter gives its former point moved by d.
    occt_guarded(geom_error::OPERATION_FAILED, "bs2_curve_shift",
                 [&] { c->Translate(gp_Vec2d(d.du(), d.dv())); });
}

// Compares the curves parameter by parameter, so the same trace run backwards or over another
// range does not count as equal. Two null pointers are equal through the first test; a null
// against a curve is not.
bool bs2_curve_same(const bs2_curve_def* a, const bs2_curve_def* b, double tol) {
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr || a->cur.IsNull() || b->cur.IsNull()) {
        return false;
    }
    const QOR::interval ra = bs2_curve_range(a);
    const QOR::interval rb = bs2_curve_range(b);
    if (std::abs(ra.low() - rb.low()) > bs2_curve_knottol() ||
        std::abs(ra.high() - rb.high()) > bs2_curve_knottol()) {
        return false;
    }
    // The sampling density follows both pole counts: two plain lines give 4 * (2 + 2) = 16 steps,
    // which is 17 points with both ends included.
    const int n = 4 * (a->cur->NbPoles() + b->cur->NbPoles());
    for (int i = 0; i <= n; ++i) {
        const double t = ra.interpolate(static_cast<double>(i) / n);
        if ((bs2_curve_position(t, a) - bs2_curve_position(t, b)).len() > tol) {
            return false;
        }
    }
    return true;
}
