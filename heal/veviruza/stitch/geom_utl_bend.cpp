// The bend analysis of spline surfaces: the full-multiplicity knots at
// which a surface only bends slightly, and the respacing of the knot vector
// there that makes the surface smooth.
//
// At a knot of multiplicity equal to the degree the surface is only C0: the
// control point at the knot, B, sits on the surface, and each row of
// control points turns there from its incoming leg B - A to its outgoing
// leg C - B. The surface is tangent-continuous across the knot line when
// every row runs straight through B and the legs' length ratio matches the
// ratio of the knot intervals on either side.

#include <algorithm>
#include <cmath>

#include "heal/veviruza/stitch/geom_utl.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs3_surface.hpp"

namespace {

constexpr int u_dir = 0;
constexpr int v_dir = 1;

// One direction of a surface's control net: rows run along the direction,
// one per control point index of the other direction.
struct net_direction {
    const bs3_surface_array& a;
    int dir;

    int degree() const { return dir == u_dir ? a.degree_u : a.degree_v; }
    const qstd::qor_vector<double>& knots() const { return dir == u_dir ? a.knots_u : a.knots_v; }
    int rows() const { return dir == u_dir ? a.num_v : a.num_u; }
    const QOR::position& point(int row, int index) const {
        const int i = dir == u_dir ? index * a.num_v + row : row * a.num_v + index;
        return a.ctrlpts[static_cast<std::size_t>(i)];
    }
};

bool same_knot(double a, double b) {
    return std::abs(a - b) <= bs3_surface_knottol();
}

// Whether knot index m ends a run of exactly `degree` equal interior
// values.
bool is_full_multiplicity(const qstd::qor_vector<double>& k, int degree, int m) {
    const int n = static_cast<int>(k.size());
    if (m < degree + 1 || m > n - degree - 2) {
        return false;
    }
    const auto at = [&](int i) { return k[static_cast<std::size_t>(i)]; };
    for (int i = m - degree + 1; i < m; ++i) {
        if (!same_knot(at(i), at(m))) {
            return false;
        }
    }
    return !same_knot(at(m - degree), at(m)) && !same_knot(at(m + 1), at(m));
}

// The first full-multiplicity knot index after the value `after` (any
// value when none is given); -1 when there is none.
int next_full_multiplicity(const qstd::qor_vector<double>& k, int degree, const double* after) {
    for (int m = degree + 1; m < static_cast<int>(k.size()); ++m) {
        if ((after == nullptr || k[static_cast<std::size_t>(m)] > *after + bs3_surface_knottol()) &&
            is_full_multiplicity(k, degree, m)) {
            return m;
        }
    }
    return -1;
}

// The turn of a row's control polygon at B: the sine between its legs.
struct row_legs {
    QOR::vector in;
    QOR::vector out;

    row_legs(const QOR::position& a, const QOR::position& b, const QOR::position& c)
        : in(b - a), out(c - b) {}
    double turn() const {
        const double lin = in.len();
        const double lout = out.len();
        if (lin == 0.0 || lout == 0.0) {
            return 0.0;
        }
        return QOR::cross(out / lout, in / lin).len();
    }
};

enum class row_verdict { fails, straight, bends };

struct bend_row {
    row_verdict verdict = row_verdict::fails;
    double deviation = 0.0;  // of B from the point of the chord A C at the knot
};

bend_row zm_check_bend_row(const QOR::position& a, const QOR::position& b, const QOR::position& c,
                           double f, double angle_tol) {
    const row_legs legs(a, b, c);
    const double resabs = QOR::get_resabs();
    if (legs.in.len() < resabs && legs.out.len() < resabs) {
        return {};
    }
    const double x = legs.turn();
    if (x < 10.0 * QOR::get_resnor()) {
        return {row_verdict::straight, 0.0};
    }
    if (x > angle_tol) {
        return {};
    }
    const QOR::position on_chord = a + (c - a) * f;
    return {row_verdict::bends, (on_chord - b).len()};
}

// Analyses the full-multiplicity knots of one direction, appending the bend
// knots' values to `found` and inserting knots beside deep bends, inside
// the domain only. The knot vector is read again after every insertion and
// the scan goes on from the value of the knot just analysed, so that an
// insertion before a later knot does not shift what is analysed next.
void zm_bs3_surface_bend_knots_dir(bs3_surface surface, int dir, qstd::qor_vector<double>& found,
                                   double dist_tol, double angle_tol) {
    bs3_surface_array a = bs3_surface_to_array(surface);
    const int p = dir == u_dir ? a.degree_u : a.degree_v;
    int m = next_full_multiplicity(net_direction{a, dir}.knots(), p, nullptr);
    while (m >= 0) {
        const net_direction net{a, dir};
        const qstd::qor_vector<double>& k = net.knots();
        const double km = k[static_cast<std::size_t>(m)];
        const double before = k[static_cast<std::size_t>(m - p)];
        const double after = k[static_cast<std::size_t>(m + 1)];
        const double f = (km - before) / (after - before);
        const int j = m - p;
        bool failed = false;
        bool all_straight = true;
        double largest_ratio = 0.0;
        bool deep = false;
        for (int row = 0; row < net.rows() && !failed; ++row) {
            const bend_row r = zm_check_bend_row(net.point(row, j - 1), net.point(row, j),
                                                 net.point(row, j + 1), f, angle_tol);
            failed = r.verdict == row_verdict::fails;
            all_straight = all_straight && r.verdict == row_verdict::straight;
            largest_ratio = std::max(largest_ratio, r.deviation / dist_tol);
            deep = deep || r.deviation > dist_tol;
        }
        if (!failed && !all_straight) {
            found.push_back(km);
            const double resabs = QOR::get_resabs();
            if (deep && largest_ratio >= resabs && largest_ratio > 0.0) {
                const double low = k[static_cast<std::size_t>(p)];
                const double high = k[k.size() - static_cast<std::size_t>(p) - 1];
                bool inserted = false;
                for (double at :
                     {km + largest_ratio * (before - km), km + largest_ratio * (after - km)}) {
                    if (at > low + bs3_surface_knottol() && at < high - bs3_surface_knottol()) {
                        inserted =
                            bs3_surface_add_knot(surface, at, 1, dir, bs3_surface_knottol()) ||
                            inserted;
                    }
                }
                if (inserted) {
                    a = bs3_surface_to_array(surface);
                }
            }
        }
        m = next_full_multiplicity(net_direction{a, dir}.knots(), p, &km);
    }
}

// One row's verdict for respacing and its leg ratio |B - A| / |C - B|.
struct respace_row {
    row_verdict verdict = row_verdict::fails;
    double ratio = 0.0;
};

respace_row zm_check_respace_row(const QOR::position& a, const QOR::position& b,
                                 const QOR::position& c, double knot_ratio, double angle_tol) {
    const row_legs legs(a, b, c);
    const double resabs = QOR::get_resabs();
    if (legs.in.len() < resabs || legs.out.len() < resabs) {
        return {};
    }
    const double x = legs.turn();
    if (x > angle_tol) {
        return {};
    }
    const double ratio = legs.in.len() / legs.out.len();
    if (std::abs(ratio - knot_ratio) <= QOR::get_resnor()) {
        return {};
    }
    return {x < 10.0 * QOR::get_resnor() ? row_verdict::straight : row_verdict::bends, ratio};
}

// Respaces one direction's knot vector at each bend knot: the intervals
// after it are scaled so that the first becomes the interval before it over
// the geometric mean of the rows' leg ratios. Answers whether it changed.
bool zm_bs3_respace_knots_dir(const bs3_surface_array& a, int dir, qstd::qor_vector<double>& k,
                              double angle_tol) {
    const net_direction net{a, dir};
    const int p = net.degree();
    const double resabs = QOR::get_resabs();
    const double resnor = QOR::get_resnor();
    bool changed = false;
    for (int m = next_full_multiplicity(k, p, nullptr); m >= 0;
         m = next_full_multiplicity(k, p, &k[static_cast<std::size_t>(m)])) {
        const auto at = [&](int i) { return k[static_cast<std::size_t>(i)]; };
        const double interval_before = at(m) - at(m - p);
        const double interval_after = at(m + 1) - at(m);
        if (interval_after < resabs) {
            continue;
        }
        const double knot_ratio = interval_before / interval_after;
        const int j = m - p;
        bool failed = false;
        bool all_straight = true;
        double log_sum = 0.0;
        for (int row = 0; row < net.rows() && !failed; ++row) {
            const respace_row r =
                zm_check_respace_row(net.point(row, j - 1), net.point(row, j),
                                     net.point(row, j + 1), knot_ratio, angle_tol);
            failed = r.verdict == row_verdict::fails;
            all_straight = all_straight && r.verdict == row_verdict::straight;
            log_sum += failed ? 0.0 : std::log10(r.ratio);
        }
        if (failed || all_straight || net.rows() == 0) {
            continue;
        }
        const double t = std::pow(10.0, log_sum / net.rows());
        if (t < resabs || t <= 0.0 || std::abs(t) < resnor) {
            continue;
        }
        const double s = (interval_before / t) / interval_after;
        double previous_old = at(m);
        for (std::size_t i = static_cast<std::size_t>(m) + 1; i < k.size(); ++i) {
            const double old = k[i];
            k[i] = k[i - 1] + s * (old - previous_old);
            previous_old = old;
        }
        changed = true;
    }
    return changed;
}

}  // namespace

void zm_bs3_surface_bend_knots(bs3_surface surface, int u_wanted, int v_wanted,
                               qstd::qor_vector<double>& ku, qstd::qor_vector<double>& kv,
                               double dist_tol, double angle_tol) {
    if (surface == nullptr || !(dist_tol > 0.0)) {
        return;
    }
    if (u_wanted > 0 && !bs3_surface_rational_u(surface)) {
        zm_bs3_surface_bend_knots_dir(surface, u_dir, ku, dist_tol, angle_tol);
    }
    if (v_wanted > 0 && !bs3_surface_rational_v(surface)) {
        zm_bs3_surface_bend_knots_dir(surface, v_dir, kv, dist_tol, angle_tol);
    }
}

void zm_bs3_surface_respace_bend_knots(const bs3_surf_def* surface, bs3_surface_owner& out,
                                       double angle_tol, int u_wanted, int v_wanted) {
    out.reset();
    if (surface == nullptr) {
        return;
    }
    bs3_surface_array a = bs3_surface_to_array(surface);
    qstd::qor_vector<double> ku = a.knots_u;
    qstd::qor_vector<double> kv = a.knots_v;
    bool changed = false;
    if (u_wanted > 0 && !a.rational_u) {
        changed = zm_bs3_respace_knots_dir(a, u_dir, ku, angle_tol) || changed;
    }
    if (v_wanted > 0 && !a.rational_v) {
        changed = zm_bs3_respace_knots_dir(a, v_dir, kv, angle_tol) || changed;
    }
    if (!changed) {
        return;
    }
    a.knots_u = ku;
    a.knots_v = kv;
    trapped_call([&] { out.reset(bs3_surface_from_ctrlpts(a, QOR::get_resabs())); });
}
