/*
 * Solves quadratics and cubics in closed form and supplies the tolerance tests, determinants and
 * angle measure used around them. Both root finders divide by the leading coefficient, refuse one
 * that is too small, and return how many values they wrote. The cubic also relies on the two zero
 * tests here to recognise a near-double root.
 */
#include "heal/veviruza/solver/solver_numeric.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/base/tolerances.hpp"

namespace {
constexpr double zero_band = 1e-30;
constexpr double small_band = 0.001;
constexpr double pi = std::numbers::pi;

// The sign is handled apart because std::pow gives NaN for a negative base with a fractional
// exponent.
double real_cube_root(double x) {
    if (x > 0.0) {
        return std::pow(x, 1.0 / 3.0);
    }
    if (x < 0.0) {
        return -std::pow(-x, 1.0 / 3.0);
    }
    return 0.0;
}
}  // namespace

int zm_is_zero(double x) {
    return x > -zero_band && x < zero_band ? 1 : 0;
}

int zm_is_small(double x) {
    return x > -small_band && x < small_band ? 1 : 0;
}

int zm_quadratic_roots(const double a[3], double roots[2]) {
    if (std::abs(a[2]) < QOR::get_resnor()) {
        return 0;
    }
    const double c = a[1] / (2 * a[2]);
    // This is a quarter of the usual discriminant of the monic form. For 6 - 5x + x^2, c is -2.5
    // and d is 0.25, giving the roots 3 and 2.
    const double d = c * c - a[0] / a[2];
    if (d == 0.0 || (d > -small_band && d < 0.0)) {
        roots[0] = -c;
        return 1;
    }
    if (d > 0.0) {
        const double s = std::sqrt(d);
        roots[0] = s - c;
        roots[1] = -s - c;
        return 2;
    }
    return 0;
}

int zm_cubic_roots(const double a[4], double roots[5]) {
    const double resnor = QOR::get_resnor();
    if (std::abs(a[3]) < resnor) {
        return 0;
    }
    const double d = a[2] / a[3];
    // Substituting x = y - shift removes the square term and leaves y^3 + 3py + 2q = 0. The values
    // below are found for y and shifted back at the end.
    const double shift = d / 3;
    const double q = (2 * d * d * d / 27 - d * (a[1] / a[3]) / 3 + a[0] / a[3]) / 2;
    const double p = (a[1] / a[3] - d * d / 3) / 3;
    const double g = q * q + p * p * p;
    int n = 0;
    // At g = 0 with q not zero, 2h is a simple root and -h a double one. For y^3 - 3y + 2, h is -1
    // and the pair is -2 and 1.
    if (zm_is_small(g) != 0 && zm_is_zero(q) == 0) {
        const double h = real_cube_root(-q);
        roots[n++] = 2 * h;
        roots[n++] = -h;
    }
    // A negative g forces p below zero, so both square roots in this branch are real. For x^3 -
    // 6x^2 + 11x - 6, q is 0 and theta is pi/2; the values 1, 0 and -1 become 3, 2 and 1 once the
    // shift of -2 is taken off.
    if (g < 0.0) {
        const double l = std::sqrt(-p * p * p);
        if (l < resnor) {
            return 0;
        }
        const double x = -q / l;
        // Rounding can push x just past 1 or -1, where std::acos would give NaN.
        const double theta = x > 1.0 ? 0.0 : (x < -1.0 ? pi : std::acos(x));
        const double m = 2 * std::sqrt(-p);
        roots[n++] = m * std::cos(theta / 3);
        roots[n++] = -m * std::cos(theta / 3 + pi / 3);
        roots[n++] = -m * std::cos(theta / 3 - pi / 3);
    } else {
        const double s = std::sqrt(g);
        roots[n++] = real_cube_root(s - q) - real_cube_root(s + q);
    }
    for (int i = 0; i < n; ++i) {
        roots[i] -= shift;
    }
    return n;
}

double zm_det2(const double m[4]) {
    return m[0] * m[3] - m[2] * m[1];
}

double zm_det3(const double m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

double zm_det2(double a, double b, double c, double d) {
    const double m[4] = {a, b, c, d};
    return zm_det2(m);
}

double zm_det3(double a, double b, double c, double d, double e, double f, double g, double h,
               double i) {
    const double m[9] = {a, b, c, d, e, f, g, h, i};
    return zm_det3(m);
}

int zm_in_band(double a, double b, double c) {
    return b - c <= a && a <= b + c ? 1 : 0;
}

int zm_points_coincide(const QOR::position& p, const QOR::position& q, double tol) {
    return QOR::distance(p, q) <= tol ? 1 : 0;
}

// The vectors must be of unit length for the cross product to measure a sine. Angles of 30 and 150
// degrees match alike, and tol is a difference of sines, not of angles.
int zm_angle_matches(const QOR::vector& u, const QOR::vector& v, double angle, double tol) {
    return std::abs(QOR::cross(u, v).len() - std::abs(std::sin(angle))) <= tol ? 1 : 0;
}

double zm_line_angle(double sine, double cosine) {
    // The arcsine loses accuracy near 1 and the arccosine does so for small angles, so the switch
    // is made at 30 degrees. The clamps absorb rounding above 1.
    return sine < 0.5 ? std::asin(std::min(sine, 1.0)) : std::acos(std::min(std::abs(cosine), 1.0));
}
