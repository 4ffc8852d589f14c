#pragma once
// Single geometry evaluations run under the error trap: each answers 1 on
// success and 0 when the evaluation raised an ordinary error, which is then
// swallowed (no pending error is left and nothing is rolled back). An
// interrupt and the unrecoverable error pass on to the caller's frame.
//
// Outputs a wrapper does not reset on failure hold whatever the evaluation
// wrote before it raised: callers must not read them after a 0.

#include "platform/base/interval.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/geom/spline_types.hpp"

class curve;
class intcurve;
class pcurve;
class surface;

int zm_wrap_curve_point_perp(const curve& c, const QOR::position& point, QOR::position* foot,
                             QOR::unit_vector* tangent, const double* guess, double* actual,
                             int weak);
// The parameter of the point's foot. On 0 the parameter is written all the
// same and means nothing.
int zm_wrap_curve_param(const curve& c, double* parameter, const QOR::position& point,
                        const double* guess);
int zm_wrap_surface_point_perp(const surface& s, const QOR::position& point, QOR::position* foot,
                               QOR::unit_vector* normal, const QOR::par_pos* guess,
                               QOR::par_pos* actual, int weak);
int zm_wrap_surface_param(const surface& s, QOR::par_pos* uv, const QOR::position& point,
                          const QOR::par_pos* guess);
int zm_wrap_bs3_curve_invert(double* parameter, const QOR::position& point, double tolerance,
                             const bs3_curve_def* bs);
int zm_wrap_bs3_curve_perp(const QOR::position& point, const bs3_curve_def* bs, QOR::position* foot,
                           QOR::unit_vector* tangent, const double* guess, double* actual);
int zm_wrap_bs3_surface_invert(QOR::par_pos* uv, const QOR::position& point,
                               const bs3_surf_def* bs);
int zm_wrap_bs3_surface_perp(const QOR::position& point, const bs3_surf_def* bs,
                             QOR::position* foot, QOR::unit_vector* normal);
// result: the new subset curve, owned by the caller; null on 0.
int zm_wrap_bs3_curve_subset(bs3_curve& result, const bs3_curve_def* bs, const QOR::interval& range,
                             double tolerance);
int zm_wrap_curve_eval_position(const curve& c, double parameter, QOR::position* point);
// The uv of the pcurve at *parameter; `near` is the model-space point the
// evaluation may start from (this pcurve kind does not need it).
int zm_wrap_pcurve_eval_position(const pcurve& pc, QOR::par_pos* uv, const QOR::position& near,
                                 const double* parameter);
// result: a new intcurve on the bs3 curve, owned by the caller (it then owns
// bs too); null on 0, and the caller still owns bs.
int zm_wrap_make_intcurve(intcurve*& result, bs3_curve bs, double fit_tolerance,
                          const surface* first, const surface* second);
// copy: an extended copy of the intcurve reaching over `reach`. The caller
// owns copy on both results: on 0 it holds the unextended copy, or null when
// no copy could be made.
int zm_wrap_extend_intcurve(const intcurve& ic, curve*& copy, const QOR::interval& reach);
