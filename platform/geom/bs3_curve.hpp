#pragma once
// bs3 curves: 3-D B-spline curves behind an opaque handle.
//
// Ownership follows spline_types.hpp: every bs3_curve returned is new and
// owned by the caller; no function deletes an argument unless it says so.
// Failures raise a "geom/values" kernel error; functions documented to
// answer null or false do so instead of raising.

#include "platform/base/box.hpp"
#include "platform/base/interval.hpp"
#include "platform/base/transf.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/geom/spline_types.hpp"

class curve;
class straight;

// -------- evaluation and projection --------

QOR::position bs3_curve_position(double t, const bs3_curve_def* bs);
// The point and up to `nd` derivatives (0 to 3) at t; answers nd.
int bs3_curve_evaluate(double t, const bs3_curve_def* bs, QOR::position& pos,
                       QOR::vector* derivs = nullptr, int nd = 0);
QOR::vector bs3_curve_deriv(double t, const bs3_curve_def* bs);
// The unit tangent; the zero vector where the derivative vanishes.
QOR::unit_vector bs3_curve_tangent(double t, const bs3_curve_def* bs);
QOR::position bs3_curve_start(const bs3_curve_def* bs);
QOR::position bs3_curve_end(const bs3_curve_def* bs);
QOR::position bs3_curve_mid(const bs3_curve_def* bs);

// The foot of p: with a guess a local Newton iteration from it, falling back
// to a sampled global search only when the iteration fails; without a guess
// the global search.
void bs3_curve_perp(const QOR::position& p, const bs3_curve_def* bs, QOR::position* foot = nullptr,
                    QOR::unit_vector* tangent = nullptr, const double* guess = nullptr,
                    double* actual = nullptr);
// The parameter of p's foot; raises PROJECTION_FAILED when the foot lies
// farther than tol from p (tol <= 0: no distance check).
double bs3_curve_invert(const QOR::position& p, double tol, const bs3_curve_def* bs,
                        const double* guess = nullptr);
// A parameter good only as a guess: the nearest of a coarse sampling.
double bs3_curve_estimate_param(const bs3_curve_def* bs, const QOR::position& p);

// -------- ranges, sizes and tolerances --------

QOR::interval bs3_curve_range(const bs3_curve_def* bs);
bool bs3_curve_periodic(const bs3_curve_def* bs);
// Closed: periodic, marked closed, or ends within resabs.
bool bs3_curve_closed(const bs3_curve_def* bs);
bool bs3_curve_open(const bs3_curve_def* bs);
void bs3_curve_set_closed(bs3_curve bs);
bool bs3_curve_rational(const bs3_curve_def* bs);
int bs3_curve_degree(const bs3_curve_def* bs);
int bs3_curve_num_ctlpts(const bs3_curve_def* bs);
// The form code of the array form.
int bs3_curve_form(const bs3_curve_def* bs);
// Arc length over the range (the whole curve without one); never negative.
double bs3_curve_length(const bs3_curve_def* bs, const QOR::interval* range = nullptr);
// The parameter at the signed arc length from `base`.
double bs3_curve_length_param(const bs3_curve_def* bs, double base, double length);
double bs3_curve_knottol();
// The full knot array.
qstd::qor_vector<double> bs3_curve_knots(const bs3_curve_def* bs);
// 0 a point, 1 straight (dir set), 2 planar (dir is the normal), 3 otherwise.
int bs3_curve_dimension(const bs3_curve_def* bs, double tol, QOR::unit_vector* dir = nullptr);
QOR::box bs3_curve_box(const bs3_curve_def* bs, double tol = 0.0);

// -------- building --------

// A B-spline within `fit` of any curve over [t0, t1] (fit <= 0: resfit).
bs3_curve bs3_curve_make_cur(const curve& c, double t0, double t1, double fit = -1.0,
                             double* actual_fit = nullptr);
// The straight between its parameters t0 and t1, exactly (degree 1).
bs3_curve bs3_curve_make_str(const straight& line, double t0, double t1, double tol = 0.0);
// Interpolates the points, with optional end tangents (directions; their
// lengths are scaled to the chord). fit > 0 allows a toleranced fit.
bs3_curve bs3_curve_interp(int n, const QOR::position* pts, const QOR::vector* start_dir,
                           const QOR::vector* end_dir, double fit = 0.0,
                           double* actual_fit = nullptr);
// Interpolates the points at the given parameters, with optional end
// derivatives.
bs3_curve bs3_curve_interp_knots(int n, const QOR::position* pts, const double* params,
                                 const QOR::vector* start_deriv, const QOR::vector* end_deriv);
// From the array form; knot_tol <= 0 means bs3_curve_knottol(), lowered
// below the closest pair of distinct knots so that none are joined.
bs3_curve bs3_curve_from_ctrlpts(int degree, bool rational, int form, int num_pts,
                                 const QOR::position* ctrlpts, const double* weights,
                                 double point_tol, int num_knots, const double* knots,
                                 double knot_tol = -1.0);
bs3_curve bs3_curve_from_array(const bs3_curve_array& a, double point_tol = 0.0,
                               double knot_tol = -1.0);
bs3_curve_array bs3_curve_to_array(const bs3_curve_def* bs);
// The planar bs3 curve (u, v, 0) of a bs2 curve.
bs3_curve bs3_curve_from_bs2(const bs2_curve_def* bs2);
// The u parameter line at v and the v parameter line at u.
bs3_curve bs3_curve_u_param_line(const bs3_surf_def* sur, double v);
bs3_curve bs3_curve_v_param_line(const bs3_surf_def* sur, double u);

// -------- editing --------

// A copy; null when there is nothing to copy.
bs3_curve bs3_curve_copy(const bs3_curve_def* bs);
// Reverses the direction in place; the range becomes [-hi, -lo].
void bs3_curve_reverse(bs3_curve bs);
// Linearly reparametrises in place to [lo, hi].
void bs3_curve_reparam(bs3_curve bs, double lo, double hi);
// Splits in place at t: bs keeps the piece before t when keep_before, the
// piece after otherwise; the other piece is discarded. Raises when t is not
// inside the range. Answers bs.
bs3_curve bs3_curve_split(bs3_curve bs, double t, bool keep_before);
// A new curve over the part of the range inside `range`, with the original
// parameter values; never the input.
bs3_curve bs3_curve_subset(const bs3_curve_def* bs, const QOR::interval& range, double tol = 0.0,
                           double* actual_fit = nullptr);
// Raises the degree by one, in place.
void bs3_curve_degree_elevate(bs3_curve bs);
// Joins b after a into a new curve when a's end meets b's start within
// resabs; null otherwise. Neither a nor b is deleted or changed.
bs3_curve bs3_curve_connect(const bs3_curve_def* a, const bs3_curve_def* b, bool keep_params);
qstd::qor_vector<QOR::position> bs3_curve_control_points(const bs3_curve_def* bs);
qstd::qor_vector<double> bs3_curve_weights(const bs3_curve_def* bs);
// Sets control point i (0-based) and, for a rational curve, its weight.
void bs3_curve_set_ctrlpt(bs3_curve bs, int i, const QOR::position& p, double weight = 1.0);
void bs3_curve_transform(bs3_curve bs, const QOR::transf& t);
// Same shape and parametrisation within tol (compared at the knots and
// between them).
bool bs3_curve_same(const bs3_curve_def* a, const bs3_curve_def* b, double tol);

// -------- checks --------

struct bs3_curve_irregularity {
    int kind = 0;  // 0 a break of continuity of the asked order, 1 a zero derivative
    double param = 0.0;
};
// The places where the curve is less smooth than `order` (1 to 3).
qstd::qor_vector<bs3_curve_irregularity> bs3_curve_check_smoothness(const bs3_curve_def* bs,
                                                                    int order);

// Points along [lo, hi] whose chords stay within tol of the curve, at most
// max_points of them; exactly max_points when the cap was hit. Answers the
// count (0 on failure).
int bs3_curve_facet(const bs3_curve_def* bs, double lo, double hi, double tol, int max_points,
                    qstd::qor_vector<QOR::position>& points, qstd::qor_vector<double>& params);
