#pragma once
// Small values shared by the intersector tests.

#include <cmath>
#include <memory>
#include <numbers>

#include "platform/base/box.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/spline.hpp"
#include "platform/geom/torus.hpp"
#include "tests/platform/geom/geom_fixtures.hpp"

namespace intersect_test {

inline constexpr double pi = std::numbers::pi;

inline QOR::box cube(double half) {
    return {{-half, half}, {-half, half}, {-half, half}};
}

// Clamped cubic knots with `spans` equal spans over [0, 1], each interior
// knot repeated `mult` times.
inline qstd::qor_vector<double> cubic_knots(int spans, int mult = 1) {
    qstd::qor_vector<double> k(4, 0.0);
    for (int i = 1; i < spans; ++i) {
        k.insert(k.end(), static_cast<std::size_t>(mult), static_cast<double>(i) / spans);
    }
    k.insert(k.end(), 4, 1.0);
    return k;
}

// A bicubic patch over [0, 3] x [0, 2] (x = 3u, y = 2v) with a gentle bump.
inline bs3_surface bumpy_patch() {
    return geom_test::bezier_pillow(0, 3, 0, 2, 0.4);
}

// A cubic-by-cubic sheet on 7 x 4 control points, two spans in u. With
// `creased` the middle u knot has full multiplicity and the net folds there
// (z = |x - 3| / 2); otherwise the knot is simple and the net is smooth.
inline bs3_surface folded_sheet(bool creased) {
    bs3_surface_array a;
    a.degree_u = a.degree_v = 3;
    a.num_u = creased ? 7 : 5;
    a.num_v = 4;
    for (int i = 0; i < a.num_u; ++i) {
        const double x = 6.0 * i / (a.num_u - 1);
        for (int j = 0; j < 4; ++j) {
            const double z = creased ? std::abs(x - 3.0) / 2.0 : 0.1 * (x - 3.0) * (x - 3.0) / 2.0;
            a.ctrlpts.push_back({x, j * 1.0, z});
        }
    }
    a.knots_u = cubic_knots(2, creased ? 3 : 1);
    a.knots_v = cubic_knots(1);
    return bs3_surface_from_ctrlpts(a);
}

inline intcurve* curve_through(std::initializer_list<QOR::position> points) {
    qstd::qor_vector<QOR::position> pts(points);
    return new intcurve(
        bs3_curve_interp(static_cast<int>(pts.size()), pts.data(), nullptr, nullptr));
}

// A cubic whose control polygon runs out along x and back over itself.
inline intcurve* doubling_back_curve() {
    const QOR::position pts[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0},
                                 {2, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    const auto knots = cubic_knots(4);
    return new intcurve(bs3_curve_from_ctrlpts(3, false, 0, 7, pts, nullptr, 0.0,
                                               static_cast<int>(knots.size()), knots.data()));
}

}  // namespace intersect_test
