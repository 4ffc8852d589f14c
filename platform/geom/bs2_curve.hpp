#pragma once
// bs2 curves: B-spline curves in a surface's parameter plane, behind an
// opaque handle. Ownership as in spline_types.hpp.

#include "platform/base/box.hpp"
#include "platform/base/interval.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/geom/spline_types.hpp"

QOR::par_pos bs2_curve_position(double t, const bs2_curve_def* bs);
// The point and its first derivative.
void bs2_curve_eval(double t, const bs2_curve_def* bs, QOR::par_pos& uv, QOR::par_vec* d1 = nullptr,
                    QOR::par_vec* d2 = nullptr);
// The parameter of the point of the curve nearest uv (global search, or a
// local one from the guess).
double bs2_curve_invert(const QOR::par_pos& uv, const bs2_curve_def* bs,
                        const double* guess = nullptr);

// The uv box of the curve, widened by tol.
QOR::par_box bs2_curve_box(const bs2_curve_def* bs, double tol);
// Interpolates the uv points with the given end directions (zero: free
// end); null when it cannot be made.
bs2_curve bs2_curve_interp(int n, const QOR::par_pos* pts, const QOR::par_vec& start_dir,
                           const QOR::par_vec& end_dir);
// Linearly reparametrises in place to [lo, hi].
void bs2_curve_reparam(bs2_curve bs, double lo, double hi);
// A copy; null when there is nothing to copy.
bs2_curve bs2_curve_copy(const bs2_curve_def* bs);
// A new curve over the part of the range inside `range`; never the input.
bs2_curve bs2_curve_subset(const bs2_curve_def* bs, const QOR::interval& range);
double bs2_curve_knottol();
// From the array form. `closed` and `periodic` give the form; the control
// points and knots follow the array-form rules of spline_types.hpp.
bs2_curve bs2_curve_from_ctrlpts(int degree, bool rational, int closed, int periodic, int num_pts,
                                 const QOR::par_pos* ctrlpts, const double* weights,
                                 double point_tol, int num_knots, const double* knots,
                                 double knot_tol = -1.0);
bs2_curve bs2_curve_from_array(const bs2_curve_array& a, double point_tol = 0.0,
                               double knot_tol = -1.0);
bs2_curve_array bs2_curve_to_array(const bs2_curve_def* bs);
// The straight segment uv0 to uv1 on [0, 1]; null when the points coincide
// within tol.
bs2_curve bs2_curve_make_line(const QOR::par_pos& uv0, const QOR::par_pos& uv1, double tol);

QOR::interval bs2_curve_range(const bs2_curve_def* bs);
int bs2_curve_degree(const bs2_curve_def* bs);
bool bs2_curve_rational(const bs2_curve_def* bs);
// The full knot array.
qstd::qor_vector<double> bs2_curve_knots(const bs2_curve_def* bs);
qstd::qor_vector<QOR::par_pos> bs2_curve_control_points(const bs2_curve_def* bs);
bool bs2_curve_periodic(const bs2_curve_def* bs);
// Periodic, or ends within resabs.
bool bs2_curve_closed(const bs2_curve_def* bs);
bool bs2_curve_open(const bs2_curve_def* bs);
// Every control point has the same u (v) within tol: the curve is a v (u)
// parameter line.
bool bs2_curve_is_constant_u(const bs2_curve_def* bs, double tol);
bool bs2_curve_is_constant_v(const bs2_curve_def* bs, double tol);
// Reverses in place; the range becomes [-hi, -lo].
void bs2_curve_reverse(bs2_curve bs);
// Moves every control point by d.
void bs2_curve_shift(bs2_curve bs, const QOR::par_vec& d);
bool bs2_curve_same(const bs2_curve_def* a, const bs2_curve_def* b, double tol);
