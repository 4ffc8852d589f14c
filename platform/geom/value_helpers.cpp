/*
 * Numerical helpers for curve and surface values: moving a frame, integrating a speed into a
 * length, curvature, boxes from samples and the nearest point on an ellipse. The length integral
 * compares a seven-point rule on an interval with the same rule on its halves and splits until
 * they agree. The box routines sample a regular grid and widen the result by an estimate of how
 * far the shape bulges between samples. The functions keep no state between calls, and results go
 * out by value or through the caller's references and buffer.
 */
#include "platform/geom/internal/value_helpers.hpp"

#include <algorithm>
#include <cmath>

#include "platform/geom/curve.hpp"
#include "platform/geom/surface.hpp"

namespace geom_internal {

void transform_frame(QOR::position& origin, QOR::unit_vector& x_dir, QOR::unit_vector& z_dir,
                     const QOR::transf& t) {
    // Must be taken before x_dir is overwritten. Rebuilding z_dir from the mapped x and y keeps
    // the frame right-handed even if t mirrors: a mirror in the xy plane leaves x, y and hence z
    // as they were, where mapping z directly would flip it.
    const QOR::vector y = QOR::cross(z_dir, x_dir) * t;
    origin = origin * t;
    x_dir = x_dir * t;
    z_dir = QOR::normalise(QOR::cross(x_dir, y));
}

namespace {

// Seven-point Gauss-Legendre on one interval.
double gauss7(QOR::function_ref<double(double)> f, double a, double b) {
    static constexpr double x[7] = {0.0,
                                    0.4058451513773971669066064,
                                    -0.4058451513773971669066064,
                                    0.7415311855993944398638648,
                                    -0.7415311855993944398638648,
                                    0.9491079123427585245261897,
                                    -0.9491079123427585245261897};
    // Weights pair with the nodes by index, so the two tables must keep the same order.
    static constexpr double w[7] = {0.4179591836734693877551020, 0.3818300505051189449503698,
                                    0.3818300505051189449503698, 0.2797053914892766679014678,
                                    0.2797053914892766679014678, 0.1294849661688696932706114,
                                    0.1294849661688696932706114};
    const double mid = 0.5 * (a + b);
    const double half = 0.5 * (b - a);
    double sum = 0.0;
    for (int i = 0; i < 7; ++i) {
        sum += w[i] * f(mid + half * x[i]);
    }
    // The rule is defined on [-1, 1]; half is the scale factor of the change of variable.
    return sum * half;
}

// `whole` is the rule's value on all of [a, b]. Each half's value is passed down as the next
// `whole`, so it is not computed again. When depth runs out the finer sum is accepted, converged
// or not.
double adaptive(QOR::function_ref<double(double)> f, double a, double b, double whole, int depth) {
    const double m = 0.5 * (a + b);
    const double left = gauss7(f, a, m);
    const double right = gauss7(f, m, b);
    if (depth <= 0 || std::abs(left + right - whole) <= 1e-12 * (1.0 + std::abs(whole))) {
        return left + right;
    }
    return adaptive(f, a, m, left, depth - 1) + adaptive(f, m, b, right, depth - 1);
}

}  // namespace

// piece_lengths, when given, must have room for `pieces` values, and they are filled even for an
// empty or reversed interval. Neighbouring pieces share exact end points: 0 to 6 in 3 pieces gives
// [0, 2], [2, 4] and [4, 6].
double gauss_length(QOR::function_ref<double(double)> speed, double t0, double t1, int pieces,
                    double* piece_lengths) {
    if (!(t1 > t0)) {
        if (piece_lengths != nullptr) {
            std::fill(piece_lengths, piece_lengths + pieces, 0.0);
        }
        return 0.0;
    }
    // A few fixed pieces first, so that a wavy speed cannot fool the
    // first comparison.
    double total = 0.0;
    for (int i = 0; i < pieces; ++i) {
        const double a = t0 + (t1 - t0) * i / pieces;
        const double b = t0 + (t1 - t0) * (i + 1) / pieces;
        const double piece = adaptive(speed, a, b, gauss7(speed, a, b), 12);
        if (piece_lengths != nullptr) {
            piece_lengths[i] = piece;
        }
        total += piece;
    }
    return total;
}

// Removes the part of d2 along the tangent and divides by the squared speed, so the result does
// not depend on the parametrisation. A circle of radius 2 with |d1| = |d2| = 2 gives 2 / 4 = 0.5,
// the reciprocal of the radius.
QOR::vector curvature_vector(const QOR::vector& d1, const QOR::vector& d2) {
    const double s2 = d1.len_sq();
    if (!(s2 > 0.0)) {
        return {};
    }
    const QOR::vector t = d1 / std::sqrt(s2);
    return (d2 - t * QOR::dot(d2, t)) / s2;
}

QOR::box sampled_curve_box(const curve& c, const QOR::interval& range) {
    constexpr int n = 32;
    QOR::box b;
    double sag = 0.0;
    const double h = range.length() / n;
    for (int i = 0; i <= n; ++i) {
        QOR::position p;
        QOR::vector d1;
        QOR::vector d2;
        c.eval(range.interpolate(static_cast<double>(i) / n), p, &d1, &d2);
        b |= QOR::box(p);
        // A chord over a step h strays from the curve by at most |d2| h^2 / 8. A unit circle over
        // 2 pi has h of about 0.196, so the sag is about 0.0048 and the box grows by about 0.0096.
        sag = std::max(sag, d2.len() * h * h / 8.0);
    }
    // Twice the sag estimate covers the second derivative growing between
    // samples.
    return b.widened(2.0 * sag);
}

// The range must be bounded, or the steps are not finite. The 17 by 17 grid includes the edges,
// and the mixed partial counts twice, as in the second-order Taylor term.
QOR::box sampled_surface_box(const surface& s, const QOR::par_box& range) {
    constexpr int n = 16;
    QOR::box b;
    double sag = 0.0;
    const double hu = range.u_range().length() / n;
    const double hv = range.v_range().length() / n;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            const QOR::par_pos uv(range.u_range().interpolate(static_cast<double>(i) / n),
                                  range.v_range().interpolate(static_cast<double>(j) / n));
            QOR::position p;
            QOR::vector first[2];
            QOR::vector second[3];
            s.eval(uv, p, first, second);
            b |= QOR::box(p);
            sag = std::max(sag, (second[0].len() * hu * hu + 2.0 * second[1].len() * hu * hv +
                                 second[2].len() * hv * hv) /
                                    8.0);
        }
    }
    return b.widened(2.0 * sag);
}

namespace {

// The root s of (r n / (s + r))^2 + (z1 / (s + 1))^2 = 1 with n = z0,
// r = (a / b)^2, bracketed in [z1 - 1, |(r z0, z1)| - 1] or [z1 - 1, 0].
double ellipse_root(double r, double z0, double z1, double g) {
    const double n0 = r * z0;
    // At s0 the second term is exactly 1, so the value is not negative. At s1 it is not positive:
    // for g < 0 it equals g at s = 0, and otherwise r >= 1 keeps the sum at or below 1. The value
    // falls as s grows, so bisection is valid.
    double s0 = z1 - 1.0;
    double s1 = g < 0.0 ? 0.0 : std::hypot(n0, z1) - 1.0;
    double s = 0.0;
    for (int i = 0; i < 160; ++i) {
        s = 0.5 * (s0 + s1);
        // The midpoint has met an end, so no double is left between them.
        if (s == s0 || s == s1) {
            break;
        }
        const double r0 = n0 / (s + r);
        const double r1 = z1 / (s + 1.0);
        const double value = r0 * r0 + r1 * r1 - 1.0;
        if (value > 0.0) {
            s0 = s;
        } else if (value < 0.0) {
            s1 = s;
        } else {
            break;
        }
    }
    return s;
}

}  // namespace

quadrant_point ellipse_quadrant_foot(double a, double b, double x, double y) {
    if (y > 0.0) {
        if (x > 0.0) {
            const double z0 = x / a;
            const double z1 = y / b;
            const double g = z0 * z0 + z1 * z1 - 1.0;
            if (g == 0.0) {
                return {x, y};
            }
            const double r = (a / b) * (a / b);
            const double s = ellipse_root(r, z0, z1, g);
            return {r * x / (s + r), y / (s + 1.0)};
        }
        return {0.0, b};
    }
    // On the major axis: inside the evolute the foot leaves the vertex.
    const double numer = a * x;
    const double denom = a * a - b * b;
    // With a = 2, b = 1 and x = 0.75, 1.5 < 3 gives xa = 0.5 and the foot (1, 0.866). A circle has
    // denom 0 and fails this test, which avoids the division.
    if (numer < denom) {
        const double xa = numer / denom;
        return {a * xa, b * std::sqrt(std::max(0.0, 1.0 - xa * xa))};
    }
    return {a, 0.0};
}

}  // namespace geom_internal
