// Point projection, the inner loop of stitching and geometry building: each
// analytic kind in closed form, and bicubic spline surfaces and cubic spline
// curves with a good guess (local Newton) and without one (global search),
// and with guesses where the distance is stationary but not least.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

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

namespace {

// Probes are made before the timed loop and then taken in turn, so the cost of making them stays
// out of the figures.
constexpr int point_count = 256;
constexpr double pi = std::numbers::pi;

// A cubic through space with n control points, evenly spaced in x from 0 to 10. n must be at least
// 4, the fewest a cubic can have.
bs3_curve wavy_curve(int n) {
    qstd::qor_vector<QOR::position> pts;
    for (int i = 0; i < n; ++i) {
        const double x = 10.0 * i / (n - 1);
        pts.push_back({x, std::sin(0.9 * x), std::cos(0.4 * x)});
    }
    // Four equal knots at each end make the curve start and end on its outer control points. The
    // total must be n + 4: for n = 12 that is 4 zeros, the 8 interior knots 1/9 to 8/9 and 4 ones,
    // 16 in all; for n = 4 there are no interior knots and the curve is one span.
    qstd::qor_vector<double> k(4, 0.0);
    for (int i = 1; i < n - 3; ++i) {
        k.push_back(static_cast<double>(i) / (n - 3));
    }
    k.insert(k.end(), 4, 1.0);
    return bs3_curve_from_ctrlpts(3, false, bs3_form::open, n, pts.data(), nullptr, 0.0,
                                  static_cast<int>(k.size()), k.data());
}

// One projection to time: the point to project and the parameters a guessed run starts from.
struct surface_probe {
    QOR::position point;
    QOR::par_pos guess;
};

// Points a little off the surface, with a guess near each foot.
std::vector<surface_probe> probes_for(const surface& s, const QOR::par_box& r) {
    // The fixed seed gives the runs with and without a guess the same probes, so their times can
    // be compared.
    std::mt19937 rng(7);
    // Staying 5% away from each end of the range leaves room for the shift of the guess below:
    // 0.95 + 0.002 is still inside.
    std::uniform_real_distribution<double> unit(0.05, 0.95);
    std::vector<surface_probe> out;
    for (int i = 0; i < point_count; ++i) {
        const QOR::par_pos uv(r.u_range().interpolate(unit(rng)),
                              r.v_range().interpolate(unit(rng)));
        // Moving off along the normal keeps uv a foot of the perpendicular, so the guess can be
        // placed near a known answer.
        const QOR::position p = s.eval_position(uv) + s.eval_normal(uv) * 0.01;
        // The guess misses the foot by 0.2% of each range, up in u and down in v. On a range of 2
        // pi that is about 0.0126, close but never the answer itself.
        const QOR::par_pos guess(uv.u() + 0.002 * r.u_range().length(),
                                 uv.v() - 0.002 * r.v_range().length());
        out.push_back({p, guess});
    }
    return out;
}

// Times projection onto one surface. The range r only places the probes and is not passed to the
// projection; guess decides whether the search is told where to start.
void run_surface(benchmark::State& state, const surface& s, const QOR::par_box& r, bool guess) {
    const std::vector<surface_probe> probes = probes_for(s, r);
    std::size_t i = 0;
    for (auto _ : state) {
        const surface_probe& p = probes[i++ % probes.size()];
        QOR::position foot;
        QOR::par_pos uv;
        // A null guess leaves the search to find its own start. The foot and its parameters are
        // asked for in both cases, so the runs differ in the guess alone.
        s.point_perp(p.point, &foot, nullptr, guess ? &p.guess : nullptr, &uv);
        benchmark::DoNotOptimize(foot);
    }
    // Each iteration projects one point, so the reported item rate is projections per second.
    state.SetItemsProcessed(state.iterations());
}

// The curve's counterpart of run_surface, with each probe held as a point and its guessed
// parameter.
void run_curve(benchmark::State& state, const curve& c, const QOR::interval& r, bool guess) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.05, 0.95);
    std::vector<std::pair<QOR::position, double>> probes;
    for (int i = 0; i < point_count; ++i) {
        const double t = r.interpolate(unit(rng));
        // The cross product with a fixed direction is perpendicular to the tangent, which keeps t
        // a foot of the probe. It vanishes where the tangent is parallel to that direction, so a
        // new curve must not run along (0.3, 0.4, 0.5), or there is nothing to normalise.
        const QOR::vector off = QOR::cross(c.eval_direction(t), QOR::unit_vector(0.3, 0.4, 0.5));
        probes.emplace_back(c.eval_position(t) + QOR::normalise(off) * 0.01,
                            t + 0.002 * r.length());
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = probes[i++ % probes.size()];
        QOR::position foot;
        double t = 0.0;
        c.point_perp(p.first, &foot, nullptr, nullptr, guess ? &p.second : nullptr, &t);
        benchmark::DoNotOptimize(foot);
    }
    state.SetItemsProcessed(state.iterations());
}

const QOR::par_box full_turn(QOR::interval(0, 2 * pi), QOR::interval(0, 2 * pi));

void BM_point_perp_plane(benchmark::State& state) {
    const plane s({1, 2, 3}, QOR::unit_vector(1, 1, 1));
    run_surface(state, s, {QOR::interval(-5, 5), QOR::interval(-5, 5)}, state.range(0) != 0);
}
void BM_point_perp_cylinder(benchmark::State& state) {
    const cone s = cone::cylinder({0, 0, 0}, QOR::unit_vector(0, 1, 1), 2.0);
    run_surface(state, s, {QOR::interval(0, 2 * pi), QOR::interval(-5, 5)}, state.range(0) != 0);
}
void BM_point_perp_cone(benchmark::State& state) {
    // The last two arguments are a sine and cosine pair and must agree: 0.5 squared plus 0.75 is
    // 1, an angle of 30 degrees.
    const cone s({0, 0, 0}, QOR::z_axis, {2, 0, 0}, 1.0, 0.5, std::sqrt(0.75));
    run_surface(state, s, {QOR::interval(0, 2 * pi), QOR::interval(-1, 5)}, state.range(0) != 0);
}
void BM_point_perp_sphere(benchmark::State& state) {
    const sphere s({1, 2, 3}, 4.0);
    // v stops at 1.4, short of pi / 2 (about 1.571), to keep the probes away from the poles, where
    // u is not determined.
    run_surface(state, s, {QOR::interval(0, 2 * pi), QOR::interval(-1.4, 1.4)},
                state.range(0) != 0);
}
void BM_point_perp_torus(benchmark::State& state) {
    const torus s({0, 0, 0}, QOR::unit_vector(1, 0, 1), 5.0, 1.0);
    run_surface(state, s, full_turn, state.range(0) != 0);
}
void BM_point_perp_bicubic_spline(benchmark::State& state) {
    const spline s(geom_test::wavy_patch(static_cast<int>(state.range(1))));
    run_surface(state, s, s.param_range(), state.range(0) != 0);
}
// Points around the pole of a dome (on it and off it), the guess at the
// pole: the search must find the way off the collapsed side.
void BM_point_perp_spline_near_pole(benchmark::State& state) {
    const spline s(geom_test::rippled_dome());
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> offset(-0.3, 0.3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<surface_probe> probes;
    for (int i = 0; i < point_count; ++i) {
        // Even probes lie on the dome, within 0.2 of the pole in u; odd ones are scattered in a
        // cube of half-width 0.3 about (0, 0, 1), mostly off the surface.
        const QOR::position p = i % 2 == 0
                                    ? s.eval_position({0.2 * unit(rng), unit(rng)})
                                    : QOR::position(offset(rng), offset(rng), 1.0 + offset(rng));
        // At u = 0 every v gives the same point, so the random v of the guess says nothing about
        // the direction in which the foot lies.
        probes.push_back({p, {0.0, unit(rng)}});
    }
    const bool guess = state.range(0) != 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const surface_probe& p = probes[i++ % probes.size()];
        QOR::position foot;
        s.point_perp(p.point, &foot, nullptr, guess ? &p.guess : nullptr, nullptr);
        benchmark::DoNotOptimize(foot);
    }
    state.SetItemsProcessed(state.iterations());
}
// Points near the axis of a rational cone, the guess on the generator
// opposite (a saddle of the distance when exactly opposite): the search
// must step off it.
void BM_point_perp_spline_opposite_guess(benchmark::State& state) {
    const spline s(geom_test::periodic_ring_sweep(0.0));
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<surface_probe> probes;
    for (int i = 0; i < point_count; ++i) {
        const double u = 4.0 * unit(rng);
        const double r = 0.3 * unit(rng);
        // A full turn is 4 in u, so u = 1 stands at 90 degrees. The probe is put on that side of
        // the axis, at most 0.3 from it.
        const double angle = 0.5 * pi * u;
        const QOR::position p(r * std::cos(angle), r * std::sin(angle), 0.5 + 2.0 * unit(rng));
        // Half a turn is 2 in u. Adding or subtracting it by the half u lies in keeps the guess
        // within 0 to 4: u = 1 gives 3, and u = 3 gives 1.
        const double opposite = u < 2.0 ? u + 2.0 : u - 2.0;
        probes.push_back({p, {opposite, unit(rng)}});
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const surface_probe& p = probes[i++ % probes.size()];
        QOR::position foot;
        s.point_perp(p.point, &foot, nullptr, &p.guess, nullptr);
        benchmark::DoNotOptimize(foot);
    }
    state.SetItemsProcessed(state.iterations());
}
// Points around the cusp of a cubic (two coincident control points at a
// double knot), the guess at the cusp.
void BM_point_perp_curve_cusp_guess(benchmark::State& state) {
    // At the double knot 0.5 only the two middle control points have weight. As both are the
    // origin, the curve passes through it there with a zero first derivative.
    const QOR::position pts[6] = {{-2, 2, 0}, {-0.5, 1, 0}, {0, 0, 0},
                                  {0, 0, 0},  {0.5, 1, 0},  {2, 2, 0}};
    const double knots[10] = {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1};
    const intcurve c(
        bs3_curve_from_ctrlpts(3, false, bs3_form::open, 6, pts, nullptr, 0.0, 10, knots));
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> offset(-0.5, 0.5);
    std::vector<QOR::position> probes;
    for (int i = 0; i < point_count; ++i) {
        probes.emplace_back(offset(rng), offset(rng), 0.2 * offset(rng));
    }
    // With a zero derivative the distance is stationary here for every probe, wherever the nearest
    // point is, so a test of perpendicularity alone would accept the guess.
    const double guess = 0.5;
    std::size_t i = 0;
    for (auto _ : state) {
        QOR::position foot;
        c.point_perp(probes[i++ % probes.size()], &foot, nullptr, nullptr, &guess, nullptr);
        benchmark::DoNotOptimize(foot);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_point_perp_straight(benchmark::State& state) {
    const straight c({1, 2, 3}, QOR::unit_vector(1, 2, 2));
    run_curve(state, c, {-5, 5}, state.range(0) != 0);
}
void BM_point_perp_circle(benchmark::State& state) {
    const ellipse c({0, 0, 0}, QOR::unit_vector(0, 0, 1), {3, 0, 0});
    run_curve(state, c, {0, 2 * pi}, state.range(0) != 0);
}
void BM_point_perp_ellipse(benchmark::State& state) {
    const ellipse c({0, 0, 0}, QOR::unit_vector(0, 0, 1), {3, 0, 0}, 0.5);
    run_curve(state, c, {0, 2 * pi}, state.range(0) != 0);
}
void BM_point_perp_cubic_spline_curve(benchmark::State& state) {
    // 4 control points make a single cubic span, 12 make nine, which shows how the cost grows with
    // the number of spans.
    const intcurve c(wavy_curve(static_cast<int>(state.range(1))));
    run_curve(state, c, c.param_range(), state.range(0) != 0);
}

}  // namespace

// Argument 0: 1 with a good guess, 0 without. Argument 1: control points
// per direction of the spline.
BENCHMARK(BM_point_perp_plane)->ArgName("guess")->Arg(0)->Arg(1);
BENCHMARK(BM_point_perp_cylinder)->ArgName("guess")->Arg(0)->Arg(1);
BENCHMARK(BM_point_perp_cone)->ArgName("guess")->Arg(0)->Arg(1);
BENCHMARK(BM_point_perp_sphere)->ArgName("guess")->Arg(0)->Arg(1);
BENCHMARK(BM_point_perp_torus)->ArgName("guess")->Arg(0)->Arg(1);
BENCHMARK(BM_point_perp_straight)->ArgName("guess")->Arg(0)->Arg(1);
BENCHMARK(BM_point_perp_circle)->ArgName("guess")->Arg(0)->Arg(1);
BENCHMARK(BM_point_perp_ellipse)->ArgName("guess")->Arg(0)->Arg(1);
// The product gives four runs. The order of the lists is the order the benchmark reads them in:
// range(0) is the guess, range(1) the size of the net.
BENCHMARK(BM_point_perp_bicubic_spline)->ArgNames({"guess", "net"})->ArgsProduct({{0, 1}, {4, 12}});
BENCHMARK(BM_point_perp_spline_near_pole)->ArgName("guess")->Arg(0)->Arg(1);
// This benchmark and the next take no argument because they always pass their guess, so they must
// not read state.range.
BENCHMARK(BM_point_perp_spline_opposite_guess);
BENCHMARK(BM_point_perp_curve_cusp_guess);
BENCHMARK(BM_point_perp_cubic_spline_curve)
    ->ArgNames({"guess", "n"})
    ->ArgsProduct({{0, 1}, {4, 12}});
