/*
 * Chooses between parameter values that differ by whole periods by rounding the gap to a count of
 * periods. The surface functions apply this to u and v, passing period 0 for a direction that is
 * not periodic. The ring walk applies it piece by piece, reading each predecessor's end only after
 * that piece was handled, so ring.point must report moved positions.
 */
#include "platform/geom/periods.hpp"

#include <cmath>

#include "platform/geom/surface.hpp"

double nearest_branch(double t, double near, double period) {
    return period > 0.0 ? t + std::round((near - t) / period) * period : t;
}

// With low 0 and period 6, t = -1 gives floor(-1/6) = -1 and so 5.
double first_branch_from(double t, double low, double period) {
    return period > 0.0 ? t - std::floor((t - low) / period) * period : t;
}

QOR::par_pos nearest_branch_uv(const surface& s, const QOR::par_pos& uv, const QOR::par_pos& near) {
    return {nearest_branch(uv.u(), near.u(), s.periodic_u() ? s.param_period_u() : 0.0),
            nearest_branch(uv.v(), near.v(), s.periodic_v() ? s.param_period_v() : 0.0)};
}

bool goes_round_a_period(const surface& s, const QOR::par_pos& start, const QOR::par_pos& end) {
    const QOR::par_pos close = nearest_branch_uv(s, start, end);
    // close differs from start by a whole number of periods, so half a period separates none from
    // one despite rounding. With period 6 and start 0, end 2 gives close 0, but end 4 already
    // gives 6.
    return (s.periodic_u() && std::abs(close.u() - start.u()) > 0.5 * s.param_period_u()) ||
           (s.periodic_v() && std::abs(close.v() - start.v()) > 0.5 * s.param_period_v());
}

void chain_by_periods(const period_ring& ring) {
    const std::size_t n = ring.size;
    if (n < 2 || (ring.period_u <= 0.0 && ring.period_v <= 0.0)) {
        return;
    }
    // The piece after i starts anew.
    const auto breaks_after = [&](std::size_t i) {
        return ring.pole(i) || ring.collapses(ring.point(i, false));
    };
    // The value n means not found yet, and also stops each search at its first hit.
    std::size_t first = n;
    for (std::size_t i = 0; i < n && first == n; ++i) {
        first = ring.seam(i) ? i : n;
    }
    for (std::size_t i = 0; i < n && first == n; ++i) {
        first = breaks_after((i + n - 1) % n) ? i : n;
    }
    first = first == n ? 0 : first;
    // The first piece is the fixed reference; the join from the last piece back to it is not
    // adjusted.
    for (std::size_t k = 1; k < n; ++k) {
        const std::size_t previous = (first + k - 1) % n;
        const std::size_t i = (first + k) % n;
        if (ring.seam(i) || ring.pole(i) || breaks_after(previous)) {
            continue;
        }
        const QOR::par_pos end = ring.point(previous, false);
        const QOR::par_pos start = ring.point(i, true);
        const QOR::par_vec shift(nearest_branch(start.u(), end.u(), ring.period_u) - start.u(),
                                 nearest_branch(start.v(), end.v(), ring.period_v) - start.v());
        if (shift.len() > 0.0) {
            ring.move(i, shift);
        }
    }
}
