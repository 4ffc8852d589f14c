#pragma once
// Small numeric routines of the analytic solver, also used by the surface
// fits of the simplification.

#include "platform/base/vector_types.hpp"

// 1 when -1e-30 < x < 1e-30.
int zm_is_zero(double x);
// 1 when -0.001 < x < 0.001.
int zm_is_small(double x);
// The real roots of a[0] + a[1] x + a[2] x^2: 0 when |a[2]| < resnor; one
// root -c for a discriminant exactly 0 or in (-0.001, 0) (a near-double
// root); else two, sqrt(D) - c first.
int zm_quadratic_roots(const double a[3], double roots[2]);
// Values written for a[0] + a[1] x + a[2] x^2 + a[3] x^3 (Cardano, with the
// trigonometric form for three real roots): 0, 1, 3 or 5. A near-double root
// writes its pair ahead of the other values, so the values may repeat
// roots; callers provide five slots.
int zm_cubic_roots(const double a[4], double roots[5]);
// The determinants of a 2x2 and a 3x3 matrix given row by row.
double zm_det2(const double m[4]);
double zm_det3(const double m[9]);
// The same with the entries as arguments, row by row.
double zm_det2(double a, double b, double c, double d);
double zm_det3(double a, double b, double c, double d, double e, double f, double g, double h,
               double i);
// 1 when b - c <= a <= b + c.
int zm_in_band(double a, double b, double c);
// 1 when p and q are at most tol apart.
int zm_points_coincide(const QOR::position& p, const QOR::position& q, double tol);
// 1 when |sin angle| lies within tol of |u x v| (angle 0: parallel or
// opposite; pi/2: perpendicular).
int zm_angle_matches(const QOR::vector& u, const QOR::vector& v, double angle, double tol);
// The acute angle between the lines through two unit directions whose cross
// product has length `sine` and whose dot product is `cosine`, from
// whichever of the two is better conditioned.
double zm_line_angle(double sine, double cosine);
