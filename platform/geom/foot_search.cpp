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

// A parameter line through the sample that collapses to a point (a pole):
// the partial along it vanishes while the other does not.
enum class collapsed_line { none, u_line, v_line };

collapsed_line collapsed_at(const surface_sample& s) {
    // Partials shorter than this share of the other one count as vanished:
    // samples taken just inside an end stop a hair short of a pole.
    constexpr double ratio_sq = 1e-18;
    const double uu = QOR::dot(s.du, s.du);
    const double vv = QOR::dot(s.dv, s.dv);
    if (uu > 0.0 && vv <= ratio_sq * uu) {
        return collapsed_line::v_line;
    }
    if (vv > 0.0 && uu <= ratio_sq * vv) {
        return collapsed_line::u_line;
    }
    return collapsed_line::none;
}

// Samples of a collapsed line when looking for the way off a pole.
constexpr int pole_line_samples = 32;

enum class pole_verdict { left, foot, unknown };

struct pole_exit {
    pole_verdict verdict = pole_verdict::unknown;
    QOR::par_pos uv;
    surface_sample sample;
    double dist_sq = 0.0;
};

// Every point of a collapsed line is the same point, and the gradient
// vanishes along it whatever the distance, so neither a short step nor a
// flat gradient says that a pole is the foot. The pole is a foot only when
// no direction leaving it across the line brings the surface nearer: the
// line is sampled for the steepest such descent, and a damped Newton step
// in the crossing parameter leaves the pole along it.
pole_exit leave_pole(surface_evaluator eval, const surface_domain& domain, const QOR::position& p,
                     const QOR::par_pos& uv, double f, bool line_in_v) {
    pole_exit out;
    const QOR::interval& line = line_in_v ? domain.range.v_range() : domain.range.u_range();
    const QOR::interval& across = line_in_v ? domain.range.u_range() : domain.range.v_range();
    const double across_period = line_in_v ? domain.period_u : domain.period_v;
    if (!line.bounded()) {
        return out;
    }
    const double off = line_in_v ? uv.u() : uv.v();
    const double at = line_in_v ? uv.v() : uv.u();
    const bool can_rise = !leaves_range(off, 1.0, across, across_period);
    const bool can_fall = !leaves_range(off, -1.0, across, across_period);
    const auto at_line = [&](double t) {
        return line_in_v ? QOR::par_pos(off, t) : QOR::par_pos(t, off);
    };
    const auto crossing = [&](const surface_sample& s) { return line_in_v ? s.du : s.dv; };
    double steepest = 0.0;
    double best_t = at;
    surface_sample best;
    for (int k = 0; k <= pole_line_samples + 1; ++k) {
        const double t = k > pole_line_samples
                             ? at
                             : line.interpolate(static_cast<double>(k) / pole_line_samples);
        const QOR::par_pos q = at_line(t);
        surface_sample s;
        eval(q.u(), q.v(), s);
        const QOR::vector cross_dir = crossing(s);
        const double len = cross_dir.len();
        if (!(len > 0.0)) {
            continue;
        }
        const double slope = QOR::dot(s.point - p, cross_dir) / len;
        const double descent = std::max(can_rise ? -slope : 0.0, can_fall ? slope : 0.0);
        if (descent > steepest) {
            steepest = descent;
            best_t = t;
            best = s;
        }
    }
    // The slope is the offset's length times a cosine: a cosine this small
    // is no way off.
    if (!(steepest > 1e-9 * std::sqrt(f))) {
        out.verdict = pole_verdict::foot;
        return out;
    }
    const QOR::vector cross_dir = crossing(best);
    const QOR::vector second = line_in_v ? best.duu : best.dvv;
    const double g = QOR::dot(best.point - p, cross_dir);
    double h = QOR::dot(cross_dir, cross_dir) + QOR::dot(best.point - p, second);
    if (!(h > 0.0)) {
        h = QOR::dot(cross_dir, cross_dir);
    }
    double step = -g / h;
    for (int halving = 0; halving < 30; ++halving) {
        const double moved = fold_parameter(off + step, across, across_period);
        const QOR::par_pos q =
            line_in_v ? QOR::par_pos(moved, best_t) : QOR::par_pos(best_t, moved);
        eval(q.u(), q.v(), out.sample);
        out.dist_sq = QOR::distance_sq(out.sample.point, p);
        if (out.dist_sq < f) {
            out.verdict = pole_verdict::left;
            out.uv = q;
            return out;
        }
        step *= 0.5;
    }
    out.verdict = pole_verdict::foot;
    return out;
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
        const collapsed_line line = collapsed_at(s);
        if (line != collapsed_line::none) {
            if (f <= tol * tol) {
                out.converged = true;
                break;
            }
            const pole_exit exit =
                leave_pole(eval, domain, p, uv, f, line == collapsed_line::v_line);
            if (exit.verdict == pole_verdict::foot) {
                out.converged = true;
                break;
            }
            if (exit.verdict == pole_verdict::left) {
                uv = exit.uv;
                s = exit.sample;
                f = exit.dist_sq;
                continue;
            }
        }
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
        QOR::position point;
    };
    // The nearest samples at distinct points, earlier samples first on a
    // tie: the samples along a collapsed line are all one point, and starts
    // from one point find one foot.
    constexpr std::size_t max_starts = 4;
    std::array<scored_uv, max_starts> kept;
    std::size_t count = 0;
    const double same_sq = coincidence_sq(p);
    for (int i = 0; i <= samples_u; ++i) {
        const double u = ru.interpolate(static_cast<double>(i) / samples_u);
        for (int j = 0; j <= samples_v; ++j) {
            const double v = rv.interpolate(static_cast<double>(j) / samples_v);
            const QOR::position q = point_at(u, v);
            const double d = QOR::distance_sq(q, p);
            if (count == max_starts && !(d < kept[count - 1].dist_sq)) {
                continue;
            }
            const bool repeated =
                std::any_of(kept.begin(), kept.begin() + count,
                            [&](const auto& k) { return QOR::distance_sq(k.point, q) <= same_sq; });
            if (repeated) {
                continue;
            }
            std::size_t at = std::min(count, max_starts - 1);
            while (at > 0 && d < kept[at - 1].dist_sq) {
                kept[at] = kept[at - 1];
                --at;
            }
            kept[at] = {d, {u, v}, q};
            count = std::min(count + 1, max_starts);
        }
    }
    newton_start chosen[max_starts];
    for (std::size_t i = 0; i < count; ++i) {
        chosen[i].uv = kept[i].uv;
    }
    return nearest_from_starts(eval, domain, p, chosen, count);
}

double coincidence_sq(const QOR::position& p) {
    const double same = 1e-12 * scale_of(p);
    return same * same;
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
