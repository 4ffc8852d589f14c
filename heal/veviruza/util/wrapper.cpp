/*
 * Runs single curve, surface and spline evaluations inside trapped_call, so an ordinary error
 * comes back as a 0 instead of unwinding through the caller. The lambdas capture by reference and
 * write straight into the caller's outputs. The two param functions reuse the point_perp wrappers
 * and keep just the parameter. Functions that hand out a new object set its pointer even on
 * failure, so ownership is settled by the time they return. No state is kept between calls.
 */
#include "heal/veviruza/util/wrapper.hpp"

#include "platform/base/error_trap.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/curve_building.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/util/wrapper";

// A copy of the intcurve rebuilt on a copy of its spline, reversed like
// it; null when the spline cannot be copied. The older behaviour went on
// with a null copy; it answers null as well instead of building on it.
curve* rebuilt_copy(const intcurve& ic) {
    // The owner holds the spline copy until an intcurve has taken it over.
    bs3_curve_owner spline(bs3_curve_copy(ic.cur()));
    if (!spline) {
        return nullptr;
    }
    intcurve rebuilt(spline.get());
    // The intcurve above now owns the spline; without this release two owners would free it.
    spline.release();
    // The copy is built on the bare spline, which does not carry the reversed flag of the source,
    // so the flip is applied again here.
    if (ic.reversed()) {
        rebuilt.negate();
    }
    return rebuilt.make_copy();
}

}  // namespace

int zm_wrap_curve_point_perp(const curve& c, const QOR::position& point, QOR::position* foot,
                             QOR::unit_vector* tangent, const double* guess, double* actual,
                             int weak) {
    // Any nonzero weak counts as true, so 2 acts like 1.
    return trapped_call(
        [&] { c.point_perp(point, foot, tangent, nullptr, guess, actual, weak != 0); });
}

int zm_wrap_curve_param(const curve& c, double* parameter, const QOR::position& point,
                        const double* guess) {
    // Locals that take the foot and tangent, which are dropped on return.
    QOR::position foot;
    QOR::unit_vector tangent;
    return zm_wrap_curve_point_perp(c, point, &foot, &tangent, guess, parameter, 0);
}

int zm_wrap_surface_point_perp(const surface& s, const QOR::position& point, QOR::position* foot,
                               QOR::unit_vector* normal, const QOR::par_pos* guess,
                               QOR::par_pos* actual, int weak) {
    return trapped_call([&] { s.point_perp(point, foot, normal, guess, actual, weak != 0); });
}

int zm_wrap_surface_param(const surface& s, QOR::par_pos* uv, const QOR::position& point,
                          const QOR::par_pos* guess) {
    return zm_wrap_surface_point_perp(s, point, nullptr, nullptr, guess, uv, 0);
}

int zm_wrap_bs3_curve_invert(double* parameter, const QOR::position& point, double tolerance,
                             const bs3_curve_def* bs) {
    // The assignment runs after the inversion has returned, so a raise leaves *parameter at its
    // previous value.
    return trapped_call([&] { *parameter = bs3_curve_invert(point, tolerance, bs); });
}

int zm_wrap_bs3_curve_perp(const QOR::position& point, const bs3_curve_def* bs, QOR::position* foot,
                           QOR::unit_vector* tangent, const double* guess, double* actual) {
    return trapped_call([&] { bs3_curve_perp(point, bs, foot, tangent, guess, actual); });
}

int zm_wrap_bs3_surface_invert(QOR::par_pos* uv, const QOR::position& point,
                               const bs3_surf_def* bs) {
    return trapped_call([&] { *uv = bs3_surface_invert(point, bs); });
}

int zm_wrap_bs3_surface_perp(const QOR::position& point, const bs3_surf_def* bs,
                             QOR::position* foot, QOR::unit_vector* normal) {
    return trapped_call([&] { bs3_surface_perp(point, bs, foot, normal); });
}

int zm_wrap_bs3_curve_subset(bs3_curve& result, const bs3_curve_def* bs, const QOR::interval& range,
                             double tolerance) {
    // Cleared first because the lambda assigns once bs3_curve_subset has returned: if that raises,
    // result is null and not the caller's old pointer. A curve already held in result is not freed
    // here.
    result = nullptr;
    const int ok = trapped_call([&] { result = bs3_curve_subset(bs, range, tolerance); });
    if (ok == 0) {
        bs3_curve_delete(result);
        result = nullptr;
    }
    return ok;
}

int zm_wrap_curve_eval_position(const curve& c, double parameter, QOR::position* point) {
    return trapped_call([&] { *point = c.eval_position(parameter); });
}

int zm_wrap_pcurve_eval_position(const pcurve& pc, QOR::par_pos* uv, const QOR::position& near,
                                 const double* parameter) {
    // The parameter is read through its pointer without a test, so it must not be null.
    return trapped_call([&] { *uv = pc.eval_position(near, *parameter, 1); });
}

int zm_wrap_make_intcurve(intcurve*& result, bs3_curve bs, double fit_tolerance,
                          const surface* first, const surface* second) {
    result = nullptr;
    const int ok = trapped_call(
        [&] { result = new (source_file, __LINE__) intcurve(bs, fit_tolerance, first, second); });
    if (ok == 0) {
        result = nullptr;
    }
    return ok;
}

int zm_wrap_extend_intcurve(const intcurve& ic, curve*& copy, const QOR::interval& reach) {
    // Set outside the trap, so a failed extension still leaves the copy with the caller. Only true
    // intcurves are rebuilt on a copied spline; other types copy themselves.
    copy = ic.type() == curve_type::intcurve ? rebuilt_copy(ic) : ic.make_copy();
    // extend_curve takes a reference, so a null copy has to stop here.
    if (copy == nullptr) {
        return 0;
    }
    return trapped_call([&] { extend_curve(*copy, reach, true); });
}
