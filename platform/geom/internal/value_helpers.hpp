#pragma once
// Small numeric helpers shared by the value kinds.

#include "platform/base/box.hpp"
#include "platform/base/function_ref.hpp"
#include "platform/base/interval.hpp"
#include "platform/base/transf.hpp"
#include "platform/base/vector_types.hpp"

class curve;
class surface;

namespace geom_internal {

// The integral of speed over [t0, t1] by adaptive Gauss-Legendre quadrature,
// started on `pieces` equal pieces (a wavy speed on a long range needs a
// few; a short step of a search needs one); the integral over each piece in
// piece_lengths when given (room for `pieces`).
double gauss_length(QOR::function_ref<double(double)> speed, double t0, double t1, int pieces = 8,
                    double* piece_lengths = nullptr);

// (d2 - (d2 . T) T) / |d1|^2: the curvature vector; zero where d1 vanishes.
QOR::vector curvature_vector(const QOR::vector& d1, const QOR::vector& d2);

// A box that holds the curve over a bounded range: the box of samples,
// widened by a bound on the sag of each chord from the second derivative.
QOR::box sampled_curve_box(const curve& c, const QOR::interval& range);
QOR::box sampled_surface_box(const surface& s, const QOR::par_box& range);

// The point of the ellipse x^2/a^2 + y^2/b^2 = 1 (a >= b > 0) nearest
// (x, y) with x, y >= 0, found as the root of a monotone function by
// bisection.
struct quadrant_point {
    double x;
    double y;
};
quadrant_point ellipse_quadrant_foot(double a, double b, double x, double y);

// Moves a right-handed frame (an origin, its x direction and its z
// direction) by a transform: the y direction is mapped with it, so that a
// reflection keeps the frame right-handed with z reversed.
void transform_frame(QOR::position& origin, QOR::unit_vector& x_dir, QOR::unit_vector& z_dir,
                     const QOR::transf& t);

}  // namespace geom_internal
