#pragma once
// Foot-point search shared by every kind without a closed-form projection:
// a damped Newton iteration on the squared distance (local), and a sampled
// search that starts Newton from the best samples (global). The iteration
// stays inside the bounded ends of the range and wraps periodic directions.

#include "platform/base/box.hpp"
#include "platform/base/function_ref.hpp"
#include "platform/base/interval.hpp"
#include "platform/base/vector_types.hpp"

namespace geom_internal {

struct curve_sample {
    QOR::position point;
    QOR::vector d1;
    QOR::vector d2;
};

struct surface_sample {
    QOR::position point;
    QOR::vector du;
    QOR::vector dv;
    QOR::vector duu;
    QOR::vector duv;
    QOR::vector dvv;
};

using curve_evaluator = QOR::function_ref<void(double, curve_sample&)>;
using surface_evaluator = QOR::function_ref<void(double, double, surface_sample&)>;
// Points alone, for the sampling of a global search (cheaper than a sample).
using curve_point_evaluator = QOR::function_ref<QOR::position(double)>;
using surface_point_evaluator = QOR::function_ref<QOR::position(double, double)>;

struct curve_domain {
    QOR::interval range;
    double period = 0.0;  // 0 when not periodic
};

struct surface_domain {
    QOR::par_box range;
    double period_u = 0.0;
    double period_v = 0.0;
};

struct curve_foot {
    double t = 0.0;
    QOR::position foot;
    QOR::vector d1;
    double dist_sq = 0.0;
    bool converged = false;
};

struct surface_foot {
    QOR::par_pos uv;
    QOR::position foot;
    QOR::vector du;
    QOR::vector dv;
    double dist_sq = 0.0;
    bool converged = false;
};

curve_foot curve_newton(curve_evaluator eval, const curve_domain& domain, const QOR::position& p,
                        double start);
curve_foot curve_global(curve_evaluator eval, curve_point_evaluator point_at,
                        const curve_domain& domain, const QOR::position& p, int samples);

surface_foot surface_newton(surface_evaluator eval, const surface_domain& domain,
                            const QOR::position& p, QOR::par_pos start);
surface_foot surface_global(surface_evaluator eval, surface_point_evaluator point_at,
                            const surface_domain& domain, const QOR::position& p, int samples_u,
                            int samples_v);

// A start of the local search, and a lower bound on the squared distance of
// any point of the surface near it (0: unknown).
struct newton_start {
    QOR::par_pos uv;
    double bound_sq = 0.0;
};
// The nearest of the feet found from the starts, in their order; a start
// whose bound is no better than the best foot so far is passed over.
surface_foot nearest_from_starts(surface_evaluator eval, const surface_domain& domain,
                                 const QOR::position& p, const newton_start* starts,
                                 std::size_t count);

// Two samples closer than this (squared) are one point when choosing the
// starts of a search near p.
double coincidence_sq(const QOR::position& p);

// The parameter brought into [low, low + period) for a periodic direction,
// clamped into the range otherwise.
double fold_parameter(double t, const QOR::interval& range, double period);

}  // namespace geom_internal
