// bs3 curve queries, evaluation, projection and editing.
#include "platform/geom/bs3_curve.hpp"

#include <BSplCLib.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <Precision.hxx>

#include <algorithm>
#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/geom/internal/foot_search.hpp"
#include "platform/geom/internal/occt_guard.hpp"
#include "platform/geom/internal/spline_impl.hpp"

using namespace geom_internal;

namespace {

void sample_curve(const Geom_BSplineCurve& c, double t, curve_sample& s) {
    gp_Pnt p;
    gp_Vec d1;
    gp_Vec d2;
    c.D2(t, p, d1, d2);
    s.point = from_gp(p);
    s.d1 = from_gp(d1);
    s.d2 = from_gp(d2);
}

curve_domain domain_of(const Geom_BSplineCurve& c) {
    curve_domain d;
    d.range = {c.FirstParameter(), c.LastParameter()};
    // A period of 0.0 marks a curve that does not repeat; the searches take range and period
    // together.
    d.period = c.IsPeriodic() ? c.Period() : 0.0;
    return d;
}

// Samples for the global search: enough per knot span to separate branches.
int global_samples(const Geom_BSplineCurve& c) {
    // Two poles of degree 1 give 12, raised to 16; four poles of degree 3 give 28; a hundred cubic
    // poles give 412, cut to 400. The lower bound also keeps n above zero where
    // bs3_curve_estimate_param divides by it.
    return std::clamp(4 * (c.NbPoles() + c.Degree()), 16, 400);
}

// Tries the local iteration first when there is a guess and keeps its answer only if it converged.
// The result of the global search is handed back unchecked, so the caller must still test
// converged.
curve_foot find_foot(const Geom_BSplineCurve& c, const QOR::position& p, const double* guess) {
    const auto eval = [&c](double t, curve_sample& s) { sample_curve(c, t, s); };
    const curve_domain domain = domain_of(c);
    if (guess != nullptr) {
        const curve_foot local = curve_newton(eval, domain, p, *guess);
        if (local.converged) {
            return local;
        }
    }
    const auto point_at = [&c](double t) { return from_gp(c.Value(t)); };
    return curve_global(eval, point_at, domain, p, global_samples(c));
}

}  // namespace

QOR::position bs3_curve_position(double t, const bs3_curve_def* bs) {
    const auto& c = engine_curve(bs, "bs3_curve_position");
    return occt_guarded(geom_error::EVALUATION_FAILED, "bs3_curve_position",
                        [&] { return from_gp(c->Value(t)); });
}

int bs3_curve_evaluate(double t, const bs3_curve_def* bs, QOR::position& pos, QOR::vector* derivs,
                       int nd) {
    const auto& c = engine_curve(bs, "bs3_curve_evaluate");
    // With nd of 0 derivs may be null, since nothing is written through it; an nd above 3 would
    // run past the three slots of d below.
    if (nd < 0 || nd > 3 || (nd > 0 && derivs == nullptr)) {
        geom_raise(geom_error::INVALID_ARGUMENT, "bs3_curve_evaluate", "derivative count 0 to 3");
    }
    return occt_guarded(geom_error::EVALUATION_FAILED, "bs3_curve_evaluate", [&] {
        gp_Pnt p;
        gp_Vec d[3];
        // Only as many derivatives as asked for: the engine's lower orders
        // give the very values its third-order evaluation does, at a fraction
        // of the cost (its position-only evaluation does not: it takes
        // another road, so a position comes with the first derivative).
        if (nd <= 1) {
            c->D1(t, p, d[0]);
        } else if (nd == 2) {
            c->D2(t, p, d[0], d[1]);
        } else {
            c->D3(t, p, d[0], d[1], d[2]);
        }
        pos = from_gp(p);
        for (int i = 0; i < nd; ++i) {
            derivs[i] = from_gp(d[i]);
        }
        return nd;
    });
}

QOR::vector bs3_curve_deriv(double t, const bs3_curve_def* bs) {
    QOR::position p;
    QOR::vector d;
    bs3_curve_evaluate(t, bs, p, &d, 1);
    return d;
}

QOR::unit_vector bs3_curve_tangent(double t, const bs3_curve_def* bs) {
    return QOR::normalise(bs3_curve_deriv(t, bs));
}

QOR::position bs3_curve_start(const bs3_curve_def* bs) {
    return bs3_curve_position(bs3_curve_range(bs).low(), bs);
}

QOR::position bs3_curve_end(const bs3_curve_def* bs) {
    return bs3_curve_position(bs3_curve_range(bs).high(), bs);
}

QOR::position bs3_curve_mid(const bs3_curve_def* bs) {
    return bs3_curve_position(bs3_curve_range(bs).mid_pt(), bs);
}

// Runs the search inside the guard and tests convergence before any output is written, so a failed
// projection leaves foot, tangent and actual as they were.
void bs3_curve_perp(const QOR::position& p, const bs3_curve_def* bs, QOR::position* foot,
                    QOR::unit_vector* tangent, const double* guess, double* actual) {
    const auto& c = engine_curve(bs, "bs3_curve_perp");
    const curve_foot f = occt_guarded(geom_error::PROJECTION_FAILED, "bs3_curve_perp",
                                      [&] { return find_foot(*c, p, guess); });
    if (!f.converged) {
        geom_raise(geom_error::PROJECTION_FAILED, "bs3_curve_perp");
    }
    if (foot != nullptr) {
        *foot = f.foot;
    }
    if (tangent != nullptr) {
        *tangent = QOR::normalise(f.d1);
    }
    if (actual != nullptr) {
        *actual = f.t;
    }
}

double bs3_curve_invert(const QOR::position& p, double tol, const bs3_curve_def* bs,
                        const double* guess) {
    QOR::position foot;
    double t = 0.0;
    bs3_curve_perp(p, bs, &foot, nullptr, guess, &t);
    // With tol 0.01 and a point 0.5 off the curve this raises; with tol 0 the same call answers
    // the parameter of the foot.
    if (tol > 0.0 && QOR::distance(foot, p) > tol) {
        geom_raise(geom_error::PROJECTION_FAILED, "bs3_curve_invert",
                   "the point is not on the curve");
    }
    return t;
}

double bs3_curve_estimate_param(const bs3_curve_def* bs, const QOR::position& p) {
    const auto& c = engine_curve(bs, "bs3_curve_estimate_param");
    return occt_guarded(geom_error::PROJECTION_FAILED, "bs3_curve_estimate_param", [&] {
        const int n = global_samples(*c);
        const QOR::interval r = bs3_curve_range(bs);
        double best_t = r.low();
        double best = -1.0;
        for (int i = 0; i <= n; ++i) {
            const double t = r.interpolate(static_cast<double>(i) / n);
            const double d = QOR::distance_sq(from_gp(c->Value(t)), p);
            // A negative best means nothing has been measured yet. The strict comparison keeps the
            // lower parameter on a tie, so a closed curve whose ends are equally near answers its
            // low end.
            if (best < 0.0 || d < best) {
                best = d;
                best_t = t;
            }
        }
        return best_t;
    });
}

QOR::interval bs3_curve_range(const bs3_curve_def* bs) {
    const auto& c = engine_curve(bs, "bs3_curve_range");
    return {c->FirstParameter(), c->LastParameter()};
}

bool bs3_curve_periodic(const bs3_curve_def* bs) {
    return engine_curve(bs, "bs3_curve_periodic")->IsPeriodic();
}

bool bs3_curve_closed(const bs3_curve_def* bs) {
    const auto& c = engine_curve(bs, "bs3_curve_closed");
    // A curve marked closed counts as closed even when its ends lie farther apart than resabs. The
    // end points are evaluated only if the first two tests fail.
    return c->IsPeriodic() || bs->marked_closed ||
           c->StartPoint().Distance(c->EndPoint()) <= QOR::get_resabs();
}

bool bs3_curve_open(const bs3_curve_def* bs) {
    return !bs3_curve_closed(bs);
}

// Sets only the flag on the bs3 object; poles and knots stay as they are. bs3_curve_split and a
// bs3_curve_subset that cuts clear the flag in their results.
void bs3_curve_set_closed(bs3_curve bs) {
    engine_curve(bs, "bs3_curve_set_closed");
    bs->marked_closed = true;
}

bool bs3_curve_rational(const bs3_curve_def* bs) {
    return engine_curve(bs, "bs3_curve_rational")->IsRational();
}

int bs3_curve_degree(const bs3_curve_def* bs) {
    return engine_curve(bs, "bs3_curve_degree")->Degree();
}

// Counts points as the array form does, where a periodic curve repeats as many points as its
// degree: 8 engine poles of a periodic cubic count as 11. bs3_curve_set_ctrlpt takes this as its
// index limit.
int bs3_curve_num_ctlpts(const bs3_curve_def* bs) {
    const auto& c = engine_curve(bs, "bs3_curve_num_ctlpts");
    return c->NbPoles() + (c->IsPeriodic() ? c->Degree() : 0);
}

int bs3_curve_form(const bs3_curve_def* bs) {
    // Periodic has to be asked first, because bs3_curve_closed is also true for periodic curves.
    if (bs3_curve_periodic(bs)) {
        return bs3_form::periodic;
    }
    return bs3_curve_closed(bs) ? bs3_form::closed : bs3_form::open;
}

double bs3_curve_length(const bs3_curve_def* bs, const QOR::interval* range) {
    const auto& c = engine_curve(bs, "bs3_curve_length");
    const QOR::interval r = range != nullptr ? *range : bs3_curve_range(bs);
    return occt_guarded(geom_error::EVALUATION_FAILED, "bs3_curve_length", [&] {
        GeomAdaptor_Curve adaptor(c);
        const double lo = std::min(r.low(), r.high());
        const double hi = std::max(r.low(), r.high());
        return std::abs(GCPnts_AbscissaPoint::Length(adaptor, lo, hi, Precision::Confusion()));
    });
}

double bs3_curve_length_param(const bs3_curve_def* bs, double base, double length) {
    const auto& c = engine_curve(bs, "bs3_curve_length_param");
    return occt_guarded(geom_error::EVALUATION_FAILED, "bs3_curve_length_param", [&] {
        GeomAdaptor_Curve adaptor(c);
        // The engine walks along the curve from base; a negative length walks towards lower
        // parameters.
        GCPnts_AbscissaPoint ap(Precision::Confusion(), adaptor, length, base);
        if (!ap.IsDone()) {
            geom_raise(geom_error::EVALUATION_FAILED, "bs3_curve_length_param");
        }
        return ap.Parameter();
    });
}

double bs3_curve_knottol() {
    return spline_knot_tolerance;
}

qstd::qor_vector<double> bs3_curve_knots(const bs3_curve_def* bs) {
    const auto& c = engine_curve(bs, "bs3_curve_knots");
    // The engine stores distinct knots with multiplicities, while the full array writes out the
    // repeats: an open cubic with knots 0 and 1, each of multiplicity 4, gives eight values.
    return full_knots(c->Knots(), c->Multiplicities(), c->Degree(), c->IsPeriodic());
}

// Works on the poles in three passes: the pole farthest from the first fixes an axis, the pole
// farthest off that axis fixes a plane, and the last pass looks for a pole outside the plane. dir
// is written only for the answers 1 and 2.
int bs3_curve_dimension(const bs3_curve_def* bs, double tol, QOR::unit_vector* dir) {
    const auto& c = engine_curve(bs, "bs3_curve_dimension");
    const QOR::position p0 = from_gp(c->Pole(1));
    QOR::position far = p0;
    for (int i = 2; i <= c->NbPoles(); ++i) {
        if (QOR::distance_sq(from_gp(c->Pole(i)), p0) > QOR::distance_sq(far, p0)) {
            far = from_gp(c->Pole(i));
        }
    }
    if (QOR::distance(far, p0) <= tol) {
        return 0;
    }
    const QOR::unit_vector axis = QOR::normalise(far - p0);
    QOR::vector widest;
    for (int i = 1; i <= c->NbPoles(); ++i) {
        const QOR::vector d = from_gp(c->Pole(i)) - p0;
        // Removes the part of d along the axis. For poles (0,0,0), (1,0,0), (4,0,0), (4,3,0) the
        // axis is (0.8, 0.6, 0), and (4,0,0) leaves the widest offset, (1.44, -1.92, 0) of length
        // 2.4. With a small tol the answer is 2 and the normal (0, 0, -1).
        const QOR::vector off = d - axis * QOR::dot(d, axis);
        if (off.len_sq() > widest.len_sq()) {
            widest = off;
        }
    }
    if (widest.len() <= tol) {
        if (dir != nullptr) {
            *dir = axis;
        }
        return 1;
    }
    const QOR::unit_vector normal = QOR::normalise(QOR::cross(axis, widest));
    for (int i = 1; i <= c->NbPoles(); ++i) {
        // The plane passes through the first pole, so this dot product is the pole's signed height
        // above it.
        if (std::abs(QOR::dot(from_gp(c->Pole(i)) - p0, normal)) > tol) {
            return 3;
        }
    }
    if (dir != nullptr) {
        *dir = normal;
    }
    return 2;
}

QOR::box bs3_curve_box(const bs3_curve_def* bs, double tol) {
    const auto& c = engine_curve(bs, "bs3_curve_box");
    // The control polygon holds the curve (convex hull property).
    QOR::box b;
    for (int i = 1; i <= c->NbPoles(); ++i) {
        b |= QOR::box(from_gp(c->Pole(i)));
    }
    return b.widened(tol);
}

bs3_curve bs3_curve_copy(const bs3_curve_def* bs) {
    if (bs == nullptr || bs->cur.IsNull()) {
        return nullptr;
    }
    // The engine object is copied as well, so editing the result leaves bs alone. The closed flag
    // lives outside the engine curve and has to be carried over separately.
    bs3_curve out = wrap_bs3(Handle(Geom_BSplineCurve)::DownCast(bs->cur->Copy()));
    out->marked_closed = bs->marked_closed;
    return out;
}

void bs3_curve_reverse(bs3_curve bs) {
    const auto& c = engine_curve(bs, "bs3_curve_reverse");
    occt_guarded(geom_error::OPERATION_FAILED, "bs3_curve_reverse", [&] {
        const double f0 = c->FirstParameter();
        const double f1 = c->LastParameter();
        // The engine's reversal keeps the range and takes u to f0 + f1 - u; the next step moves
        // the knots to [-f1, -f0]. Over [1, 3] the point at 1.5 goes to 2.5 and then to -1.5.
        c->Reverse();
        c->SetKnots(negated_range_knots(c->Knots(), f0, f1));
    });
}

void bs3_curve_reparam(bs3_curve bs, double lo, double hi) {
    const auto& c = engine_curve(bs, "bs3_curve_reparam");
    // Written as a negation so that a NaN bound is refused too. Equal or swapped bounds would give
    // knots that do not increase.
    if (!(hi > lo)) {
        geom_raise(geom_error::INVALID_ARGUMENT, "bs3_curve_reparam", "empty range");
    }
    occt_guarded(geom_error::OPERATION_FAILED, "bs3_curve_reparam", [&] {
        TColStd_Array1OfReal knots = c->Knots();
        const double f0 = c->FirstParameter();
        const double f1 = c->LastParameter();
        // Poles and multiplicities stay, so the shape does not change. Going from [0, 2] to [10,
        // 20], a knot at 0.5 lands on 12.5.
        c->SetKnots(reparametrised_knots(knots, f0, f1, lo, hi));
    });
}

bs3_curve bs3_curve_split(bs3_curve bs, double t, bool keep_before) {
    const auto& c = engine_curve(bs, "bs3_curve_split");
    const QOR::interval r = bs3_curve_range(bs);
    const double ktol = bs3_curve_knottol();
    // The margin of one knot tolerance at both ends keeps out pieces of almost no length, and the
    // negated form refuses a NaN t.
    if (!(t > r.low() + ktol && t < r.high() - ktol)) {
        geom_raise(geom_error::INVALID_ARGUMENT, "bs3_curve_split", "parameter not inside");
    }
    occt_guarded(geom_error::OPERATION_FAILED, "bs3_curve_split", [&] {
        if (c->IsPeriodic()) {
            c->SetNotPeriodic();
        }
        if (keep_before) {
            c->Segment(r.low(), t);
        } else {
            c->Segment(t, r.high());
        }
    });
    // With the old flag left on, bs3_curve_closed would go on answering true for an open piece.
    bs->marked_closed = false;
    return bs;
}

bs3_curve bs3_curve_subset(const bs3_curve_def* bs, const QOR::interval& range, double /*tol*/,
                           double* actual_fit) {
    const auto& c = engine_curve(bs, "bs3_curve_subset");
    const QOR::interval r = bs3_curve_range(bs);
    // A periodic curve may be cut across its seam, so the range is taken as asked. Otherwise it is
    // clipped to the curve: [0.5, 2] on a curve over [0, 1] becomes [0.5, 1].
    const QOR::interval want = c->IsPeriodic() ? range : (range & r);
    if (want.empty() || want.length() <= bs3_curve_knottol()) {
        geom_raise(geom_error::INVALID_ARGUMENT, "bs3_curve_subset", "empty range");
    }
    bs3_curve out = bs3_curve_copy(bs);
    // Holds the copy until release, so that it is not lost if the cut below raises.
    bs3_curve_owner owner(out);
    occt_guarded(geom_error::OPERATION_FAILED, "bs3_curve_subset", [&] {
        // Only an exact match of both ends skips the cut, and the copy then keeps its closed flag.
        // A periodic curve is cut even over its full range, which leaves it non-periodic.
        const bool whole = !c->IsPeriodic() && std::abs(want.low() - r.low()) <= 0.0 &&
                           std::abs(want.high() - r.high()) <= 0.0;
        if (!whole) {
            out->cur->Segment(want.low(), want.high());
            out->marked_closed = false;
        }
    });
    if (actual_fit != nullptr) {
        *actual_fit = 0.0;
    }
    return owner.release();
}

void bs3_curve_degree_elevate(bs3_curve bs) {
    const auto& c = engine_curve(bs, "bs3_curve_degree_elevate");
    if (c->Degree() >= Geom_BSplineCurve::MaxDegree()) {
        geom_raise(geom_error::OPERATION_FAILED, "bs3_curve_degree_elevate", "degree at maximum");
    }
    // IncreaseDegree takes the target degree, not a step. Shape and parametrisation stay; the
    // number of poles grows.
    occt_guarded(geom_error::OPERATION_FAILED, "bs3_curve_degree_elevate",
                 [&] { c->IncreaseDegree(c->Degree() + 1); });
}

bs3_curve bs3_curve_connect(const bs3_curve_def* a, const bs3_curve_def* b, bool keep_params) {
    if (a == nullptr || b == nullptr || a->cur.IsNull() || b->cur.IsNull()) {
        return nullptr;
    }
    // Only a's end against b's start is tried; curves that would meet after a reversal or a swap
    // answer null.
    if (a->cur->EndPoint().Distance(b->cur->StartPoint()) > QOR::get_resabs()) {
        return nullptr;
    }
    try {
        // Dropping the periodic form and shifting knots both work in place, so they are done on
        // copies.
        Handle(Geom_BSplineCurve) first = Handle(Geom_BSplineCurve)::DownCast(a->cur->Copy());
        Handle(Geom_BSplineCurve) second = Handle(Geom_BSplineCurve)::DownCast(b->cur->Copy());
        if (first->IsPeriodic()) {
            first->SetNotPeriodic();
        }
        if (second->IsPeriodic()) {
            second->SetNotPeriodic();
        }
        if (keep_params) {
            // b continues from a's end parameter with its own speed.
            TColStd_Array1OfReal knots = second->Knots();
            // If a ends at 2 and b runs over [5, 6], the shift is -3 and b then runs over [2, 3].
            // One shift for all knots keeps their spacing and so the speed.
            const double shift = first->LastParameter() - second->FirstParameter();
            for (int i = knots.Lower(); i <= knots.Upper(); ++i) {
                knots(i) += shift;
            }
            second->SetKnots(knots);
        }
        GeomConvert_CompCurveToBSplineCurve joiner(first);
        if (!joiner.Add(second, QOR::get_resabs(), Standard_True, Standard_False, 0)) {
            return nullptr;
        }
        return wrap_bs3(joiner.BSplineCurve());
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

qstd::qor_vector<QOR::position> bs3_curve_control_points(const bs3_curve_def* bs) {
    return bs3_curve_to_array(bs).ctrlpts;
}

qstd::qor_vector<double> bs3_curve_weights(const bs3_curve_def* bs) {
    return bs3_curve_to_array(bs).weights;
}

// Index i is that of the array form: bs3_curve_to_array maps it through pole_of_array_index with
// the same shift. The + 1 turns the 0-based result into the engine's 1-based index.
void bs3_curve_set_ctrlpt(bs3_curve bs, int i, const QOR::position& p, double weight) {
    const auto& c = engine_curve(bs, "bs3_curve_set_ctrlpt");
    const int n = c->NbPoles();
    const int array_n = bs3_curve_num_ctlpts(bs);
    if (i < 0 || i >= array_n) {
        geom_raise(geom_error::INVALID_ARGUMENT, "bs3_curve_set_ctrlpt", "index out of range");
    }
    // A periodic curve's repeated points are the same engine pole.
    const int pole =
        pole_of_array_index(i, periodic_pole_shift(c->Multiplicity(1), c->IsPeriodic()), n) + 1;
    occt_guarded(geom_error::OPERATION_FAILED, "bs3_curve_set_ctrlpt", [&] {
        if (c->IsRational()) {
            c->SetPole(pole, to_gp(p), weight);
        } else {
            c->SetPole(pole, to_gp(p));
        }
    });
}

void bs3_curve_transform(bs3_curve bs, const QOR::transf& t) {
    const auto& c = engine_curve(bs, "bs3_curve_transform");
    // Affine maps act on the control points; weights stay.
    occt_guarded(geom_error::OPERATION_FAILED, "bs3_curve_transform", [&] {
        for (int i = 1; i <= c->NbPoles(); ++i) {
            c->SetPole(i, to_gp(from_gp(c->Pole(i)) * t));
        }
    });
}

// Cheap tests come first: the same pointer, which includes two nulls, then a missing curve, then
// the ranges. After that points at equal parameters are compared, so two curves of one shape but
// different speed can differ.
bool bs3_curve_same(const bs3_curve_def* a, const bs3_curve_def* b, double tol) {
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr || a->cur.IsNull() || b->cur.IsNull()) {
        return false;
    }
    const QOR::interval ra = bs3_curve_range(a);
    const QOR::interval rb = bs3_curve_range(b);
    if (std::abs(ra.low() - rb.low()) > bs3_curve_knottol() ||
        std::abs(ra.high() - rb.high()) > bs3_curve_knottol()) {
        return false;
    }
    const int n = 4 * (a->cur->NbPoles() + b->cur->NbPoles());
    for (int i = 0; i <= n; ++i) {
        const double t = ra.interpolate(static_cast<double>(i) / n);
        if (QOR::distance(bs3_curve_position(t, a), bs3_curve_position(t, b)) > tol) {
            return false;
        }
    }
    return true;
}

// First compares one-sided derivatives at the inner knots, then looks for a vanishing first
// derivative at every knot, ends included. Entries of kind 0 therefore precede those of kind 1,
// and one knot may appear as both.
qstd::qor_vector<bs3_curve_irregularity> bs3_curve_check_smoothness(const bs3_curve_def* bs,
                                                                    int order) {
    const auto& c = engine_curve(bs, "bs3_curve_check_smoothness");
    if (order < 1 || order > 3) {
        geom_raise(geom_error::INVALID_ARGUMENT, "bs3_curve_check_smoothness", "order 1 to 3");
    }
    qstd::qor_vector<bs3_curve_irregularity> found;
    occt_guarded(geom_error::EVALUATION_FAILED, "bs3_curve_check_smoothness", [&] {
        const int lo = c->FirstUKnotIndex();
        const int hi = c->LastUKnotIndex();
        for (int k = lo + 1; k < hi; ++k) {
            // Continuity at a knot is at least degree minus multiplicity. A cubic with a double
            // knot is C1 there: order 1 skips it, order 2 compares second derivatives only.
            const int continuity = c->Degree() - c->Multiplicity(k);
            if (continuity >= order) {
                continue;
            }
            // Starts just above the continuity already assured, but not below 1, since a
            // multiplicity above the degree makes continuity negative.
            for (int n = std::max(1, continuity + 1); n <= order; ++n) {
                // Taken on the span before the knot and then on the span after it, because the two
                // sides may differ right at the knot.
                const gp_Vec left = c->LocalDN(c->Knot(k), k - 1, k, n);
                const gp_Vec right = c->LocalDN(c->Knot(k), k, k + 1, n);
                const double size = std::max(left.Magnitude(), right.Magnitude());
                // The limit grows with derivatives longer than 1 and stays fixed below that. One
                // failing order is enough, so a knot is listed at most once as a break.
                if ((left - right).Magnitude() > QOR::get_resnor() * std::max(1.0, size) * 1e4) {
                    found.push_back({0, c->Knot(k)});
                    break;
                }
            }
        }
        for (int k = lo; k <= hi; ++k) {
            if (c->DN(c->Knot(k), 1).Magnitude() <= QOR::get_resabs()) {
                found.push_back({1, c->Knot(k)});
            }
        }
    });
    return found;
}

int bs3_curve_facet(const bs3_curve_def* bs, double lo, double hi, double tol, int max_points,
                    qstd::qor_vector<QOR::position>& points, qstd::qor_vector<double>& params) {
    points.clear();
    params.clear();
    if (bs == nullptr || bs->cur.IsNull() || !(hi > lo) || !(tol > 0.0) || max_points < 2) {
        return 0;
    }
    try {
        GeomAdaptor_Curve adaptor(bs->cur, lo, hi);
        GCPnts_QuasiUniformDeflection facets(adaptor, tol);
        if (!facets.IsDone() || facets.NbPoints() < 2) {
            return 0;
        }
        // Points beyond the cap are dropped from the far end, so a shortened result stops before
        // hi.
        const int n = std::min(facets.NbPoints(), max_points);
        for (int i = 1; i <= n; ++i) {
            params.push_back(facets.Parameter(i));
            points.push_back(from_gp(facets.Value(i)));
        }
        return n;
    } catch (const Standard_Failure&) {
        // The failure may come after some points were stored, so both arrays are emptied to match
        // the answer 0.
        points.clear();
        params.clear();
        return 0;
    }
}
