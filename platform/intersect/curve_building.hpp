#pragma once
// Building and extending curve values.

#include "platform/base/interval.hpp"
#include "platform/geom/spline_types.hpp"

class curve;
class surface;

// Builds a curve value from a spline and the two surfaces the curve should
// lie on. The result is
//   - an intcurve on both surfaces (int_int_cur, subtype 23) when the
//     spline lies on both within the fit tolerance;
//   - a parameter line of a spline surface (par_int_cur, subtype 22) when it
//     lies on one spline surface along one of its parameter lines;
//   - otherwise a plain spline intcurve (exact_int_cur, subtype 21), unless
//     `allow_exact` is clear.
class MAKE_CURVE {
  public:
    // The spline and surfaces are copied; either surface may be null.
    // fitol <= 0 means resfit.
    MAKE_CURVE(const bs3_curve_def* spline, const surface* surf1, const surface* surf2,
               double fitol = -1.0);
    ~MAKE_CURVE();
    MAKE_CURVE(const MAKE_CURVE&) = delete;
    MAKE_CURVE& operator=(const MAKE_CURVE&) = delete;

    // The first flag: a spline that leaves its surfaces may still come back
    // as a plain spline intcurve.
    bool allow_exact = true;
    // The second flag: intcurves on both surfaces carry fitted pcurves.
    bool fit_pcurves = false;

    // A new curve owned by the caller, or null when none can be built (an
    // ordinary error on the way also gives null; interrupts pass).
    curve* make_curve();
    // The intcurve subtype of the last result (21, 22 or 23); 0 before a
    // result or after a failure.
    int result_subtype() const { return subtype_; }
    // The largest distance of the spline from the surfaces it was built on.
    double deviation() const { return deviation_; }

  private:
    curve* build();

    bs3_curve spline_ = nullptr;
    surface* surf1_ = nullptr;
    surface* surf2_ = nullptr;
    double fitol_;
    int subtype_ = 0;
    double deviation_ = 0.0;
};

// Which ends an extension moved.
struct extension_info {
    bool extended_low = false;
    bool extended_high = false;
};

// Extends c in place so that its parameter range holds `target`. A
// straight and a periodic curve only have their limit widened; a
// non-periodic intcurve's spline grows at each end that must reach further,
// keeping its old part and parameters exactly and continuing each end with
// the polynomial of its end span (so the join is as smooth as the spline). With `widen_limit` a
// limited curve's limit grows to hold the target as well. Raises EXTENSION_FAILED when the spline
// cannot grow and INVALID_ARGUMENT for an empty or unbounded target on a spline.
void extend_curve(curve& c, const QOR::interval& target, bool widen_limit = true,
                  extension_info* info = nullptr);
