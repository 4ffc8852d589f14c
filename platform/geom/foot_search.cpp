#include "platform/geom/internal/foot_search.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace geom_internal {

namespace {

constexpr int max_newton_steps = 40;
// A step shorter than this (in model units, relative to the point's size)
// ends the iteration.
constexpr double step_tolerance = 1e-13;

double scale_of(const QOR::position& p) {
    return 1.0 + std::abs(p.x()) + std::abs(p.y()) + std::abs(p.z());
}

// At a bounded end of a non-periodic range, with a descent that leads out.
bool leaves_range(double t, double step, const QOR::interval& range, double period) {
    if (period > 0.0) {
        return false;
    }
    // Within a hair of the end counts as at it: samples taken just inside
    // an end keep to one knot span.
    const double hair = range.bounded() ? 1e-9 * range.length() : 0.0;
    return (range.bounded_below() && t <= range.low() + hair && step < 0.0) ||
           (range.bounded_above() && t >= range.high() - hair && step > 0.0);
}

}  // namespace

double fold_parameter(double t, const QOR::interval& range, double period) {
    if (period > 0.0 && range.bounded_below()) {
        const double lo = range.low();
        const double shifted = t - std::floor((t - lo) / period) * period;
        return shifted >= lo + period ? lo : shifted;
    }
    return range.clamp(t);
}

curve_foot curve_newton(curve_evaluator eval, const curve_domain& domain, const QOR::position& p,
                        double start) {
    curve_sample s;
    double t = fold_parameter(start, domain.range, domain.period);
    eval(t, s);
    double f = QOR::distance_sq(s.point, p);
    const double tol = step_tolerance * scale_of(p);
    curve_foot out;
    for (int step = 0; step < max_newton_steps; ++step) {
        const QOR::vector d = s.point - p;
        const double g = QOR::dot(d, s.d1);
        const double gauss = QOR::dot(s.d1, s.d1);
        double h = gauss + QOR::dot(d, s.d2);
        if (!(h > 0.0)) {
            h = gauss;
        }
        if (!(h > 0.0)) {
            break;
        }
        double dt = -g / h;
        // Damped: halve until the distance does not grow.
        curve_sample trial;
        double t_new = t;
        double f_new = f;
        bool moved = false;
        for (int halving = 0; halving < 30; ++halving) {
            t_new = fold_parameter(t + dt, domain.range, domain.period);
            eval(t_new, trial);
            f_new = QOR::distance_sq(trial.point, p);
            if (f_new <= f) {
                moved = true;
                break;
            }
            dt *= 0.5;
        }
        const double step_len = std::abs(t_new - t) * std::sqrt(gauss);
        if (moved) {
            t = t_new;
            s = trial;
            f = f_new;
        }
        if (!moved || step_len <= tol) {
            out.converged = true;
            break;
        }
    }
    out.t = t;
    out.foot = s.point;
    out.d1 = s.d1;
    out.dist_sq = f;
    return out;
}

curve_foot curve_global(curve_evaluator eval, curve_point_evaluator point_at,
                        const curve_domain& domain, const QOR::position& p, int samples) {
    const QOR::interval& r = domain.range;
    std::vector<std::pair<double, double>> scored;
    scored.reserve(static_cast<std::size_t>(samples) + 1);
    for (int i = 0; i <= samples; ++i) {
        const double t = r.interpolate(static_cast<double>(i) / samples);
        scored.emplace_back(QOR::distance_sq(point_at(t), p), t);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    curve_foot best;
    bool have = false;
    const std::size_t starts = std::min<std::size_t>(4, scored.size());
    for (std::size_t i = 0; i < starts; ++i) {
        const curve_foot f = curve_newton(eval, domain, p, scored[i].second);
        if (!have || f.dist_sq < best.dist_sq) {
            best = f;
            have = true;
        }
    }
    best.converged = have;
    return best;
}

surface_foot surface_newton(surface_evaluator eval, const surface_domain& domain,
                            const QOR::position& p, QOR::par_pos start) {
    const auto fold = [&](double u, double v) {
        return QOR::par_pos(fold_parameter(u, domain.range.u_range(), domain.period_u),
                            fold_parameter(v, domain.range.v_range(), domain.period_v));
    };
    surface_sample s;
    QOR::par_pos uv = fold(start.u(), start.v());
    eval(uv.u(), uv.v(), s);
    double f = QOR::distance_sq(s.point, p);
    const double tol = step_tolerance * scale_of(p);
    surface_foot out;
    for (int step = 0; step < max_newton_steps; ++step) {
        const QOR::vector d = s.point - p;
        const double gu = QOR::dot(d, s.du);
        const double gv = QOR::dot(d, s.dv);
        const double juu = QOR::dot(s.du, s.du);
        const double juv = QOR::dot(s.du, s.dv);
        const double jvv = QOR::dot(s.dv, s.dv);
        double huu = juu + QOR::dot(d, s.duu);
        double huv = juv + QOR::dot(d, s.duv);
        double hvv = jvv + QOR::dot(d, s.dvv);
        double det = huu * hvv - huv * huv;
        if (!(huu > 0.0 && det > 0.0)) {
            // Not convex here: the Gauss-Newton model still descends.
            huu = juu;
            huv = juv;
            hvv = jvv;
            det = huu * hvv - huv * huv;
        }
        double du;
        double dv;
        if (det > 1e-300 * (huu * hvv + 1e-300)) {
            du = -(hvv * gu - huv * gv) / det;
            dv = -(huu * gv - huv * gu) / det;
        } else if (juu > 0.0 || jvv > 0.0) {
            // A collapsed direction (a pole): move along the other one.
            du = juu > 0.0 ? -gu / juu : 0.0;
            dv = jvv > 0.0 ? -gv / jvv : 0.0;
        } else {
            break;
        }
        // At a bounded end where the distance falls outwards (the gradient
        // points inwards) the coordinate stays, and the other one moves on
        // its own: the foot lies on that boundary line, or at the corner
        // when both stay.
        const bool hold_u = leaves_range(uv.u(), -gu, domain.range.u_range(), domain.period_u);
        const bool hold_v = leaves_range(uv.v(), -gv, domain.range.v_range(), domain.period_v);
        if (hold_u && hold_v) {
            out.converged = true;
            break;
        }
        if (hold_u) {
            du = 0.0;
            dv = -gv / (hvv > 0.0 ? hvv : jvv);
        } else if (hold_v) {
            dv = 0.0;
            du = -gu / (huu > 0.0 ? huu : juu);
        }
        if (!std::isfinite(du) || !std::isfinite(dv)) {
            break;
        }
        surface_sample trial;
        QOR::par_pos uv_new = uv;
        double f_new = f;
        bool moved = false;
        for (int halving = 0; halving < 30; ++halving) {
            uv_new = fold(uv.u() + du, uv.v() + dv);
            eval(uv_new.u(), uv_new.v(), trial);
            f_new = QOR::distance_sq(trial.point, p);
            if (f_new <= f) {
                moved = true;
                break;
            }
            du *= 0.5;
            dv *= 0.5;
        }
        const double ddu = uv_new.u() - uv.u();
        const double ddv = uv_new.v() - uv.v();
        const double step_len = (s.du * ddu + s.dv * ddv).len();
        if (moved) {
            uv = uv_new;
            s = trial;
            f = f_new;
        }
        if (!moved || step_len <= tol) {
            out.converged = true;
            break;
        }
    }
    out.uv = uv;
    out.foot = s.point;
    out.du = s.du;
    out.dv = s.dv;
    out.dist_sq = f;
    return out;
}

surface_foot surface_global(surface_evaluator eval, surface_point_evaluator point_at,
                            const surface_domain& domain, const QOR::position& p, int samples_u,
                            int samples_v) {
    const QOR::interval& ru = domain.range.u_range();
    const QOR::interval& rv = domain.range.v_range();
    struct scored_uv {
        double dist_sq;
        QOR::par_pos uv;
    };
    std::vector<scored_uv> scored;
    scored.reserve(static_cast<std::size_t>((samples_u + 1) * (samples_v + 1)));
    for (int i = 0; i <= samples_u; ++i) {
        const double u = ru.interpolate(static_cast<double>(i) / samples_u);
        for (int j = 0; j <= samples_v; ++j) {
            const double v = rv.interpolate(static_cast<double>(j) / samples_v);
            scored.push_back({QOR::distance_sq(point_at(u, v), p), {u, v}});
        }
    }
    const std::size_t starts = std::min<std::size_t>(4, scored.size());
    std::partial_sort(
        scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(starts), scored.end(),
        [](const scored_uv& a, const scored_uv& b) {
            return a.dist_sq < b.dist_sq ||
                   (a.dist_sq == b.dist_sq &&
                    (a.uv.u() < b.uv.u() || (a.uv.u() == b.uv.u() && a.uv.v() < b.uv.v())));
        });
    newton_start chosen[4];
    for (std::size_t i = 0; i < starts; ++i) {
        chosen[i].uv = scored[i].uv;
    }
    return nearest_from_starts(eval, domain, p, chosen, starts);
}

surface_foot nearest_from_starts(surface_evaluator eval, const surface_domain& domain,
                                 const QOR::position& p, const newton_start* starts,
                                 std::size_t count) {
    surface_foot best;
    bool have = false;
    for (std::size_t k = 0; k < count; ++k) {
        if (have && starts[k].bound_sq >= best.dist_sq) {
            continue;
        }
        const surface_foot f = surface_newton(eval, domain, p, starts[k].uv);
        if (!have || f.dist_sq < best.dist_sq) {
            best = f;
            have = true;
        }
    }
    best.converged = have;
    return best;
}

}  // namespace geom_internal
