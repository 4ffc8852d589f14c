/*
 * Turns a spline and up to two surfaces into a curve value, and lengthens existing curves in
 * place. make_curve runs build under an error trap; build measures how far the spline strays from
 * each surface and tries the most specific result first. extend_curve grows the spline of a
 * non-periodic intcurve and then widens the curve's limit. The growing is done on homogeneous
 * control points: an end span is taken out as Bezier points, its polynomial is restated over the
 * stretch beyond the old end, and the new points join the old ones under an adjusted knot vector.
 */
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/fit.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/internal/spline_impl.hpp"
#include "platform/geom/spline.hpp"
#include "platform/intersect/curve_building.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"

namespace {

constexpr int deviation_samples = 24;

// The result is the worst of 25 evenly spaced samples, both ends included, so a bulge between two
// samples goes unseen.
double deviation_from(const bs3_curve_def* bs, const surface& s) {
    const QOR::interval range = bs3_curve_range(bs);
    double worst = 0.0;
    for (int i = 0; i <= deviation_samples; ++i) {
        const QOR::position p =
            bs3_curve_position(range.interpolate(static_cast<double>(i) / deviation_samples), bs);
        worst = std::max(worst, QOR::distance(p, s.point_perp(p)));
    }
    return worst;
}

// When the spline follows a parameter line of the spline surface, that line
// limited to the part the spline covers and running the same way.
curve* parameter_line_along(const bs3_curve_def* bs, const spline& s, double tol) {
    const QOR::interval range = bs3_curve_range(bs);
    qstd::qor_vector<QOR::par_pos> uv;
    QOR::par_pos guess;
    for (int i = 0; i <= deviation_samples; ++i) {
        const QOR::position p =
            bs3_curve_position(range.interpolate(static_cast<double>(i) / deviation_samples), bs);
        // Each sample starts from the parameters of the one before, so the search follows the
        // spline along the surface; the first has no predecessor and passes null.
        guess = s.param(p, i == 0 ? nullptr : &guess);
        uv.push_back(guess);
    }
    QOR::interval us;
    QOR::interval vs;
    for (const QOR::par_pos& q : uv) {
        us |= QOR::interval(q.u());
        vs |= QOR::interval(q.v());
    }
    // A parameter tolerance from the model tolerance and the surface's speed.
    QOR::position p;
    QOR::vector first[2];
    s.eval(uv.front(), p, first);
    // The spread in u times the length of the u derivative estimates the distance in space: a
    // spread of 0.0001 at speed 10 is 0.001, to be held against tol. The speed is taken at the
    // first sample alone.
    const bool u_const = us.length() * first[0].len() <= tol;
    const bool v_const = vs.length() * first[1].len() <= tol;
    // Both constant means the spline hardly moves on the surface, neither means it runs across the
    // parameter lines; in both cases there is no single line to follow.
    if (u_const == v_const) {
        return nullptr;
    }
    std::unique_ptr<curve> line(u_const ? s.v_param_line(us.mid_pt())
                                        : s.u_param_line(vs.mid_pt()));
    const double start = u_const ? uv.front().v() : uv.front().u();
    const double end = u_const ? uv.back().v() : uv.back().u();
    // The limit needs its ends in increasing order, so the direction is dropped here and restored
    // by the negate below. Samples running from v = 5 down to v = 2 give the limit [2, 5] and a
    // reversed line.
    line->limit(QOR::interval(std::min(start, end), std::max(start, end)));
    if (start > end) {
        line->negate();
    }
    return line.release();
}

}  // namespace

// The object owns the copies made here, so the caller may delete its spline and surfaces at once.
// The test for fitol > 0 also sends a NaN to resfit.
MAKE_CURVE::MAKE_CURVE(const bs3_curve_def* spline, const surface* surf1, const surface* surf2,
                       double fitol)
    : spline_(spline != nullptr ? bs3_curve_copy(spline) : nullptr),
      surf1_(surf1 != nullptr ? surf1->make_copy() : nullptr),
      surf2_(surf2 != nullptr ? surf2->make_copy() : nullptr),
      fitol_(fitol > 0.0 ? fitol : QOR::get_resfit()) {}

MAKE_CURVE::~MAKE_CURVE() {
    bs3_curve_delete(spline_);
    delete surf1_;
    delete surf2_;
}

curve* MAKE_CURVE::make_curve() {
    subtype_ = 0;
    deviation_ = 0.0;
    curve* made = nullptr;
    // The trap's outcome is dropped on purpose: when build raises, the assignment never happens
    // and made is still null.
    error_trap([&] { made = build(); });
    return made;
}

curve* MAKE_CURVE::build() {
    if (spline_ == nullptr) {
        return nullptr;
    }
    // A distance of -1 marks a surface that was not given. Real distances are never negative, so
    // the tests for d >= 0 below also guard the dereferences of surf1_ and surf2_.
    const double d1 = surf1_ != nullptr ? deviation_from(spline_, *surf1_) : -1.0;
    const double d2 = surf2_ != nullptr ? deviation_from(spline_, *surf2_) : -1.0;
    // With fitol_ 0.001, distances 0.0002 and 0.0004 take this branch and give a deviation of
    // 0.0004. If the second were 0.01, the parameter line search would come next, with the first
    // surface as its one candidate.
    if (d1 >= 0.0 && d2 >= 0.0 && std::max(d1, d2) <= fitol_) {
        deviation_ = std::max(d1, d2);
        bs3_curve_owner bs(bs3_curve_copy(spline_));
        bs2_curve_owner p1;
        bs2_curve_owner p2;
        if (fit_pcurves) {
            // The fitter wants a curve, so a temporary intcurve is built on its own copy of the
            // spline; bs must stay free to go into the result.
            intcurve probe(bs3_curve_copy(spline_));
            p1.reset(fit_bs2_to_surface(probe, probe.param_range(), *surf1_, fitol_));
            p2.reset(fit_bs2_to_surface(probe, probe.param_range(), *surf2_, fitol_));
        }
        // The owners let go after the constructor has returned, so an error inside it still frees
        // the spline and pcurves. The recorded tolerance is at least resabs, even for a spline
        // that lies exactly on both surfaces.
        auto* def = QOR_NEW int_int_cur(bs.get(), std::max(deviation_, QOR::get_resabs()), *surf1_,
                                        *surf2_, p1.get(), p2.get());
        bs.release();
        p1.release();
        p2.release();
        subtype_ = int_cur_kind::int_int;
        return QOR_NEW intcurve(def);
    }
    // The first surface has precedence. A candidate that is near enough but not followed along a
    // parameter line gives null, and the loop moves on to the other one.
    for (const auto& [s, d] : {std::pair{surf1_, d1}, std::pair{surf2_, d2}}) {
        if (s == nullptr || s->type() != surface_kind::spline || d < 0.0 || d > fitol_) {
            continue;
        }
        if (curve* line = parameter_line_along(spline_, static_cast<const spline&>(*s), fitol_)) {
            deviation_ = d;
            subtype_ = int_cur_kind::par;
            return line;
        }
    }
    if (!allow_exact) {
        return nullptr;
    }
    // The 0.0 absorbs the -1 of absent surfaces. This deviation may exceed fitol_: the plain
    // spline is returned however far it lies from the surfaces.
    deviation_ = std::max({d1, d2, 0.0});
    bs3_curve_owner bs(bs3_curve_copy(spline_));
    auto* made = QOR_NEW intcurve(bs.get());
    bs.release();
    subtype_ = int_cur_kind::exact;
    return made;
}

// -------- extension --------

namespace {

// Homogeneous control points: (w x, w y, w z, w).
using hpoint = std::array<double, 4>;

// With f outside [0, 1] this extrapolates, which is what carries the polynomial past its span. The
// weight is treated like the other three components, so rational splines need no separate case.
hpoint lerp(const hpoint& a, const hpoint& b, double f) {
    return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2]),
            a[3] + f * (b[3] - a[3])};
}

// The blossom of the polynomial whose Bezier points over [a, b] are q, at
// the parameters ts (one per degree).
hpoint blossom(qstd::qor_vector<hpoint> q, double a, double b, const qstd::qor_vector<double>& ts) {
    // De Casteljau's scheme with a different parameter at each level. For a span [0, 1] and a
    // parameter of 1.5, f is 1.5. Going up in i, q[i + 1] still holds the previous level when it
    // is read; after degree levels one point is left in front.
    for (std::size_t level = 0; level < ts.size(); ++level) {
        const double f = (ts[level] - a) / (b - a);
        for (std::size_t i = 0; i + 1 < q.size() - level; ++i) {
            q[i] = lerp(q[i], q[i + 1], f);
        }
    }
    return q.front();
}

// The Bezier points of one end span of the spline.
qstd::qor_vector<hpoint> end_span(const Handle(Geom_BSplineCurve) & bs, bool at_high, double& a,
                                  double& b) {
    // Segment cuts the spline in place, hence the copy. Cut to a single knot span, the spline has
    // degree + 1 poles, and these are its Bezier points.
    Handle(Geom_BSplineCurve) span = Handle(Geom_BSplineCurve)::DownCast(bs->Copy());
    a = at_high ? bs->Knot(bs->NbKnots() - 1) : bs->FirstParameter();
    b = at_high ? bs->LastParameter() : bs->Knot(2);
    span->Segment(a, b);
    qstd::qor_vector<hpoint> q;
    for (int i = 1; i <= span->NbPoles(); ++i) {
        const gp_Pnt p = span->Pole(i);
        const double w = span->Weight(i);
        q.push_back({p.X() * w, p.Y() * w, p.Z() * w, w});
    }
    return q;
}

// The control points of the end span's polynomial continued from the end to
// `reach`, in the order they join the spline (the shared end point left
// out).
qstd::qor_vector<hpoint> continuation(const Handle(Geom_BSplineCurve) & bs, bool at_high,
                                      double reach) {
    double a = 0.0;
    double b = 0.0;
    const qstd::qor_vector<hpoint> q = end_span(bs, at_high, a, b);
    const int degree = bs->Degree();
    const double end = at_high ? b : a;
    qstd::qor_vector<hpoint> out;
    // For a cubic ending at 1 with reach 1.5, the parameters are (1.5, 1, 1), (1.5, 1.5, 1) and
    // (1.5, 1.5, 1.5); the last gives the new end point. i = 0 would give the old end point, which
    // the spline already has.
    for (int i = 1; i <= degree; ++i) {
        // i parameters at the far end, the rest at the old end.
        qstd::qor_vector<double> ts(static_cast<std::size_t>(degree), end);
        std::fill(ts.begin(), ts.begin() + i, reach);
        out.push_back(blossom(q, a, b, ts));
    }
    // The points are produced walking away from the spline, but at the low end the farthest one
    // has to come first in the pole array.
    if (!at_high) {
        std::reverse(out.begin(), out.end());
    }
    // A weight can fall to zero or below when extrapolated, and grown divides by it. The negated
    // test catches a NaN too.
    for (const hpoint& h : out) {
        if (!(h[3] > 0.0)) {
            intersect_raise(intersect_error::EXTENSION_FAILED, "extend_curve",
                            "the continued weights stop being positive");
        }
    }
    return out;
}

// The spline continued with the polynomials of its end spans to [low,
// high]: its old part and parameters stay exactly as they were.
Handle(Geom_BSplineCurve) grown(const Handle(Geom_BSplineCurve) & bs, double low, double high) {
    const int degree = bs->Degree();
    const bool at_low = low < bs->FirstParameter();
    const bool at_high = high > bs->LastParameter();
    qstd::qor_vector<hpoint> poles;
    if (at_low) {
        poles = continuation(bs, false, low);
    }
    for (int i = 1; i <= bs->NbPoles(); ++i) {
        const gp_Pnt p = bs->Pole(i);
        const double w = bs->Weight(i);
        poles.push_back({p.X() * w, p.Y() * w, p.Z() * w, w});
    }
    if (at_high) {
        const auto more = continuation(bs, true, high);
        poles.insert(poles.end(), more.begin(), more.end());
    }
    qstd::qor_vector<double> knots;
    qstd::qor_vector<int> mults;
    if (at_low) {
        knots.push_back(low);
        mults.push_back(degree + 1);
    }
    for (int k = 1; k <= bs->NbKnots(); ++k) {
        knots.push_back(bs->Knot(k));
        // The old end knot becomes an interior one and drops from degree + 1 to degree. A cubic
        // with 4 poles on knots 0 and 1, grown to 1.5, has 7 poles and multiplicities 4, 3, 4:
        // their sum, 11, is 7 + 3 + 1 as a B-spline requires.
        const bool joined = (k == 1 && at_low) || (k == bs->NbKnots() && at_high);
        mults.push_back(joined ? degree : bs->Multiplicity(k));
    }
    if (at_high) {
        knots.push_back(high);
        mults.push_back(degree + 1);
    }
    TColgp_Array1OfPnt engine_poles(1, static_cast<int>(poles.size()));
    TColStd_Array1OfReal weights(1, static_cast<int>(poles.size()));
    for (std::size_t i = 0; i < poles.size(); ++i) {
        const hpoint& h = poles[i];
        engine_poles(static_cast<int>(i) + 1) = gp_Pnt(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
        weights(static_cast<int>(i) + 1) = h[3];
    }
    TColStd_Array1OfReal engine_knots(1, static_cast<int>(knots.size()));
    TColStd_Array1OfInteger engine_mults(1, static_cast<int>(knots.size()));
    for (std::size_t i = 0; i < knots.size(); ++i) {
        engine_knots(static_cast<int>(i) + 1) = knots[i];
        engine_mults(static_cast<int>(i) + 1) = mults[i];
    }
    Handle(Geom_BSplineCurve) out =
        bs->IsRational()
            ? new Geom_BSplineCurve(engine_poles, weights, engine_knots, engine_mults, degree)
            : new Geom_BSplineCurve(engine_poles, engine_knots, engine_mults, degree);
    // The joins are smooth: the knots there can go (a failed removal leaves
    // an exact but longer spline).
    const double removal_tol = 1e-3 * QOR::get_resabs();
    // The old end now sits just inside the new one, at index NbKnots() - 1, or 2 at the low end. A
    // target multiplicity of 0 asks for the knot to go entirely, provided the curve moves by no
    // more than the tolerance.
    if (at_high) {
        out->RemoveKnot(out->NbKnots() - 1, 0, removal_tol);
    }
    if (at_low) {
        out->RemoveKnot(2, 0, removal_tol);
    }
    return out;
}

void extend_intcurve(intcurve& ic, const QOR::interval& target, extension_info& info) {
    if (ic.cur() == nullptr) {
        intersect_raise(intersect_error::EXTENSION_FAILED, "extend_curve", "no spline data");
    }
    // A closed spline has no end to continue, so nothing grows here; extend_curve may still widen
    // the limit.
    if (ic.periodic()) {
        return;
    }
    if (!target.bounded()) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "extend_curve",
                        "a spline cannot reach an unbounded range");
    }
    // The target in the spline's own parameters.
    const QOR::interval wanted = ic.reversed() ? -target : target;
    const QOR::interval has = bs3_curve_range(ic.cur());
    const double slack = QOR::get_resmch();
    const bool low = wanted.low() < has.low() - slack;
    const bool high = wanted.high() > has.high() + slack;
    if (!low && !high) {
        return;
    }
    // The growing finishes before ic is touched, so an error in it leaves the curve as it was. An
    // end that needs no extension keeps its present value, which grown takes as nothing to do.
    Handle(Geom_BSplineCurve) engine = intersect_guarded("extend_curve", [&] {
        return grown(geom_internal::engine_curve(ic.cur(), "extend_curve"),
                     low ? wanted.low() : has.low(), high ? wanted.high() : has.high());
    });
    // The spline data may be shared between intcurves; it has to be made this curve's own before
    // the spline is replaced, or the others would grow too.
    ic.make_single_ref();
    ic.set_cur(geom_internal::wrap_bs3(engine));
    (ic.reversed() ? info.extended_high : info.extended_low) |= low;
    (ic.reversed() ? info.extended_low : info.extended_high) |= high;
}

}  // namespace

void extend_curve(curve& c, const QOR::interval& target, bool widen_limit, extension_info* info) {
    if (target.empty()) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "extend_curve", "empty target range");
    }
    extension_info local;
    extension_info& out = info != nullptr ? *info : local;
    // Cleared on entry so that flags from an earlier call do not linger; the extension steps just
    // add to them.
    out = {};
    if (c.type() == curve_type::intcurve) {
        extend_intcurve(static_cast<intcurve&>(c), target, out);
    }
    if (widen_limit && c.subsetted()) {
        const QOR::interval before = c.param_range();
        // The union has no gap: a limit of [0, 1] and a target of [3, 4] give [0, 4]. This comes
        // after the spline has grown, so that the wider limit has a curve beneath it.
        const QOR::interval after = before | target;
        out.extended_low = out.extended_low || after.low() < before.low();
        out.extended_high = out.extended_high || after.high() > before.high();
        c.limit(after);
    }
}
