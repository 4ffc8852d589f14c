/*
 * Evaluates, projects onto, converts and edits B-spline surfaces, each held as an Open CASCADE
 * handle in a bs3_surf_def beside one pole flag per direction. Evaluation, projection and building
 * raise a geom_error on failure, whereas joining, knot insertion, subsetting and making periodic
 * answer false or null. Control nets travel as a bs3_surface_array, which counts from zero with u
 * outermost and repeats points in a periodic direction; the engine counts from one and stores a
 * period's poles once. Splitting, joining, transforming and knot insertion change the surface
 * behind the passed pointer, so a caller that needs the old shape has to copy it first.
 */
#include "platform/geom/bs3_surface.hpp"

#include <GeomAdaptor_Surface.hxx>
#include <GeomLProp_SLProps.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <algorithm>
#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/geom/internal/foot_search.hpp"
#include "platform/geom/internal/occt_guard.hpp"
#include "platform/geom/internal/patch_search.hpp"
#include "platform/geom/internal/spline_impl.hpp"

using namespace geom_internal;

namespace {

// A template because it is called both with the surface itself and with an adaptor around it; both
// offer the same D2. The engine returns the second derivatives as uu, vv, uv, while surface_sample
// is filled by name, so the argument order of the D2 call must not be rearranged.
template <class Surface>
void sample_surface(const Surface& s, double u, double v, surface_sample& out) {
    gp_Pnt p;
    gp_Vec du;
    gp_Vec dv;
    gp_Vec duu;
    gp_Vec dvv;
    gp_Vec duv;
    s.D2(u, v, p, du, dv, duu, dvv, duv);
    out.point = from_gp(p);
    out.du = from_gp(du);
    out.dv = from_gp(dv);
    out.duu = from_gp(duu);
    out.duv = from_gp(duv);
    out.dvv = from_gp(dvv);
}

// A period of 0.0 marks a direction that does not wrap. UPeriod and VPeriod are asked only after
// the periodicity test because the engine raises on a surface that is not periodic.
surface_domain domain_of(const Geom_BSplineSurface& s) {
    double u0;
    double u1;
    double v0;
    double v1;
    s.Bounds(u0, u1, v0, v1);
    surface_domain d;
    d.range = QOR::par_box(QOR::interval(u0, u1), QOR::interval(v0, v1));
    d.period_u = s.IsUPeriodic() ? s.UPeriod() : 0.0;
    d.period_v = s.IsVPeriodic() ? s.VPeriod() : 0.0;
    return d;
}

// Sampling density for the global search grows with the complexity of the net but stays within 12
// to 60 per direction. A bilinear patch with 2 poles and degree 1 gives 6 and is raised to 12; 4
// poles of degree 3 give 14; 40 poles of degree 3 give 86 and are cut to 60.
int samples_for(int poles, int degree) {
    return std::clamp(2 * (poles + degree), 12, 60);
}

// Tries the cheapest search first: Newton from the caller's guess, then a full search if there is
// no guess or Newton fails. A converged guess is returned without comparing it to other feet, so
// the result may be a local foot near the guess and not the closest point on the whole surface.
surface_foot find_foot(const Handle(Geom_BSplineSurface) & handle, const QOR::position& p,
                       const QOR::par_pos* guess) {
    const Geom_BSplineSurface& s = *handle;
    // The adaptor keeps the basis of the current span: Newton steps and
    // dense samples mostly stay in one span.
    GeomAdaptor_Surface adaptor(handle);
    const auto eval = [&adaptor](double u, double v, surface_sample& out) {
        sample_surface(adaptor, u, v, out);
    };
    const surface_domain domain = domain_of(s);
    if (guess != nullptr) {
        const surface_foot local = surface_newton(eval, domain, p, *guess);
        if (local.converged) {
            return local;
        }
    }
    // Patch search is used when both directions are open. One periodic direction is enough to send
    // the surface to the sampled global search, whose domain carries the periods.
    if (!s.IsUPeriodic() && !s.IsVPeriodic()) {
        return patch_search(handle, eval, domain, p);
    }
    // The global search gets a second, position-only evaluator, which spares it the derivatives
    // where a point is enough.
    const auto point_at = [&adaptor](double u, double v) { return from_gp(adaptor.Value(u, v)); };
    return surface_global(eval, point_at, domain, p, samples_for(s.NbUPoles(), s.UDegree()),
                          samples_for(s.NbVPoles(), s.VDegree()));
}

// Length of the control point array in one direction. A periodic direction repeats as many points
// as its degree, so 8 engine poles of degree 3 become 11 array points; an open direction keeps its
// count.
int array_count(int engine_poles, int degree, bool periodic) {
    return engine_poles + (periodic ? degree : 0);
}

}  // namespace

// The parameters go to the engine as given, with no clamping or wrapping here.
QOR::position bs3_surface_position(const QOR::par_pos& uv, const bs3_surf_def* bs) {
    const auto& s = engine_surface(bs, "bs3_surface_position");
    return occt_guarded(geom_error::EVALUATION_FAILED, "bs3_surface_position",
                        [&] { return from_gp(s->Value(uv.u(), uv.v())); });
}

// A non-null first must have room for two vectors (du, dv) and a non-null second for three (duu,
// duv, dvv). The sample is taken into a local before anything is copied out, so a failing
// evaluation leaves the caller's values as they were.
void bs3_surface_eval(const QOR::par_pos& uv, const bs3_surf_def* bs, QOR::position& pos,
                      QOR::vector* first, QOR::vector* second) {
    const auto& s = engine_surface(bs, "bs3_surface_eval");
    occt_guarded(geom_error::EVALUATION_FAILED, "bs3_surface_eval", [&] {
        surface_sample out;
        sample_surface(*s, uv.u(), uv.v(), out);
        pos = out.point;
        if (first != nullptr) {
            first[0] = out.du;
            first[1] = out.dv;
        }
        if (second != nullptr) {
            second[0] = out.duu;
            second[1] = out.duv;
            second[2] = out.dvv;
        }
    });
}

// The direction follows du cross dv, so it depends on the parametrisation: exchanging u and v
// would flip it. Where the two derivatives are parallel or one vanishes, the cross product is zero
// and the outcome rests with QOR::normalise.
QOR::unit_vector bs3_surface_normal(const QOR::par_pos& uv, const bs3_surf_def* bs) {
    QOR::position p;
    QOR::vector d[2];
    bs3_surface_eval(uv, bs, p, d);
    return QOR::normalise(QOR::cross(d[0], d[1]));
}

// The first direction and k1 belong to the maximum curvature, the second pair to the minimum.
// Curvature needs second derivatives, hence the order 2 passed to the property object.
void bs3_surface_prin_curv(const QOR::par_pos& uv, const bs3_surf_def* bs, QOR::unit_vector& dir1,
                           double& k1, QOR::unit_vector& dir2, double& k2) {
    const auto& s = engine_surface(bs, "bs3_surface_prin_curv");
    occt_guarded(geom_error::EVALUATION_FAILED, "bs3_surface_prin_curv", [&] {
        GeomLProp_SLProps props(s, uv.u(), uv.v(), 2, Precision::Confusion());
        // This test has to come before the directions and values are read, since the engine raises
        // when they are requested at a point without a defined curvature. The outputs are still
        // untouched when the error is raised.
        if (!props.IsCurvatureDefined()) {
            geom_raise(geom_error::EVALUATION_FAILED, "bs3_surface_prin_curv",
                       "curvature undefined at a singular point");
        }
        gp_Dir dmax;
        gp_Dir dmin;
        props.CurvatureDirections(dmax, dmin);
        k1 = props.MaxCurvature();
        k2 = props.MinCurvature();
        dir1 = QOR::unit_vector(dmax.X(), dmax.Y(), dmax.Z());
        dir2 = QOR::unit_vector(dmin.X(), dmin.Y(), dmin.Z());
    });
}

// Any of the three outputs may be null. They are filled only after convergence has been checked,
// so a failed projection raises and leaves them unchanged. The normal comes from the derivatives
// stored with the foot, which avoids a second evaluation.
void bs3_surface_perp(const QOR::position& p, const bs3_surf_def* bs, QOR::position* foot,
                      QOR::unit_vector* normal, const QOR::par_pos* guess, QOR::par_pos* actual) {
    const auto& s = engine_surface(bs, "bs3_surface_perp");
    const surface_foot f = occt_guarded(geom_error::PROJECTION_FAILED, "bs3_surface_perp",
                                        [&] { return find_foot(s, p, guess); });
    if (!f.converged) {
        geom_raise(geom_error::PROJECTION_FAILED, "bs3_surface_perp");
    }
    if (foot != nullptr) {
        *foot = f.foot;
    }
    if (normal != nullptr) {
        *normal = QOR::normalise(QOR::cross(f.du, f.dv));
    }
    if (actual != nullptr) {
        *actual = f.uv;
    }
}

// Projects the point and keeps just the parameters, so a point off the surface yields the
// parameters of its foot, with no distance check. The guess carries the same local-foot caveat as
// in find_foot.
QOR::par_pos bs3_surface_invert(const QOR::position& p, const bs3_surf_def* bs,
                                const QOR::par_pos* guess) {
    QOR::par_pos uv;
    bs3_surface_perp(p, bs, nullptr, nullptr, guess, &uv);
    return uv;
}

QOR::interval bs3_surface_range_u(const bs3_surf_def* bs) {
    return domain_of(*engine_surface(bs, "bs3_surface_range_u")).range.u_range();
}

QOR::interval bs3_surface_range_v(const bs3_surf_def* bs) {
    return domain_of(*engine_surface(bs, "bs3_surface_range_v")).range.v_range();
}

QOR::par_box bs3_surface_range(const bs3_surf_def* bs) {
    return domain_of(*engine_surface(bs, "bs3_surface_range")).range;
}

// Boxes the control net, not the surface. With positive weights a B-spline surface stays inside
// the convex hull of its poles, so the box encloses it but can be clearly larger than the tightest
// one. The tolerance is added at the end.
QOR::box bs3_surface_box(const bs3_surf_def* bs, double tol) {
    const auto& s = engine_surface(bs, "bs3_surface_box");
    QOR::box b;
    for (int i = 1; i <= s->NbUPoles(); ++i) {
        for (int j = 1; j <= s->NbVPoles(); ++j) {
            b |= QOR::box(from_gp(s->Pole(i, j)));
        }
    }
    return b.widened(tol);
}

bool bs3_surface_closed_u(const bs3_surf_def* bs) {
    return engine_surface(bs, "bs3_surface_closed_u")->IsUClosed();
}

bool bs3_surface_closed_v(const bs3_surf_def* bs) {
    return engine_surface(bs, "bs3_surface_closed_v")->IsVClosed();
}

bool bs3_surface_periodic_u(const bs3_surf_def* bs) {
    return engine_surface(bs, "bs3_surface_periodic_u")->IsUPeriodic();
}

bool bs3_surface_periodic_v(const bs3_surf_def* bs) {
    return engine_surface(bs, "bs3_surface_periodic_v")->IsVPeriodic();
}

bool bs3_surface_rational_u(const bs3_surf_def* bs) {
    return engine_surface(bs, "bs3_surface_rational_u")->IsURational();
}

bool bs3_surface_rational_v(const bs3_surf_def* bs) {
    return engine_surface(bs, "bs3_surface_rational_v")->IsVRational();
}

int bs3_surface_degree_u(const bs3_surf_def* bs) {
    return engine_surface(bs, "bs3_surface_degree_u")->UDegree();
}

int bs3_surface_degree_v(const bs3_surf_def* bs) {
    return engine_surface(bs, "bs3_surface_degree_v")->VDegree();
}

// Periodicity is tested first because a periodic surface also counts as closed; with the tests
// swapped, the periodic form would never be reported.
int bs3_surface_form_u(const bs3_surf_def* bs) {
    const auto& s = engine_surface(bs, "bs3_surface_form_u");
    return s->IsUPeriodic() ? bs3_form::periodic
                            : (s->IsUClosed() ? bs3_form::closed : bs3_form::open);
}

int bs3_surface_form_v(const bs3_surf_def* bs) {
    const auto& s = engine_surface(bs, "bs3_surface_form_v");
    return s->IsVPeriodic() ? bs3_form::periodic
                            : (s->IsVClosed() ? bs3_form::closed : bs3_form::open);
}

// The flag lives in bs and not in the engine surface. The handle returned by engine_surface is
// dropped; the call is there for its handling of bs before the member is read.
int bs3_surface_pole_u(const bs3_surf_def* bs) {
    engine_surface(bs, "bs3_surface_pole_u");
    return bs->pole_u;
}

int bs3_surface_pole_v(const bs3_surf_def* bs) {
    engine_surface(bs, "bs3_surface_pole_v");
    return bs->pole_v;
}

// Counts the array points, including the periodic repeats, so it matches num_u from
// bs3_surface_to_array and can exceed the engine's own pole count.
int bs3_surface_ncu(const bs3_surf_def* bs) {
    const auto& s = engine_surface(bs, "bs3_surface_ncu");
    return array_count(s->NbUPoles(), s->UDegree(), s->IsUPeriodic());
}

int bs3_surface_ncv(const bs3_surf_def* bs) {
    const auto& s = engine_surface(bs, "bs3_surface_ncv");
    return array_count(s->NbVPoles(), s->VDegree(), s->IsVPeriodic());
}

// Points come in the order of bs3_surface_to_array: point (i, j) sits at i * nv + j, and both
// counts include periodic repeats. Weights are not returned, so for a rational surface these
// points alone do not define the shape.
qstd::qor_vector<QOR::position> bs3_surface_control_points(const bs3_surf_def* bs, int& nu,
                                                           int& nv) {
    bs3_surface_array a = bs3_surface_to_array(bs);
    nu = a.num_u;
    nv = a.num_v;
    return std::move(a.ctrlpts);
}

// Writes the surface in the layout that bs3_surface_from_ctrlpts reads. Points and weights share
// the index i * num_v + j; the weights stay empty unless at least one direction is rational, and
// then they cover the whole net.
bs3_surface_array bs3_surface_to_array(const bs3_surf_def* bs) {
    const auto& s = engine_surface(bs, "bs3_surface_to_array");
    bs3_surface_array a;
    a.degree_u = s->UDegree();
    a.degree_v = s->VDegree();
    a.rational_u = s->IsURational();
    a.rational_v = s->IsVRational();
    a.form_u = bs3_surface_form_u(bs);
    a.form_v = bs3_surface_form_v(bs);
    a.pole_u = bs->pole_u;
    a.pole_v = bs->pole_v;
    const int eu = s->NbUPoles();
    const int ev = s->NbVPoles();
    a.num_u = array_count(eu, a.degree_u, s->IsUPeriodic());
    a.num_v = array_count(ev, a.degree_v, s->IsVPeriodic());
    const bool rational = a.rational_u || a.rational_v;
    // The array of a periodic direction need not begin at the engine's first pole. The shift,
    // derived from the multiplicity of the first knot, says where it begins, and the index helper
    // wraps around the stored poles; the added 1 turns its zero-based answer into an engine index.
    const int shift_u = periodic_pole_shift(s->UMultiplicity(1), s->IsUPeriodic());
    const int shift_v = periodic_pole_shift(s->VMultiplicity(1), s->IsVPeriodic());
    for (int i = 0; i < a.num_u; ++i) {
        const int pu = pole_of_array_index(i, shift_u, eu) + 1;
        for (int j = 0; j < a.num_v; ++j) {
            const int pv = pole_of_array_index(j, shift_v, ev) + 1;
            a.ctrlpts.push_back(from_gp(s->Pole(pu, pv)));
            if (rational) {
                a.weights.push_back(s->Weight(pu, pv));
            }
        }
    }
    // Each distinct knot is expanded by its multiplicity into one flat list; the degree and the
    // periodic flag are passed because a periodic direction needs knots beyond its stored period.
    a.knots_u = full_knots(s->UKnots(), s->UMultiplicities(), a.degree_u, s->IsUPeriodic());
    a.knots_v = full_knots(s->VKnots(), s->VMultiplicities(), a.degree_v, s->IsVPeriodic());
    return a;
}

qstd::qor_vector<double> bs3_surface_knots_u(const bs3_surf_def* bs) {
    const auto& s = engine_surface(bs, "bs3_surface_knots_u");
    return full_knots(s->UKnots(), s->UMultiplicities(), s->UDegree(), s->IsUPeriodic());
}

qstd::qor_vector<double> bs3_surface_knots_v(const bs3_surf_def* bs) {
    const auto& s = engine_surface(bs, "bs3_surface_knots_v");
    return full_knots(s->VKnots(), s->VMultiplicities(), s->VDegree(), s->IsVPeriodic());
}

double bs3_surface_knottol() {
    return spline_knot_tolerance;
}

// Builds a new surface from an array in three stages: the sizes are checked, the knots are split
// into distinct values with multiplicities, and the net is checked and copied. Bad input raises
// INVALID_ARGUMENT before the engine is called; an engine failure is reported as
// CONSTRUCTION_FAILED.
bs3_surface bs3_surface_from_ctrlpts(const bs3_surface_array& a, double point_tol,
                                     double knot_tol) {
    const char* where = "bs3_surface_from_ctrlpts";
    const bool rational = a.rational_u || a.rational_v;
    // Both counts are widened to size_t before multiplying so that a large net cannot overflow
    // int. Weights are required only for a rational array and must then match the points one to
    // one.
    if (a.num_u < 2 || a.num_v < 2 ||
        a.ctrlpts.size() != static_cast<std::size_t>(a.num_u) * static_cast<std::size_t>(a.num_v) ||
        (rational && a.weights.size() != a.ctrlpts.size())) {
        geom_raise(geom_error::INVALID_ARGUMENT, where, "control point or weight count");
    }
    // One tolerance serves both directions. The smaller of the two is taken, so that knots which
    // are distinct in the finer direction are not merged by the coarser one's tolerance.
    const double ktol = std::min(
        knot_tol_or_default(knot_tol, a.knots_u.data(), static_cast<int>(a.knots_u.size())),
        knot_tol_or_default(knot_tol, a.knots_v.data(), static_cast<int>(a.knots_v.size())));
    const bool pu = a.form_u == bs3_form::periodic;
    const bool pv = a.form_v == bs3_form::periodic;
    const distinct_knots ku = split_full_knots(a.knots_u.data(), static_cast<int>(a.knots_u.size()),
                                               a.degree_u, pu, a.num_u, ktol, where);
    const distinct_knots kv = split_full_knots(a.knots_v.data(), static_cast<int>(a.knots_v.size()),
                                               a.degree_v, pv, a.num_v, ktol, where);
    // Flat index of a net point, with v running fastest. For num_v = 4, point (2, 1) is at 2 * 4 +
    // 1 = 9.
    const auto at = [&a](int i, int j) {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(a.num_v) +
               static_cast<std::size_t>(j);
    };
    // A zero or very small point_tol is raised to the modeller's resolution, so rounding noise in
    // repeated points does not cause a rejection.
    const double ptol = std::max(point_tol, QOR::get_resabs());
    // A periodic direction's points repeat with the period of its poles.
    for (int i = 0; i < a.num_u; ++i) {
        for (int j = 0; j < a.num_v; ++j) {
            // With 8 engine poles and 11 array points, indices 8, 9 and 10 are compared with 0, 1
            // and 2. An index below the pole count is its own remainder, so that point is compared
            // with itself and passes.
            const int ei = i % ku.engine_poles;
            const int ej = j % kv.engine_poles;
            if (QOR::distance(a.ctrlpts[at(i, j)], a.ctrlpts[at(ei, ej)]) > ptol) {
                geom_raise(geom_error::INVALID_ARGUMENT, where,
                           "periodic control points do not repeat");
            }
            // Written as a negated comparison so that NaN is rejected along with zero and negative
            // weights.
            if (rational && !(a.weights[at(i, j)] > 0.0)) {
                geom_raise(geom_error::INVALID_ARGUMENT, where, "weights must be positive");
            }
        }
    }
    return occt_guarded(geom_error::CONSTRUCTION_FAILED, where, [&] {
        TColgp_Array2OfPnt poles(1, ku.engine_poles, 1, kv.engine_poles);
        TColStd_Array2OfReal w(1, ku.engine_poles, 1, kv.engine_poles);
        for (int i = 0; i < ku.engine_poles; ++i) {
            for (int j = 0; j < kv.engine_poles; ++j) {
                // Undoes the shift applied on export: engine pole 1 is read from array position
                // pole_shift, and the following poles come from the positions after it.
                const std::size_t k = at(i + ku.pole_shift, j + kv.pole_shift);
                poles(i + 1, j + 1) = to_gp(a.ctrlpts[k]);
                w(i + 1, j + 1) = rational ? a.weights[k] : 1.0;
            }
        }
        // The constructor without weights is chosen for a plain net, so the surface is created as
        // non-rational; the weights of 1.0 filled in above are then unused.
        Handle(Geom_BSplineSurface) s =
            rational ? new Geom_BSplineSurface(poles, w, to_array(ku.values), to_array(kv.values),
                                               to_array(ku.mults), to_array(kv.mults), a.degree_u,
                                               a.degree_v, pu, pv)
                     : new Geom_BSplineSurface(poles, to_array(ku.values), to_array(kv.values),
                                               to_array(ku.mults), to_array(kv.mults), a.degree_u,
                                               a.degree_v, pu, pv);
        bs3_surface out = wrap_bs3_surface(s);
        out->pole_u = a.pole_u;
        out->pole_v = a.pole_v;
        return out;
    });
}

// Makes an independent surface: the geometry is duplicated, not shared through the handle, so
// later in-place edits on either one leave the other alone. The pole flags are copied by hand
// because the engine geometry does not hold them. Null input gives null.
bs3_surface bs3_surface_copy(const bs3_surf_def* bs) {
    if (bs == nullptr || bs->sur.IsNull()) {
        return nullptr;
    }
    bs3_surface out = wrap_bs3_surface(Handle(Geom_BSplineSurface)::DownCast(bs->sur->Copy()));
    out->pole_u = bs->pole_u;
    out->pole_v = bs->pole_v;
    return out;
}

// Inserts a knot in place, with dir 0 for u and 1 for v. Invalid arguments and engine failures
// give false, not an error. The shape does not change, only the net and the knots do.
bool bs3_surface_add_knot(bs3_surface bs, double value, int mult, int dir, double tol) {
    if (bs == nullptr || bs->sur.IsNull() || mult < 1 || (dir != 0 && dir != 1)) {
        return false;
    }
    const Handle(Geom_BSplineSurface)& s = bs->sur;
    const QOR::interval r = dir == 0 ? bs3_surface_range_u(bs) : bs3_surface_range_v(bs);
    // The engine raises outside the range; the caller expects a plain no.
    if (!(value > r.low() && value < r.high())) {
        return false;
    }
    try {
        const double t = tol > 0.0 ? tol : bs3_surface_knottol();
        if (dir == 0) {
            // The last argument makes mult an increment and not a target: where a knot of
            // multiplicity 1 lies within the tolerance, mult 2 raises it to 3, as far as the
            // degree permits.
            s->InsertUKnot(value, mult, t, Standard_True);
        } else {
            s->InsertVKnot(value, mult, t, Standard_True);
        }
        return true;
    } catch (const Standard_Failure&) {
        return false;
    }
}

// Cuts a rectangle out of a copy, so bs stays whole. Null comes back for a missing surface, for a
// range that is too narrow after clipping and for an engine failure. The unnamed tolerance and
// flags have no effect.
bs3_surface bs3_surface_subset(const bs3_surf_def* bs, const QOR::par_box& range, double,
                               double* actual_fit, bool, bool) {
    if (bs == nullptr || bs->sur.IsNull()) {
        return nullptr;
    }
    const QOR::par_box full = bs3_surface_range(bs);
    // An open direction is clipped to the surface, while a periodic one is taken as asked because
    // the piece may run across the seam. For a domain of 0 to 10, the request 8 to 14 becomes 8 to
    // 10 when open and stays 8 to 14 when periodic.
    const QOR::interval u =
        bs->sur->IsUPeriodic() ? range.u_range() : (range.u_range() & full.u_range());
    const QOR::interval v =
        bs->sur->IsVPeriodic() ? range.v_range() : (range.v_range() & full.v_range());
    if (u.length() <= bs3_surface_knottol() || v.length() <= bs3_surface_knottol()) {
        return nullptr;
    }
    // The owner frees the copy if Segment throws; release hands it to the caller once the cut has
    // succeeded.
    bs3_surface_owner out(bs3_surface_copy(bs));
    try {
        out->sur->Segment(u.low(), u.high(), v.low(), v.high());
    } catch (const Standard_Failure&) {
        return nullptr;
    }
    // Trimming a B-spline is exact, so the reported deviation is zero.
    if (actual_fit != nullptr) {
        *actual_fit = 0.0;
    }
    return out.release();
}

namespace {

// Cuts the surface at t, returns the part below as a new surface and leaves the part above in bs.
// With a range of 0 to 10 and t = 4, the result covers 0 to 4 and bs covers 4 to 10.
bs3_surface split_dir(bs3_surface bs, double t, bool in_u, const char* where) {
    const auto& s = engine_surface(bs, where);
    const QOR::par_box r = bs3_surface_range(bs);
    const QOR::interval& range = in_u ? r.u_range() : r.v_range();
    const double ktol = bs3_surface_knottol();
    // The cut must lie more than one knot tolerance away from both ends, otherwise a piece would
    // have practically no width. The negated form also refuses NaN. Nothing has been modified yet
    // at this point.
    if (!(t > range.low() + ktol && t < range.high() - ktol)) {
        geom_raise(geom_error::INVALID_ARGUMENT, where, "parameter not inside the range");
    }
    return occt_guarded(geom_error::OPERATION_FAILED, where, [&] {
        // A periodic direction is opened first, which turns the seam into two real ends; only then
        // do "below" and "above" the cut have a meaning.
        if (in_u && s->IsUPeriodic()) {
            s->SetUNotPeriodic();
        }
        if (!in_u && s->IsVPeriodic()) {
            s->SetVNotPeriodic();
        }
        // The copy is taken after opening and before bs is trimmed, since Segment works in place
        // and the lower part would otherwise be lost. The range is read again because opening the
        // surface can affect its bounds.
        bs3_surface_owner below(bs3_surface_copy(bs));
        const QOR::par_box now = bs3_surface_range(bs);
        if (in_u) {
            below->sur->Segment(now.u_range().low(), t, now.v_range().low(), now.v_range().high());
            s->Segment(t, now.u_range().high(), now.v_range().low(), now.v_range().high());
            // The cut edge is an interior curve and no pole, so each piece keeps just the flag of
            // the outer end it inherits.
            below->pole_u &= bs3_pole::low;
            bs->pole_u &= bs3_pole::high;
        } else {
            below->sur->Segment(now.u_range().low(), now.u_range().high(), now.v_range().low(), t);
            s->Segment(now.u_range().low(), now.u_range().high(), t, now.v_range().high());
            below->pole_v &= bs3_pole::low;
            bs->pole_v &= bs3_pole::high;
        }
        return below.release();
    });
}

// Joins piece after bs in one direction: same degree and the same knots
// across; the joint starts as a full-multiplicity knot and is then removed
// as far as the shape allows.
bool join_dir(bs3_surface bs, const bs3_surf_def* piece, bool in_u) {
    // All work is done on copies and bs takes the result at the very end, so every false return
    // leaves it unchanged. The piece is not modified in any case.
    if (bs == nullptr || piece == nullptr || bs->sur.IsNull() || piece->sur.IsNull()) {
        return false;
    }
    try {
        // Work in u: a v join is a u join of the transposed nets.
        Handle(Geom_BSplineSurface) a = Handle(Geom_BSplineSurface)::DownCast(bs->sur->Copy());
        Handle(Geom_BSplineSurface) b = Handle(Geom_BSplineSurface)::DownCast(piece->sur->Copy());
        if (!in_u) {
            a->ExchangeUV();
            b->ExchangeUV();
        }
        if (a->IsUPeriodic() || b->IsUPeriodic() || a->UDegree() != b->UDegree() ||
            a->VDegree() != b->VDegree() || a->NbVPoles() != b->NbVPoles() ||
            a->IsVPeriodic() != b->IsVPeriodic()) {
            return false;
        }
        for (int k = 1; k <= a->NbVKnots(); ++k) {
            if (std::abs(a->VKnot(k) - b->VKnot(k)) > bs3_surface_knottol() ||
                a->VMultiplicity(k) != b->VMultiplicity(k)) {
                return false;
            }
        }
        const int p = a->UDegree();
        const int na = a->NbUPoles();
        const int nb = b->NbUPoles();
        const int nv = a->NbVPoles();
        // The boundaries must meet, and the weights across the joint agree
        // up to one factor for b.
        const double factor = a->Weight(na, 1) / b->Weight(1, 1);
        for (int j = 1; j <= nv; ++j) {
            if (a->Pole(na, j).Distance(b->Pole(1, j)) > QOR::get_resabs() ||
                std::abs(a->Weight(na, j) - factor * b->Weight(1, j)) >
                    QOR::get_resnor() * a->Weight(na, j) * 1e3) {
                return false;
            }
        }
        // Moves b's knots so that they continue from a. If a ends at 4 and b runs from 0 to 6, the
        // shift is 4 and the joined range ends at 10; b's parameters change while its knot spacing
        // stays.
        const double shift = a->LastUKnotIndex() > 0 ? a->UKnot(a->NbUKnots()) - b->UKnot(1) : 0.0;
        std::vector<double> knots;
        std::vector<int> mults;
        for (int k = 1; k <= a->NbUKnots(); ++k) {
            knots.push_back(a->UKnot(k));
            mults.push_back(a->UMultiplicity(k));
        }
        // An end knot of multiplicity p + 1 becomes an interior knot, where p is the highest
        // multiplicity that keeps the surface connected. b's first knot is skipped because it is
        // this same knot.
        mults.back() = p;
        for (int k = 2; k <= b->NbUKnots(); ++k) {
            knots.push_back(b->UKnot(k) + shift);
            mults.push_back(b->UMultiplicity(k));
        }
        // The row of poles at the joint is shared, hence one row fewer than the sum. Two cubic
        // Bezier pieces with 4 rows each give 7 rows, and the knot multiplicities 4, 3, 4 add up
        // to 11 = 7 + 3 + 1, as the constructor requires.
        TColgp_Array2OfPnt poles(1, na + nb - 1, 1, nv);
        TColStd_Array2OfReal w(1, na + nb - 1, 1, nv);
        for (int j = 1; j <= nv; ++j) {
            for (int i = 1; i <= na; ++i) {
                poles(i, j) = a->Pole(i, j);
                w(i, j) = a->Weight(i, j);
            }
            for (int i = 2; i <= nb; ++i) {
                poles(na + i - 1, j) = b->Pole(i, j);
                w(na + i - 1, j) = factor * b->Weight(i, j);
            }
        }
        TColStd_Array1OfReal vk = a->VKnots();
        TColStd_Array1OfInteger vm = a->VMultiplicities();
        Handle(Geom_BSplineSurface) joined =
            new Geom_BSplineSurface(poles, w, to_array(knots), vk, to_array(mults), vm, p,
                                    a->VDegree(), Standard_False, a->IsVPeriodic());
        // The joint keeps the index of a's last knot. The loop asks for multiplicity 0 first and
        // then for higher ones, stopping at the first the engine can reach within tolerance, so
        // the smoothest joint wins. If none works, the knot stays at multiplicity p.
        const int joint = a->NbUKnots();
        for (int m = 0; m < p; ++m) {
            if (joined->RemoveUKnot(joint, m, QOR::get_resabs())) {
                break;
            }
        }
        if (!in_u) {
            joined->ExchangeUV();
        }
        bs->sur = joined;
        // The joined surface starts where bs started and ends where the piece ended, so the low
        // flag comes from bs and the high flag from the piece.
        const int high_pole = in_u ? piece->pole_u : piece->pole_v;
        int& pole = in_u ? bs->pole_u : bs->pole_v;
        pole = (pole & bs3_pole::low) | (high_pole & bs3_pole::high);
        return true;
    } catch (const Standard_Failure&) {
        return false;
    }
}

// An already periodic direction counts as success, and one that is not closed is refused because
// the engine can only wrap matching ends. The conversion runs on a copy that replaces the handle
// afterwards, so an engine failure leaves bs as it was.
bool set_periodic(bs3_surface bs, bool in_u) {
    if (bs == nullptr || bs->sur.IsNull()) {
        return false;
    }
    const Handle(Geom_BSplineSurface)& s = bs->sur;
    if (in_u ? s->IsUPeriodic() : s->IsVPeriodic()) {
        return true;
    }
    if (!(in_u ? s->IsUClosed() : s->IsVClosed())) {
        return false;
    }
    try {
        Handle(Geom_BSplineSurface) trial = Handle(Geom_BSplineSurface)::DownCast(s->Copy());
        if (in_u) {
            trial->SetUPeriodic();
        } else {
            trial->SetVPeriodic();
        }
        bs->sur = trial;
        return true;
    } catch (const Standard_Failure&) {
        return false;
    }
}

}  // namespace

// Returns the lower piece and leaves the upper one in bs; the two unnamed flags are ignored.
bs3_surface bs3_surface_split_u(bs3_surface bs, double u, bool, bool) {
    return split_dir(bs, u, true, "bs3_surface_split_u");
}

bs3_surface bs3_surface_split_v(bs3_surface bs, double v, bool, bool) {
    return split_dir(bs, v, false, "bs3_surface_split_v");
}

bool bs3_surface_join_u(bs3_surface bs, const bs3_surf_def* piece) {
    return join_dir(bs, piece, true);
}

bool bs3_surface_join_v(bs3_surface bs, const bs3_surf_def* piece) {
    return join_dir(bs, piece, false);
}

bool bs3_surface_set_periodic_u(bs3_surface bs) {
    return set_periodic(bs, true);
}

bool bs3_surface_set_periodic_v(bs3_surface bs) {
    return set_periodic(bs, false);
}

// Moving the poles is enough: an affine map of a B-spline is the B-spline of the mapped poles, so
// knots and weights stay as they are. Each pole is stored once even in a periodic direction, so
// none is transformed twice.
void bs3_surface_transform(bs3_surface bs, const QOR::transf& t) {
    const auto& s = engine_surface(bs, "bs3_surface_transform");
    occt_guarded(geom_error::OPERATION_FAILED, "bs3_surface_transform", [&] {
        for (int i = 1; i <= s->NbUPoles(); ++i) {
            for (int j = 1; j <= s->NbVPoles(); ++j) {
                s->SetPole(i, j, to_gp(from_gp(s->Pole(i, j)) * t));
            }
        }
    });
}

// Compares by sampling at equal parameters, so two surfaces of the same shape with different
// parametrisations are reported as different. The pointer test comes first and makes two null
// pointers equal. A true result means agreement at the sampled points, not a proof for the whole
// surface.
bool bs3_surface_same(const bs3_surf_def* a, const bs3_surf_def* b, double tol) {
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr || a->sur.IsNull() || b->sur.IsNull()) {
        return false;
    }
    const QOR::par_box ra = bs3_surface_range(a);
    const QOR::par_box rb = bs3_surface_range(b);
    const double ktol = bs3_surface_knottol();
    if (std::abs(ra.u_range().low() - rb.u_range().low()) > ktol ||
        std::abs(ra.u_range().high() - rb.u_range().high()) > ktol ||
        std::abs(ra.v_range().low() - rb.v_range().low()) > ktol ||
        std::abs(ra.v_range().high() - rb.v_range().high()) > ktol) {
        return false;
    }
    // Twelve steps with both ends included give 13 by 13, or 169, compared points. Parameters come
    // from a's range alone, which is sound because the ranges have just been found equal within
    // the knot tolerance.
    const int n = 12;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            const QOR::par_pos uv(ra.u_range().interpolate(static_cast<double>(i) / n),
                                  ra.v_range().interpolate(static_cast<double>(j) / n));
            if (QOR::distance(bs3_surface_position(uv, a), bs3_surface_position(uv, b)) > tol) {
                return false;
            }
        }
    }
    return true;
}

// Returns the number of degenerate sample points and also keeps it in regions_, which is reset on
// each call. A single collapsed area can cover several samples and is then counted several times.
// A missing surface gives 0, the same answer as one where no sample collapses.
int bs3_surface_fix::check(double tol) {
    regions_ = 0;
    if (surface_ == nullptr || surface_->sur.IsNull()) {
        return 0;
    }
    const double limit = tol > 0.0 ? tol : QOR::get_resabs();
    const QOR::par_box r = bs3_surface_range(surface_);
    // Interior samples where the normal collapses; boundary poles are
    // legitimate and are not counted.
    const int n = 16;
    // Running from 1 to 15 leaves out the boundary rows and gives at most 225 counted points.
    for (int i = 1; i < n; ++i) {
        for (int j = 1; j < n; ++j) {
            const QOR::par_pos uv(r.u_range().interpolate(static_cast<double>(i) / n),
                                  r.v_range().interpolate(static_cast<double>(j) / n));
            QOR::position p;
            QOR::vector d[2];
            bs3_surface_eval(uv, surface_, p, d);
            // The cross product scales as a product of two lengths, so it is compared with the
            // square of the tolerance: a tol of 1e-3 gives a threshold of 1e-6. It is small when a
            // derivative vanishes and also when du and dv are nearly parallel.
            if (QOR::cross(d[0], d[1]).len() <= limit * limit) {
                ++regions_;
            }
        }
    }
    return regions_;
}
