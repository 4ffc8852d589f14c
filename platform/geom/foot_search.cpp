#include "platform/geom/internal/foot_search.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/geom/periods.hpp"

namespace geom_internal {

namespace {

constexpr int max_newton_steps = 40;
// Ways off stationary points that are no foot, at most, in one search.
constexpr int max_exits = 4;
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

// What a look for a way off a point found: a nearer point, none (the point
// is a foot), or no answer.
enum class exit_verdict { left, foot, unknown };

struct surface_exit {
    exit_verdict verdict = exit_verdict::unknown;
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
surface_exit leave_pole(surface_evaluator eval, const surface_domain& domain,
                        const QOR::position& p, const QOR::par_pos& uv, double f, bool line_in_v) {
    surface_exit out;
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
        out.verdict = exit_verdict::foot;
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
            out.verdict = exit_verdict::left;
            out.uv = q;
            return out;
        }
        step *= 0.5;
    }
    out.verdict = exit_verdict::foot;
    return out;
}

QOR::par_pos fold_uv(const surface_domain& domain, double u, double v) {
    return QOR::par_pos(fold_parameter(u, domain.range.u_range(), domain.period_u),
                        fold_parameter(v, domain.range.v_range(), domain.period_v));
}

// A fall of the squared distance smaller than this share of it is rounding.
constexpr double fall_share = 1e-14;

// Curvatures of the squared distance within this share of its scale count
// as flat: there the second-order test cannot tell, and the distance is
// probed instead.
constexpr double flat_share = 1e-9;

// A curve derivative shorter (squared) than this share of the distance
// times the second derivative counts as vanished.
constexpr double vanishing_share = 1e-6;

// The distance of a probe that the range sends back to where it started.
constexpr double no_way = std::numeric_limits<double>::infinity();

// Tries offsets of t, t/2, ... (at most `halvings`) either way, keeping the
// nearer of each pair: the first clearly nearer point is the way off.
// `at(offset)` answers the point there as an exit (its verdict unset).
// `rose` tells whether every point tried was clearly farther.
template <class Exit, class At>
Exit probe_both_ways(double f, double t, int halvings, At at, bool* rose = nullptr) {
    Exit out;
    bool all_rose = true;
    for (int halving = 0; halving < halvings; ++halving, t *= 0.5) {
        for (const double sign : {1.0, -1.0}) {
            Exit trial = at(sign * t);
            all_rose = all_rose && trial.dist_sq > f + fall_share * f;
            if (trial.dist_sq < f - fall_share * f &&
                (out.verdict != exit_verdict::left || trial.dist_sq < out.dist_sq)) {
                out = trial;
                out.verdict = exit_verdict::left;
            }
        }
        if (out.verdict == exit_verdict::left) {
            break;
        }
    }
    if (rose != nullptr) {
        *rose = all_rose && out.verdict != exit_verdict::left;
    }
    return out;
}

surface_exit probe_surface(surface_evaluator eval, const surface_domain& domain,
                           const QOR::position& p, const QOR::par_pos& uv, double f, double eu,
                           double ev, double t, int halvings) {
    return probe_both_ways<surface_exit>(f, t, halvings, [&](double offset) {
        surface_exit e;
        e.uv = fold_uv(domain, uv.u() + offset * eu, uv.v() + offset * ev);
        if (e.uv.u() == uv.u() && e.uv.v() == uv.v()) {
            e.dist_sq = no_way;
            return e;
        }
        eval(e.uv.u(), e.uv.v(), e.sample);
        e.dist_sq = QOR::distance_sq(e.sample.point, p);
        return e;
    });
}

struct curve_exit {
    exit_verdict verdict = exit_verdict::unknown;
    double t = 0.0;
    curve_sample sample;
    double dist_sq = 0.0;
};

// The curve's counterpart of leave_stationary below. Where the derivative
// vanishes (a cusp, a degenerate end) every step is short in space however
// far the distance is from its least, and the second derivative may differ
// on the two sides (a cusp at a knot): nearby parameters on both sides are
// compared instead. A stop among points that are all one (a span collapsed
// to a point) gives no answer.
curve_exit leave_curve_stationary(curve_evaluator eval, const curve_domain& domain,
                                  const QOR::position& p, double t, const curve_sample& s,
                                  double f) {
    const QOR::vector d = s.point - p;
    const double g = QOR::dot(d, s.d1);
    const double gauss = QOR::dot(s.d1, s.d1);
    const double h = gauss + QOR::dot(d, s.d2);
    const double scale = gauss + d.len() * s.d2.len();
    const bool vanishing = gauss <= vanishing_share * scale;
    curve_exit foot;
    foot.verdict = exit_verdict::foot;
    if (!vanishing &&
        (leaves_range(t, -g, domain.range, domain.period) || h > flat_share * scale)) {
        return foot;
    }
    const QOR::interval& r = domain.range;
    const double extent =
        domain.period > 0.0 ? domain.period : (r.bounded() ? r.length() : 1.0 + std::abs(t));
    const double cap = 0.25 * extent;
    const auto at = [&](double offset) {
        curve_exit e;
        e.t = fold_parameter(t + offset, r, domain.period);
        if (e.t == t) {
            e.dist_sq = no_way;
            return e;
        }
        eval(e.t, e.sample);
        e.dist_sq = QOR::distance_sq(e.sample.point, p);
        return e;
    };
    if (!vanishing && h < -flat_share * scale) {
        return probe_both_ways<curve_exit>(f, std::min(cap, std::sqrt(f / -h)), 40, at);
    }
    if (!vanishing) {
        const curve_exit out =
            probe_both_ways<curve_exit>(f, std::min(cap, 1e-2 * std::sqrt(f / gauss)), 8, at);
        return out.verdict == exit_verdict::left ? out : foot;
    }
    // Down to a few millionths of the range: a cusp that is the foot rises
    // on both sides (an end on its one side) at every offset.
    bool rose = false;
    curve_exit out = probe_both_ways<curve_exit>(f, 1e-3 * extent, 10, at, &rose);
    if (rose) {
        out.verdict = exit_verdict::foot;
    }
    return out;
}

// The longest step along (eu, ev) that stays well inside the range: a
// quarter of each bounded or periodic extent.
double step_cap(const surface_domain& domain, double eu, double ev) {
    double cap = 1e300;
    const auto limit = [&cap](const QOR::interval& r, double period, double e) {
        const double extent = period > 0.0 ? period : (r.bounded() ? r.length() : 0.0);
        if (extent > 0.0 && e != 0.0) {
            cap = std::min(cap, 0.25 * extent / std::abs(e));
        }
    };
    limit(domain.range.u_range(), domain.period_u, eu);
    limit(domain.range.v_range(), domain.period_v, ev);
    return cap;
}

// A point where the iteration stops is a foot only when the distance
// grows every way the range allows (a saddle or a maximum of the distance
// is stationary too). The Hessian of the squared distance over the free
// coordinates says so when it is clearly positive definite, at no cost;
// where it has a negative curvature the point is left along it, and where
// it is flat (a circle of equal feet, a higher-order saddle) short probes
// either way decide. A coordinate held at a bounded end, where the
// distance falls outwards, is not free.
surface_exit leave_stationary(surface_evaluator eval, const surface_domain& domain,
                              const QOR::position& p, const QOR::par_pos& uv,
                              const surface_sample& s, double f) {
    if (collapsed_at(s) != collapsed_line::none) {
        surface_exit out =
            leave_pole(eval, domain, p, uv, f, collapsed_at(s) == collapsed_line::v_line);
        if (out.verdict == exit_verdict::unknown) {
            out.verdict = exit_verdict::foot;
        }
        return out;
    }
    const QOR::vector d = s.point - p;
    const double gu = QOR::dot(d, s.du);
    const double gv = QOR::dot(d, s.dv);
    const bool hold_u = leaves_range(uv.u(), -gu, domain.range.u_range(), domain.period_u);
    const bool hold_v = leaves_range(uv.v(), -gv, domain.range.v_range(), domain.period_v);
    surface_exit foot;
    foot.verdict = exit_verdict::foot;
    if (hold_u && hold_v) {
        return foot;
    }
    const double huu = QOR::dot(s.du, s.du) + QOR::dot(d, s.duu);
    const double huv = QOR::dot(s.du, s.dv) + QOR::dot(d, s.duv);
    const double hvv = QOR::dot(s.dv, s.dv) + QOR::dot(d, s.dvv);
    // Clearly positive definite, the common case: told without roots.
    const double trace = QOR::dot(s.du, s.du) + QOR::dot(s.dv, s.dv);
    if (!hold_u && !hold_v && huu > flat_share * trace && hvv > flat_share * trace &&
        huu * hvv - huv * huv > flat_share * trace * trace) {
        return foot;
    }
    // The least curvature over the free coordinates, and its direction.
    double lowest = 0.0;
    double eu = 0.0;
    double ev = 0.0;
    if (hold_u) {
        lowest = hvv;
        ev = 1.0;
    } else if (hold_v) {
        lowest = huu;
        eu = 1.0;
    } else {
        const double mean = 0.5 * (huu + hvv);
        const double half_gap = std::hypot(0.5 * (huu - hvv), huv);
        lowest = mean - half_gap;
        // The eigenvector, from the row that keeps its precision.
        if (huu >= hvv) {
            eu = huv;
            ev = lowest - huu;
        } else {
            eu = lowest - hvv;
            ev = huv;
        }
        const double len = std::hypot(eu, ev);
        if (!(len > 0.0)) {
            eu = huu <= hvv ? 1.0 : 0.0;
            ev = 1.0 - eu;
        } else {
            eu /= len;
            ev /= len;
        }
    }
    const double scale = QOR::dot(s.du, s.du) + QOR::dot(s.dv, s.dv) +
                         d.len() * (s.duu.len() + 2.0 * s.duv.len() + s.dvv.len());
    if (lowest > flat_share * scale) {
        return foot;
    }
    const double speed = (s.du * eu + s.dv * ev).len();
    if (!(speed > 0.0)) {
        return foot;
    }
    const double cap = step_cap(domain, eu, ev);
    if (lowest < -flat_share * scale) {
        // The quadratic model of the squared distance falls to nothing at
        // this step; the halvings find one where the surface agrees.
        const double t = std::min(cap, std::sqrt(f / -lowest));
        return probe_surface(eval, domain, p, uv, f, eu, ev, t, 40);
    }
    const double t = std::min(cap, 1e-2 * std::sqrt(f) / speed);
    surface_exit out = probe_surface(eval, domain, p, uv, f, eu, ev, t, 8);
    return out.verdict == exit_verdict::left ? out : foot;
}

// Each way off a stationary point lowers the distance, so a search never
// comes back to one; the count of ways off only bounds the work, and each
// gives the search a fresh run of steps.
struct search_budget {
    int exits = 0;
    int last_step = max_newton_steps;
};

// Whether a local search stops where it rests (distance squared f): it does
// at a foot (`converged`) or after too many ways off; otherwise `take`
// moves it to the nearer point that `leave` found.
template <class Leave, class Take>
bool stops_at(double f, double tol, int step, search_budget& budget, bool& converged, Leave leave,
              Take take) {
    if (f <= tol * tol) {
        converged = true;
        return true;
    }
    if (budget.exits == max_exits) {
        return true;
    }
    const auto exit = leave();
    if (exit.verdict != exit_verdict::left) {
        converged = exit.verdict == exit_verdict::foot;
        return true;
    }
    ++budget.exits;
    budget.last_step = step + max_newton_steps;
    take(exit);
    return false;
}

// The nearest few samples of a global search at distinct points, earlier
// samples first on a tie: samples along a collapsed line or span are all
// one point, and starts from one point find one foot.
template <class Param>
class nearest_distinct_samples {
  public:
    static constexpr std::size_t capacity = 4;

    explicit nearest_distinct_samples(const QOR::position& p)
        : p_(p), same_sq_(coincidence_sq(p)) {}

    void offer(const Param& at, const QOR::position& q) {
        const double d = QOR::distance_sq(q, p_);
        if (count_ == capacity && !(d < kept_[count_ - 1].dist_sq)) {
            return;
        }
        const bool repeated =
            std::any_of(kept_.begin(), kept_.begin() + count_,
                        [&](const auto& k) { return QOR::distance_sq(k.point, q) <= same_sq_; });
        if (repeated) {
            return;
        }
        std::size_t slot = std::min(count_, capacity - 1);
        while (slot > 0 && d < kept_[slot - 1].dist_sq) {
            kept_[slot] = kept_[slot - 1];
            --slot;
        }
        kept_[slot] = {d, at, q};
        count_ = std::min(count_ + 1, capacity);
    }

    std::size_t size() const { return count_; }
    const Param& operator[](std::size_t i) const { return kept_[i].at; }

  private:
    struct scored {
        double dist_sq = 0.0;
        Param at{};
        QOR::position point;
    };
    QOR::position p_;
    double same_sq_;
    std::array<scored, capacity> kept_{};
    std::size_t count_ = 0;
};

}  // namespace

double fold_parameter(double t, const QOR::interval& range, double period) {
    if (period > 0.0 && range.bounded_below()) {
        const double shifted = first_branch_from(t, range.low(), period);
        return shifted >= range.low() + period ? range.low() : shifted;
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
    search_budget budget;
    const auto stops_here = [&](int step) {
        return stops_at(
            f, tol, step, budget, out.converged,
            [&] { return leave_curve_stationary(eval, domain, p, t, s, f); },
            [&](const curve_exit& e) {
                t = e.t;
                s = e.sample;
                f = e.dist_sq;
            });
    };
    for (int step = 0; step < budget.last_step; ++step) {
        const QOR::vector d = s.point - p;
        const double g = QOR::dot(d, s.d1);
        const double gauss = QOR::dot(s.d1, s.d1);
        double h = gauss + QOR::dot(d, s.d2);
        if (!(h > 0.0)) {
            h = gauss;
        }
        if (!(h > 0.0)) {
            // The derivative vanishes: no Newton step.
            if (stops_here(step)) {
                break;
            }
            continue;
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
        // Measured in space between the points, not by the derivative,
        // which is short near a cusp however far the step.
        const double step_len = moved ? QOR::distance(trial.point, s.point) : 0.0;
        if (moved) {
            t = t_new;
            s = trial;
            f = f_new;
        }
        if ((!moved || step_len <= tol) && stops_here(step)) {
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
    nearest_distinct_samples<double> starts(p);
    for (int i = 0; i <= samples; ++i) {
        const double t = r.interpolate(static_cast<double>(i) / samples);
        starts.offer(t, point_at(t));
    }
    curve_foot best;
    bool have = false;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const curve_foot f = curve_newton(eval, domain, p, starts[i]);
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
    const auto fold = [&](double u, double v) { return fold_uv(domain, u, v); };
    surface_sample s;
    QOR::par_pos uv = fold(start.u(), start.v());
    eval(uv.u(), uv.v(), s);
    double f = QOR::distance_sq(s.point, p);
    const double tol = step_tolerance * scale_of(p);
    surface_foot out;
    search_budget budget;
    const auto stops_here = [&](int step) {
        return stops_at(
            f, tol, step, budget, out.converged,
            [&] { return leave_stationary(eval, domain, p, uv, s, f); },
            [&](const surface_exit& e) {
                uv = e.uv;
                s = e.sample;
                f = e.dist_sq;
            });
    };
    for (int step = 0; step < budget.last_step; ++step) {
        const collapsed_line line = collapsed_at(s);
        if (line != collapsed_line::none) {
            if (f <= tol * tol) {
                out.converged = true;
                break;
            }
            const surface_exit exit =
                leave_pole(eval, domain, p, uv, f, line == collapsed_line::v_line);
            if (exit.verdict == exit_verdict::foot) {
                out.converged = true;
                break;
            }
            if (exit.verdict == exit_verdict::left) {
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
        const bool convex = huu > flat_share * juu && det > flat_share * juu * jvv;
        if (!convex) {
            // Not clearly convex here: the Gauss-Newton model still
            // descends, and does not wander along a nearly flat valley of
            // equal distances as the inverse of a nearly singular Hessian
            // would.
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
            if (stops_here(step)) {
                break;
            }
            continue;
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
        // Gauss-Newton crawls off a shallow saddle, gaining only a share of
        // the step each time: a short step where the distance is not
        // convex jumps along the way down of least curvature instead.
        if (!convex && budget.exits < max_exits &&
            (s.du * du + s.dv * dv).len() < 0.1 * std::sqrt(f)) {
            const surface_exit exit = leave_stationary(eval, domain, p, uv, s, f);
            if (exit.verdict == exit_verdict::left) {
                ++budget.exits;
                budget.last_step = step + max_newton_steps;
                uv = exit.uv;
                s = exit.sample;
                f = exit.dist_sq;
                continue;
            }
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
        if ((!moved || step_len <= tol) && stops_here(step)) {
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
    nearest_distinct_samples<QOR::par_pos> kept(p);
    for (int i = 0; i <= samples_u; ++i) {
        const double u = ru.interpolate(static_cast<double>(i) / samples_u);
        for (int j = 0; j <= samples_v; ++j) {
            const double v = rv.interpolate(static_cast<double>(j) / samples_v);
            kept.offer({u, v}, point_at(u, v));
        }
    }
    newton_start chosen[nearest_distinct_samples<QOR::par_pos>::capacity];
    for (std::size_t i = 0; i < kept.size(); ++i) {
        chosen[i].uv = kept[i];
    }
    return nearest_from_starts(eval, domain, p, chosen, kept.size());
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
