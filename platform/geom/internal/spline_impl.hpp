#pragma once
// The engine objects behind the opaque spline handles, and the conversion
// between the engine's (distinct knots, multiplicities) and the full knot
// arrays of the array form.

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <vector>

#include "platform/base/memory.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/spline_types.hpp"

struct bs2_curve_def : public QOR::QOR_heap {
    Handle(Geom2d_BSplineCurve) cur;
};

struct bs3_curve_def : public QOR::QOR_heap {
    Handle(Geom_BSplineCurve) cur;
    // Set by bs3_curve_set_closed for a curve that is closed within a
    // tolerance coarser than the engine's own test.
    bool marked_closed = false;
};

struct bs3_surf_def : public QOR::QOR_heap {
    Handle(Geom_BSplineSurface) sur;
    int pole_u = bs3_pole::none;
    int pole_v = bs3_pole::none;
};

namespace geom_internal {

bs2_curve wrap_bs2(Handle(Geom2d_BSplineCurve) cur);
bs3_curve wrap_bs3(Handle(Geom_BSplineCurve) cur);
bs3_surface wrap_bs3_surface(Handle(Geom_BSplineSurface) sur);

// The engine curve of a handle; raises "no spline data" for a null handle.
const Handle(Geom_BSplineCurve) & engine_curve(const bs3_curve_def* bs, const char* where);
const Handle(Geom2d_BSplineCurve) & engine_curve(const bs2_curve_def* bs, const char* where);
const Handle(Geom_BSplineSurface) & engine_surface(const bs3_surf_def* bs, const char* where);

// The full knot array of one direction; periodic knots are run on so that
// the array has (poles + degree) control points' worth of entries.
qstd::qor_vector<double> full_knots(const TColStd_Array1OfReal& knots,
                                    const TColStd_Array1OfInteger& mults, int degree,
                                    bool periodic);

struct distinct_knots {
    std::vector<double> values;
    std::vector<int> mults;
    int engine_poles = 0;  // control points the engine keeps
    int pole_shift = 0;    // see periodic_pole_shift
};

// The engine starts a periodic spline's knot sequence (first knot's
// multiplicity - 1) knots later than the array form, so its first control
// point is the array's point at this index.
int periodic_pole_shift(int first_mult, bool periodic);

// The array index of engine pole `engine` (0-based), and back.
inline int array_index_of_pole(int engine, int shift, int engine_poles) {
    return (engine + shift) % engine_poles;
}
inline int pole_of_array_index(int index, int shift, int engine_poles) {
    return ((index - shift) % engine_poles + engine_poles) % engine_poles;
}

// The inverse of full_knots. `array_poles` is the number of control points in
// the array form; raises INVALID_ARGUMENT when the counts do not fit.
distinct_knots split_full_knots(const double* knots, int num_knots, int degree, bool periodic,
                                int array_poles, double knot_tol, const char* where);

// The knots mapped linearly so that the range [f0, f1] becomes [lo, hi];
// knots at the range ends land exactly on lo and hi.
TColStd_Array1OfReal reparametrised_knots(const TColStd_Array1OfReal& knots, double f0, double f1,
                                          double lo, double hi);
// After the engine reversed a curve over [f0, f1] (t to f0 + f1 - t), the
// knots that make the reversal t to -t instead.
TColStd_Array1OfReal negated_range_knots(const TColStd_Array1OfReal& knots, double f0, double f1);

// Checks the control points of a curve's array form: a periodic curve's
// last `degree` points repeat its first ones (within tol), and weights are
// positive. Raises INVALID_ARGUMENT, naming `where`.
template <class Point, class Gap>
void check_curve_points(const Point* ctrlpts, const double* weights, int num_pts,
                        const distinct_knots& k, int degree, bool periodic, double tol, Gap gap,
                        const char* where) {
    for (int i = 0; periodic && i < degree; ++i) {
        if (gap(ctrlpts[i], ctrlpts[k.engine_poles + i]) > tol) {
            geom_raise(geom_error::INVALID_ARGUMENT, where,
                       "periodic control points do not repeat");
        }
    }
    for (int i = 0; weights != nullptr && i < num_pts; ++i) {
        if (!(weights[i] > 0.0)) {
            geom_raise(geom_error::INVALID_ARGUMENT, where, "weights must be positive");
        }
    }
}

TColStd_Array1OfReal to_array(const std::vector<double>& values);
TColStd_Array1OfInteger to_array(const std::vector<int>& values);

}  // namespace geom_internal

#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>
#include <gp_Vec2d.hxx>

namespace geom_internal {

inline gp_Pnt to_gp(const QOR::position& p) {
    return {p.x(), p.y(), p.z()};
}
inline gp_Vec to_gp(const QOR::vector& v) {
    return {v.x(), v.y(), v.z()};
}
inline gp_Pnt2d to_gp(const QOR::par_pos& p) {
    return {p.u(), p.v()};
}
inline QOR::position from_gp(const gp_Pnt& p) {
    return {p.X(), p.Y(), p.Z()};
}
inline QOR::vector from_gp(const gp_Vec& v) {
    return {v.X(), v.Y(), v.Z()};
}
inline QOR::par_pos from_gp(const gp_Pnt2d& p) {
    return {p.X(), p.Y()};
}
inline QOR::par_vec from_gp(const gp_Vec2d& v) {
    return {v.X(), v.Y()};
}

// The given knot tolerance, or by default spline_knot_tolerance lowered
// below the closest pair of distinct knots: the engine keeps two knots apart
// down to a few units of their last digit, and joining such a pair would give
// an end knot more than degree + 1 repeats, so that the poles no longer fit
// (a spline read from a file, or saved and restored, must come back as it
// was).
inline double knot_tol_or_default(double knot_tol, const double* knots, int num_knots) {
    if (knot_tol > 0.0) {
        return knot_tol;
    }
    double tol = spline_knot_tolerance;
    for (int i = 1; knots != nullptr && i < num_knots; ++i) {
        const double gap = knots[i] - knots[i - 1];
        if (gap > 0.0 && 0.5 * gap < tol) {
            tol = 0.5 * gap;
        }
    }
    return tol;
}

}  // namespace geom_internal
