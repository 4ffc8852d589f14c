#include "platform/geom/fit.hpp"

#include <Geom2dAPI_Interpolate.hxx>
#include <Precision.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/internal/occt_guard.hpp"
#include "platform/geom/internal/spline_impl.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/geom/surface.hpp"

namespace {

double fit_or_default(double fit) {
    return fit > 0.0 ? fit : QOR::get_resfit();
}

double chord_gap(const QOR::position& a, const QOR::position& b, const QOR::position& p) {
    const QOR::vector ab = b - a;
    const double len_sq = ab.len_sq();
    if (!(len_sq > 0.0)) {
        return QOR::distance(a, p);
    }
    const double s = std::clamp(QOR::dot(p - a, ab) / len_sq, 0.0, 1.0);
    return QOR::distance(a + ab * s, p);
}

bs2_curve interpolate_uv(const qstd::qor_vector<QOR::par_pos>& uv,
                         const qstd::qor_vector<double>& t) {
    const int n = static_cast<int>(uv.size());
    return occt_guarded(geom_error::CONSTRUCTION_FAILED, "fit_bs2_to_surface", [&] {
        Handle(TColgp_HArray1OfPnt2d) pts = new TColgp_HArray1OfPnt2d(1, n);
        Handle(TColStd_HArray1OfReal) params = new TColStd_HArray1OfReal(1, n);
        for (int i = 0; i < n; ++i) {
            pts->SetValue(i + 1, geom_internal::to_gp(uv[static_cast<std::size_t>(i)]));
            params->SetValue(i + 1, t[static_cast<std::size_t>(i)]);
        }
        Geom2dAPI_Interpolate interp(pts, params, Standard_False, Precision::PConfusion());
        interp.Perform();
        if (!interp.IsDone()) {
            geom_raise(geom_error::CONSTRUCTION_FAILED, "fit_bs2_to_surface");
        }
        return geom_internal::wrap_bs2(interp.Curve());
    });
}

// Samples inside each span of a fit when it is checked: the quarter
// points and the middle.
constexpr int fit_check_samples = 3;

// Re-entry guard of the simplifier.
thread_local int simplifier_depth = 0;

class simplifier_scope {
  public:
    simplifier_scope() { ++simplifier_depth; }
    ~simplifier_scope() { --simplifier_depth; }
    simplifier_scope(const simplifier_scope&) = delete;
    simplifier_scope& operator=(const simplifier_scope&) = delete;
    bool nested() const { return simplifier_depth > 1; }
};

bool within_at_samples(const curve& c, const QOR::interval& range, const curve& model, double tol,
                       int samples) {
    for (int i = 0; i <= samples; ++i) {
        const QOR::position p =
            c.eval_position(range.interpolate(static_cast<double>(i) / samples));
        if (QOR::distance(model.point_perp(p), p) > tol) {
            return false;
        }
    }
    return true;
}

// At a point where the surface collapses (a cone's apex, a sphere's pole)
// one parameter is free, and the foot found there takes any value for it:
// a curve running into the apex would be fitted across the surface to it.
// Such a sample takes the free parameter from its neighbour along the curve,
// which is the value the curve approaches it with.
void take_free_parameters_from_neighbours(const surface& s, qstd::qor_vector<QOR::par_pos>& uv) {
    const std::size_t n = uv.size();
    const auto free_u = [&](std::size_t i) { return s.singular_v(uv[i].v()); };
    const auto free_v = [&](std::size_t i) { return s.singular_u(uv[i].u()); };
    for (std::size_t i = 0; i < n && n > 1; ++i) {
        const std::size_t from = i == 0 ? 1 : i - 1;
        if (free_u(i) && !free_u(from)) {
            uv[i] = QOR::par_pos(uv[from].u(), uv[i].v());
        }
        if (free_v(i) && !free_v(from)) {
            uv[i] = QOR::par_pos(uv[i].u(), uv[from].v());
        }
    }
}

// The ends of the pieces of the range between which the curve runs without
// a corner (a corner may be at a spline's knot where its first derivative
// may jump). A smooth interpolation across a corner overshoots it by far
// more than a fit allows, however many points it passes through: the
// projection is interpolated piece by piece.
std::vector<double> corner_free_pieces(const curve& c, const QOR::interval& range) {
    std::vector<double> ends{range.low()};
    if (c.type() == curve_type::intcurve) {
        int n = 0;
        const double* at = static_cast<const intcurve&>(c).discontinuities(n, 1);
        const double margin = 1e-9 * range.length();
        for (int i = 0; i < n; ++i) {
            if (at[i] > range.low() + margin && at[i] < range.high() - margin) {
                ends.push_back(at[i]);
            }
        }
        std::sort(ends.begin(), ends.end());
    }
    ends.push_back(range.high());
    return ends;
}

// Pieces of one degree that follow one another end to start, as one curve
// whose knots keep the joins: null when their degrees or kinds differ.
bs2_curve joined(std::vector<bs2_curve_owner>& pieces) {
    if (pieces.size() == 1) {
        return pieces.front().release();
    }
    bs2_curve_array out = bs2_curve_to_array(pieces.front().get());
    const auto p = static_cast<std::size_t>(out.degree);
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        const bs2_curve_array next = bs2_curve_to_array(pieces[k].get());
        if (next.degree != out.degree || next.rational || out.rational ||
            next.knots.size() <= p + 1 || next.ctrlpts.empty()) {
            return nullptr;
        }
        out.knots.pop_back();
        out.knots.insert(out.knots.end(), next.knots.begin() + static_cast<std::ptrdiff_t>(p + 1),
                         next.knots.end());
        out.ctrlpts.insert(out.ctrlpts.end(), next.ctrlpts.begin() + 1, next.ctrlpts.end());
    }
    return bs2_curve_from_array(out);
}

// The projection of c over one piece without corners, interpolated through
// more and more feet until it stays within tol of c; null when 1025 feet do
// not reach it, or when doubling the feet no longer brings it closer (a
// smooth track's interpolation gains sixteen times, one with a kink two:
// what is left is the foot search's own precision). Each
// piece is refined on its own, so that a curve whose pieces differ (a long
// facet beside short ones) gets no more spans than each needs, and each
// refinement keeps the feet already found. `start` is the foot where the
// piece before ended (null for the first): each foot found from the
// previous one keeps the track on one branch across a seam, and the pieces
// on one with it.
bs2_curve fit_piece(const curve& c, const QOR::interval& piece, const surface& s, double tol,
                    const QOR::par_pos* start, double& worst) {
    constexpr int first_feet = 9;
    constexpr int most_feet = 1025;
    constexpr int feet_before_giving_up = 65;
    const auto at = [&](int i, int n) {
        return i == n - 1 ? piece.high() : piece.interpolate(double(i) / (n - 1));
    };
    qstd::qor_vector<QOR::par_pos> uv;
    qstd::qor_vector<double> t;
    uv.push_back(start != nullptr ? *start : s.param(c.eval_position(piece.low())));
    t.push_back(piece.low());
    for (int i = 1; i < first_feet; ++i) {
        const QOR::par_pos guess = uv.back();
        t.push_back(at(i, first_feet));
        uv.push_back(s.param(c.eval_position(t.back()), &guess));
    }
    double previous_worst = -1.0;
    for (int n = first_feet;; n = 2 * n - 1) {
        take_free_parameters_from_neighbours(s, uv);
        bs2_curve_owner bs(interpolate_uv(uv, t));
        // Between its nodes the interpolation parts from the curve, most
        // near the middle of each span.
        worst = projection_fit_deviation(c, piece, s, bs.get(), fit_check_samples);
        if (worst <= tol) {
            return bs.release();
        }
        if (n >= most_feet ||
            (n >= feet_before_giving_up && previous_worst >= 0.0 && worst > 0.9 * previous_worst)) {
            return nullptr;
        }
        previous_worst = worst;
        qstd::qor_vector<QOR::par_pos> finer_uv;
        qstd::qor_vector<double> finer_t;
        const int finer = 2 * n - 1;
        for (int i = 0; i < n; ++i) {
            finer_uv.push_back(uv[static_cast<std::size_t>(i)]);
            finer_t.push_back(t[static_cast<std::size_t>(i)]);
            if (i + 1 < n) {
                finer_t.push_back(at(2 * i + 1, finer));
                finer_uv.push_back(
                    s.param(c.eval_position(finer_t.back()), &uv[static_cast<std::size_t>(i)]));
            }
        }
        uv.swap(finer_uv);
        t.swap(finer_t);
    }
}

}  // namespace

int sift_points(qstd::qor_vector<QOR::position>& points, qstd::qor_vector<double>& params,
                double tol) {
    const double limit = fit_or_default(tol);
    const std::size_t n = points.size();
    if (n <= 2 || params.size() != n) {
        return static_cast<int>(std::min(n, params.size()));
    }
    qstd::qor_vector<QOR::position> kept_points;
    qstd::qor_vector<double> kept_params;
    kept_points.push_back(points[0]);
    kept_params.push_back(params[0]);
    // Greedy: extend the chord from the last kept point while every skipped
    // point stays within the limit.
    std::size_t anchor = 0;
    std::size_t i = 2;
    while (i < n) {
        bool fits = true;
        for (std::size_t k = anchor + 1; k < i && fits; ++k) {
            fits = chord_gap(points[anchor], points[i], points[k]) <= limit;
        }
        if (!fits) {
            anchor = i - 1;
            kept_points.push_back(points[anchor]);
            kept_params.push_back(params[anchor]);
        }
        ++i;
    }
    kept_points.push_back(points[n - 1]);
    kept_params.push_back(params[n - 1]);
    points.swap(kept_points);
    params.swap(kept_params);
    return static_cast<int>(points.size());
}

double projection_fit_deviation(const curve& c, const QOR::interval& range, const surface& s,
                                const bs2_curve_def* bs, int per_span) {
    const qstd::qor_vector<double> knots = bs2_curve_knots(bs);
    double worst = 0.0;
    for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
        const double a = std::max(knots[k], range.low());
        const double b = std::min(knots[k + 1], range.high());
        for (int i = 1; b > a && i <= per_span; ++i) {
            const double t = a + (b - a) * i / (per_span + 1);
            worst = std::max(worst, QOR::distance(s.eval_position(bs2_curve_position(t, bs)),
                                                  c.eval_position(t)));
        }
    }
    return worst;
}

bs2_curve fit_bs2_to_surface(const curve& c, const QOR::interval& range, const surface& s,
                             double fit, double* actual_fit) {
    const char* where = "fit_bs2_to_surface";
    if (!range.bounded() || !(range.length() > 0.0)) {
        geom_raise(geom_error::INVALID_ARGUMENT, where, "a bounded, non-empty range is needed");
    }
    const double tol = fit_or_default(fit);
    const std::vector<double> ends = corner_free_pieces(c, range);
    std::vector<bs2_curve_owner> pieces;
    double worst = 0.0;
    QOR::par_pos end_foot;
    for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
        double piece_worst = 0.0;
        bs2_curve_owner piece(fit_piece(c, QOR::interval(ends[k], ends[k + 1]), s, tol,
                                        k > 0 ? &end_foot : nullptr, piece_worst));
        if (piece == nullptr) {
            geom_raise(geom_error::CONSTRUCTION_FAILED, where, "the fit tolerance was not reached");
        }
        end_foot = bs2_curve_position(ends[k + 1], piece.get());
        worst = std::max(worst, piece_worst);
        pieces.push_back(std::move(piece));
    }
    bs2_curve_owner bs(joined(pieces));
    if (bs == nullptr) {
        geom_raise(geom_error::CONSTRUCTION_FAILED, where, "the fit tolerance was not reached");
    }
    if (actual_fit != nullptr) {
        *actual_fit = worst;
    }
    return bs.release();
}

pcurve* make_pcurve_by_projection(const curve& c, const QOR::interval& range, const surface& s,
                                  double fit) {
    double actual = 0.0;
    bs2_curve_owner bs(fit_bs2_to_surface(c, range, s, fit, &actual));
    pcurve* p = QOR_NEW pcurve(bs.get(), std::max(actual, QOR::get_resabs()), s);
    bs.release();
    return p;
}

bool refit_bs3_curve(const intcurve& ic, double tol, int, bs3_curve& refit) {
    refit = nullptr;
    const int_cur* def = ic.get_int_cur();
    if (def == nullptr) {
        return false;
    }
    if (def->type() == int_cur_kind::par && def->surf1() != nullptr &&
        SUR_is_spline(def->surf1())) {
        const auto* line = static_cast<const par_int_cur*>(def);
        const auto* srf = static_cast<const spline*>(def->surf1());
        if (srf->sur() == nullptr) {
            return false;
        }
        refit = line->direction() == par_int_cur_dir::u_line
                    ? bs3_curve_u_param_line(srf->sur(), line->constant_param())
                    : bs3_curve_v_param_line(srf->sur(), line->constant_param());
    } else if (def->cur() != nullptr) {
        const QOR::interval r = bs3_curve_range(def->cur());
        const intcurve plain(bs3_curve_copy(def->cur()));
        refit = bs3_curve_make_cur(plain, r.low(), r.high(), tol);
    } else {
        return false;
    }
    if (ic.reversed()) {
        bs3_curve_reverse(refit);
    }
    return true;
}

curve* simplify_curve_to_line_or_circle(const curve& c, const QOR::interval& range, double tol) {
    simplifier_scope scope;
    if (scope.nested() || !range.bounded() || !(range.length() > 0.0)) {
        return nullptr;
    }
    const double limit = tol > 0.0 ? tol : QOR::get_resfit();
    constexpr int samples = 32;
    const QOR::position a = c.eval_position(range.low());
    const QOR::position b = c.eval_position(range.high());
    const QOR::position m = c.eval_position(range.mid_pt());
    if (QOR::distance(a, b) > limit) {
        const straight line(a, QOR::normalise(b - a));
        if (within_at_samples(c, range, line, limit, samples)) {
            const double t0 = line.param(a);
            const double t1 = line.param(b);
            curve* result = QOR_NEW straight(line);
            result->limit({t0, t1});
            return result;
        }
    }
    // A circle through the ends and the middle (or, for a closed curve,
    // through three points a third apart).
    const bool closed_loop = QOR::distance(a, b) <= limit;
    const QOR::position p1 = closed_loop ? c.eval_position(range.interpolate(1.0 / 3.0)) : m;
    const QOR::position p2 = closed_loop ? c.eval_position(range.interpolate(2.0 / 3.0)) : b;
    const QOR::vector u = p1 - a;
    const QOR::vector v = p2 - a;
    const QOR::vector n = QOR::cross(u, v);
    const double n2 = n.len_sq();
    if (!(n2 > 0.0) || std::sqrt(n2) <= limit * std::max(u.len(), v.len())) {
        return nullptr;
    }
    const QOR::position centre =
        a + (QOR::cross(n, u) * v.len_sq() + QOR::cross(v, n) * u.len_sq()) / (2.0 * n2);
    const QOR::unit_vector normal = QOR::normalise(n);
    const ellipse circle(centre, normal, a - centre, 1.0);
    if (!within_at_samples(c, range, circle, limit, samples)) {
        return nullptr;
    }
    // Limit to the arc the curve runs along, in its direction of travel.
    const double t0 = circle.param(a);
    double t1 = closed_loop ? t0 + 2.0 * std::numbers::pi : circle.param(b);
    const double tm = circle.param(m);
    const auto ahead = [](double from, double to) {
        const double d = std::fmod(to - from, 2.0 * std::numbers::pi);
        return d < 0.0 ? d + 2.0 * std::numbers::pi : d;
    };
    if (!closed_loop) {
        t1 = t0 + ahead(t0, t1);
        if (ahead(t0, tm) > ahead(t0, t1)) {
            // The curve runs the other way round the circle.
            ellipse reversed_circle(circle);
            reversed_circle.negate();
            const double r0 = reversed_circle.param(a);
            const double r1 = r0 + ahead(r0, reversed_circle.param(b));
            curve* result = QOR_NEW ellipse(reversed_circle);
            result->limit({r0, r1});
            return result;
        }
    }
    curve* result = QOR_NEW ellipse(circle);
    result->limit({t0, t1});
    return result;
}

outcome api_simplify_curve_geometry(const curve& c, curve*& new_curve, double tol) {
    new_curve = nullptr;
    curve* made = nullptr;
    const outcome result = error_trap([&] {
        const QOR::interval range = c.param_range();
        if (range.empty()) {
            geom_raise(geom_error::NO_SPLINE_DATA, "api_simplify_curve_geometry",
                       "the curve has no parameter range");
        }
        made = simplify_curve_to_line_or_circle(c, range, tol);
    });
    if (result.ok()) {
        new_curve = made;
    } else {
        delete made;
    }
    return result;
}

outcome api_make_VBL_output_surfaces(const spline& srf, double, double, int, int& n,
                                     qstd::qor_vector<bs3_surface>& patches) {
    n = 0;
    return error_trap([&] {
        if (srf.subtype() != spl_sur_kind::vertex_blend || srf.sur() == nullptr) {
            geom_raise(geom_error::INVALID_ARGUMENT, "api_make_VBL_output_surfaces",
                       "not a vertex-blend surface with spline data");
        }
        bs3_surface_owner patch(bs3_surface_copy(srf.sur()));
        patches.push_back(patch.get());
        patch.release();
        n = 1;
    });
}
