#pragma once
// Shared values for the geometry tests: one of each kind, and small splines.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/spline.hpp"
#include "platform/geom/torus.hpp"

namespace geom_test {

inline constexpr double pi = std::numbers::pi;

// A bicubic patch over [0, 1] x [0, 1] on a 4 x 4 net with a gentle bump,
// open in both directions (one knot span, so Bezier).
inline bs3_surface bicubic_patch(int n = 4, double bump = 0.5) {
    bs3_surface_array a;
    a.degree_u = a.degree_v = 3;
    a.num_u = a.num_v = n;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x = static_cast<double>(i) / (n - 1);
            const double y = static_cast<double>(j) / (n - 1);
            const bool inner = i > 0 && i < n - 1 && j > 0 && j < n - 1;
            a.ctrlpts.push_back(
                {x * 3.0, y * 2.0, inner ? bump * (1.0 + 0.3 * i - 0.2 * j) : 0.1 * x * y});
        }
    }
    const auto knots = [](int count) {
        qstd::qor_vector<double> k;
        const int spans = count - 3;
        for (int i = 0; i < 4; ++i) {
            k.push_back(0.0);
        }
        for (int i = 1; i < spans; ++i) {
            k.push_back(static_cast<double>(i) / spans);
        }
        for (int i = 0; i < 4; ++i) {
            k.push_back(1.0);
        }
        return k;
    };
    a.knots_u = knots(n);
    a.knots_v = knots(n);
    return bs3_surface_from_ctrlpts(a);
}

// A bicubic Bezier patch on an even 4 x 4 net over [x0, x1] x [y0, y1]
// (x along u, y along v): its rim at z = 0, its four inner control points
// at `inner_z`, so that it is symmetric about both middle lines.
inline bs3_surface bezier_pillow(double x0, double x1, double y0, double y1, double inner_z) {
    bs3_surface_array a;
    a.degree_u = a.degree_v = 3;
    a.num_u = a.num_v = 4;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const bool inner = i > 0 && i < 3 && j > 0 && j < 3;
            a.ctrlpts.push_back(
                {x0 + (x1 - x0) * i / 3.0, y0 + (y1 - y0) * j / 3.0, inner ? inner_z : 0.0});
        }
    }
    a.knots_u = {0, 0, 0, 0, 1, 1, 1, 1};
    a.knots_v = a.knots_u;
    return bs3_surface_from_ctrlpts(a);
}

// A wavy bicubic sheet on an n x n net over [0, 1]^2 (n - 3 spans each way):
// many patches, several local feet for points above it.
inline bs3_surface wavy_patch(int n) {
    bs3_surface_array a;
    a.degree_u = a.degree_v = 3;
    a.num_u = a.num_v = n;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x = 10.0 * i / (n - 1);
            const double y = 10.0 * j / (n - 1);
            a.ctrlpts.push_back({x, y, 1.5 * std::sin(0.9 * x) * std::cos(0.7 * y)});
        }
    }
    qstd::qor_vector<double> k(4, 0.0);
    for (int i = 1; i < n - 3; ++i) {
        k.push_back(static_cast<double>(i) / (n - 3));
    }
    k.insert(k.end(), 4, 1.0);
    a.knots_u = k;
    a.knots_v = k;
    return bs3_surface_from_ctrlpts(a);
}

// A rational surface periodic in u (period 4): the circle of radius 2 in
// z = 0 (nine-point rational quadratic, made periodic) swept linearly in v
// to the circle of top_radius in z = 3. A top radius of 0 makes a cone whose
// apex (v = 1) is a pole.
inline bs3_surface periodic_ring_sweep(double top_radius) {
    const double w = std::sqrt(0.5);
    const QOR::position ring[8] = {{2, 0, 0},  {2, 2, 0},   {0, 2, 0},  {-2, 2, 0},
                                   {-2, 0, 0}, {-2, -2, 0}, {0, -2, 0}, {2, -2, 0}};
    const double ring_w[8] = {1, w, 1, w, 1, w, 1, w};
    bs3_surface_array a;
    a.degree_u = 2;
    a.degree_v = 1;
    a.rational_u = true;
    a.form_u = bs3_form::periodic;
    a.num_u = 8 + 2;  // unwrapped: the first two points repeat
    a.num_v = 2;
    // Each double knot interpolates the point after it: start one before
    // (2, 0, 0) so that u = 0 lands there.
    for (int i = 0; i < a.num_u; ++i) {
        const QOR::position& base = ring[(i + 7) % 8];
        a.ctrlpts.push_back(base);
        a.ctrlpts.push_back(QOR::position(0, 0, 3) +
                            (base - QOR::position(0, 0, 0)) * (top_radius / 2));
        a.weights.push_back(ring_w[(i + 7) % 8]);
        a.weights.push_back(ring_w[(i + 7) % 8]);
    }
    // Double knots at 0, 1, 2, 3, 4 (period 4), run on by the degree.
    a.knots_u = {-1, -1, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5};
    a.knots_v = {0, 0, 1, 1};
    return bs3_surface_from_ctrlpts(a);
}

inline QOR::position nearest_on_segment(const QOR::position& p, const QOR::position& a,
                                        const QOR::position& b) {
    const QOR::vector ab = b - a;
    const double t = std::clamp(QOR::dot(p - a, ab) / QOR::dot(ab, ab), 0.0, 1.0);
    return a + ab * t;
}

// The exact foot on periodic_ring_sweep(top_radius): the nearer of the two
// generators in the point's meridian plane.
inline QOR::position nearest_on_ring_sweep(const QOR::position& p, double top_radius) {
    const double rho = std::hypot(p.x(), p.y());
    const QOR::vector out =
        rho > 0.0 ? QOR::vector(p.x() / rho, p.y() / rho, 0.0) : QOR::vector(1, 0, 0);
    const QOR::position origin(0, 0, 0);
    const QOR::position top(0, 0, 3);
    const QOR::position a = nearest_on_segment(p, origin + out * 2.0, top + out * top_radius);
    const QOR::position b = nearest_on_segment(p, origin - out * 2.0, top - out * top_radius);
    return QOR::distance(a, p) <= QOR::distance(b, p) ? a : b;
}

// A bicubic dome over three spans each way, its u = 0 side collapsed to
// (0, 0, 1), with a ripple so that the pole's neighbourhood is not flat.
inline bs3_surface rippled_dome() {
    bs3_surface_array a;
    a.degree_u = a.degree_v = 3;
    a.num_u = a.num_v = 6;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            const double r = i / 5.0;
            const double t = j / 2.0;
            a.ctrlpts.push_back(
                {r * std::cos(t), r * std::sin(t), 1.0 - r * r + 0.2 * r * std::sin(3 * t)});
        }
    }
    a.knots_u = {0, 0, 0, 0, 0.4, 0.7, 1, 1, 1, 1};
    a.knots_v = {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1};
    return bs3_surface_from_ctrlpts(a);
}

// A non-rational cubic space curve on [0, 1] with two interior knots.
inline bs3_curve cubic_curve() {
    const QOR::position pts[6] = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1},
                                  {3, 1, 2}, {4, 0, 1}, {5, 2, 0}};
    const double knots[10] = {0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1};
    return bs3_curve_from_ctrlpts(3, false, bs3_form::open, 6, pts, nullptr, 0.0, 10, knots);
}

// The distance from p to the nearest of (n + 1)^2 samples of s over r (its
// parameter range when not given): an upper bound of the distance to its
// foot.
inline double nearest_sampled(const surface& s, const QOR::position& p,
                              std::optional<QOR::par_box> r = std::nullopt, int n = 250) {
    const QOR::par_box range = r ? *r : s.param_range();
    double best = 1e300;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            const QOR::par_pos uv(range.u_range().interpolate(static_cast<double>(i) / n),
                                  range.v_range().interpolate(static_cast<double>(j) / n));
            best = std::min(best, QOR::distance(s.eval_position(uv), p));
        }
    }
    return best;
}

}  // namespace geom_test
