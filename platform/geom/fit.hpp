#pragma once
// Fitting and simplification services on values: pcurve fitting by
// projection, refitting of spline data, facet sifting, and the line and
// circle simplifier. These never call back into higher layers; the entity
// services (pcurves on coedges, edge simplification) are built on them.

#include "platform/base/errors.hpp"
#include "platform/base/interval.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/geom/spline_types.hpp"

class curve;
class intcurve;
class pcurve;
class spline;
class surface;

// Removes facet points that the chord of their neighbours passes within
// tol of (tol <= 0: resfit), in place, keeping both ends. Answers the count
// kept; callers treat fewer than 2 as failure.
int sift_points(qstd::qor_vector<QOR::position>& points, qstd::qor_vector<double>& params,
                double tol = -1.0);

// A bs2 curve of c over `range` on s: c's points are projected onto s (each
// from the previous foot, so that the uv track stays on one branch across a
// seam), interpolated at c's parameters (piece by piece between the knots
// where c may turn a corner), and refined until S(uv(t)) stays
// within fit of c(t) (fit <= 0: resfit). Raises a "geom/values" error when
// the fit cannot be reached. The bs2 curve runs over `range`.
bs2_curve fit_bs2_to_surface(const curve& c, const QOR::interval& range, const surface& s,
                             double fit = -1.0, double* actual_fit = nullptr);
// The largest distance between S(bs(t)) and c(t) at `per_span` evenly
// spaced parameters inside each knot span of bs within `range`: how far a
// fitted pcurve lies from its curve between the points it was fitted
// through, which is where it parts from it.
double projection_fit_deviation(const curve& c, const QOR::interval& range, const surface& s,
                                const bs2_curve_def* bs, int per_span);
// The same as a pcurve value, owned by the caller.
pcurve* make_pcurve_by_projection(const curve& c, const QOR::interval& range, const surface& s,
                                  double fit = -1.0);

// New spline data for an intcurve: a parameter line is rebuilt from its
// surface, other kinds are refitted from their own data within tol. Answers
// false (and leaves `refit` null) when there is nothing to refit from.
bool refit_bs3_curve(const intcurve& ic, double tol, int flag, bs3_curve& refit);

// A straight or circle that stays within tol of c over `range`, as a new
// curve limited to the range, or null when neither fits. Lines are tested by
// the chord, circles through three points and checked at samples. A call
// made while another runs on the same thread answers null at once.
curve* simplify_curve_to_line_or_circle(const curve& c, const QOR::interval& range, double tol);

// The API form: `new_curve` is set (owned by the caller) or left null. The
// outcome fails only when the curve could not be examined.
outcome api_simplify_curve_geometry(const curve& c, curve*& new_curve, double tol);

// Spline patches that replace a vertex-blend surface: its approximating bs3
// surface, copied, as the one patch (appended to `patches`, owned by the
// caller). Any other spline gives no patch and fails with INVALID_ARGUMENT.
outcome api_make_VBL_output_surfaces(const spline& srf, double fit, double tol, int flag, int& n,
                                     qstd::qor_vector<bs3_surface>& patches);
