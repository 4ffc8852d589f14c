// Intersections as geometry building calls them: once per edge, inside the
// edge's grown box.

#include <benchmark/benchmark.h>

#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/spline.hpp"
#include "platform/intersect/intersections.hpp"
#include "tests/platform/geom/geom_fixtures.hpp"

namespace {

// One intersection and the freeing of its list per iteration.
template <class List, class Intersect, class Sweep>
void run_intersection(benchmark::State& state, Intersect intersect, Sweep sweep) {
    // The sweep is timed together with the intersection; without it each iteration's list would
    // stay allocated.
    for (auto _ : state) {
        List* r = intersect();
        benchmark::DoNotOptimize(r);
        sweep(r);
    }
}

void run_surf_surf(benchmark::State& state, const surface& s1, const surface& s2,
                   const QOR::box& region) {
    // The lambda holds references only, so the surfaces and the box, built once by the calling
    // benchmark, stay out of the timed loop.
    run_intersection<surf_surf_int>(
        state, [&] { return int_surf_surf(s1, s2, region); }, sweep_surf_surf_ints);
}

void run_cur_cur(benchmark::State& state, const curve& c1, const curve& c2,
                 const QOR::box& region) {
    run_intersection<curve_curve_int>(
        state, [&] { return int_cur_cur(c1, c2, region); }, sweep_curve_curve_ints);
}

void BM_plane_cylinder(benchmark::State& state) {
    const plane cut({0.5, 0, 0}, QOR::x_axis);
    const cone cyl = cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0);
    // The plane x = 0.5 meets the unit cylinder in two upright lines at y = +-sqrt(0.75), about
    // +-0.866. The box's y range of 0.7 to 1.0 holds only the upper one.
    run_surf_surf(state, cut, cyl, QOR::box({0.4, 0.6}, {0.7, 1.0}, {-1, 1}));
}
BENCHMARK(BM_plane_cylinder);

void BM_cylinder_cylinder(benchmark::State& state) {
    const cone a = cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0);
    const cone b = cone::cylinder({0, 0, 0}, QOR::x_axis, 0.5);
    // The thinner cylinder goes right through the other, giving one loop on each side of x = 0.
    // The box keeps the half with y >= 0 of the loop at positive x, where x falls from 1 at y = 0
    // to about 0.866 at y = 0.5.
    run_surf_surf(state, a, b, QOR::box({0, 1.1}, {0, 0.6}, {-0.6, 0.6}));
}
BENCHMARK(BM_cylinder_cylinder);

// A wavy sheet over [0, 10]^2 on an n x n net, cut by an upright plane.
void BM_plane_spline(benchmark::State& state) {
    const spline sheet(geom_test::wavy_patch(static_cast<int>(state.range(0))));
    const plane cut({0, 0, 0}, QOR::unit_vector(0.3, 1.0, 0.0));
    run_surf_surf(state, sheet, cut, QOR::box({0, 10}, {-4, 4}, {-2, 2}));
}
// Only the net changes between the two runs; plane and box stay the same, so a difference in time
// comes from the sheet.
BENCHMARK(BM_plane_spline)->Arg(8)->Arg(16);

void BM_line_circle(benchmark::State& state) {
    const straight line({-2, 0.3, 0}, QOR::x_axis);
    run_cur_cur(state, line, ellipse(), QOR::box({-2, 2}, {-2, 2}, {-1, 1}));
}
BENCHMARK(BM_line_circle);

void BM_spline_line(benchmark::State& state) {
    // The y values change sign three times (-1 to 1, 1 to -1, -1 to 0.5), so the wave passes y = 0
    // at least three times. The second point's z of 0.1 lifts the curve off the line's plane z =
    // 0, so passing y = 0 is not yet a meeting with the line.
    const QOR::position pts[] = {{0, -1, 0}, {1, 1, 0.1}, {2, 1, 0}, {3, -1, 0}, {4, 0.5, 0}};
    const intcurve wave(bs3_curve_interp(5, pts, nullptr, nullptr));
    const straight line({-1, 0, 0}, QOR::x_axis);
    run_cur_cur(state, wave, line, QOR::box({-1, 5}, {-2, 2}, {-1, 1}));
}
BENCHMARK(BM_spline_line);

void BM_circle_circle(benchmark::State& state) {
    const ellipse a;
    const ellipse b({1, 0, 0}, QOR::z_axis, {1, 0, 0});
    // The second circle spans x from 0 to 2, well inside the box's -2 to 3, so the box cuts
    // nothing off it.
    run_cur_cur(state, a, b, QOR::box({-2, 3}, {-2, 2}, {-1, 1}));
}
BENCHMARK(BM_circle_circle);

}  // namespace
