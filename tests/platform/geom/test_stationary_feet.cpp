// Feet from starts on a stationary point of the distance that is no
// minimum (a saddle or a maximum), and on curves whose derivative vanishes
// (a cusp, a degenerate end, a span collapsed to a point): the answer is the
// nearest point, from every start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "geom_fixtures.hpp"

using QOR::par_pos;
using QOR::position;

namespace {

// A bicubic Bezier dish over [-wx, wx] x [-wy, wy], its rim at z = 0 and
// its bottom (the middle of the parameters) at z = -9/16: symmetric about
// both middle lines, so the middle is stationary for points above it.
bs3_surface dish(double wx, double wy) {
    return geom_test::bezier_pillow(-wx, wx, -wy, wy, -1.0);
}

std::string described(const position& p, const std::optional<par_pos>& guess) {
    return p.to_string() +
           (guess ? " from (" + std::to_string(guess->u()) + ", " + std::to_string(guess->v()) + ")"
                  : " without a guess");
}

// The foot from no guess and from each guess is on the surface at the
// answered parameters and no farther than `nearest`.
void expect_nearest_foot(const surface& s, const position& p, double nearest,
                         const std::vector<par_pos>& guesses, const std::string& what) {
    std::vector<std::optional<par_pos>> starts = {std::nullopt};
    starts.insert(starts.end(), guesses.begin(), guesses.end());
    for (const std::optional<par_pos>& guess : starts) {
        position foot;
        par_pos uv;
        s.point_perp(p, &foot, nullptr, guess ? &*guess : nullptr, &uv);
        EXPECT_LE(QOR::distance(foot, p), nearest + 1e-9) << what << " " << described(p, guess);
        EXPECT_LE(QOR::distance(s.eval_position(uv), foot), 1e-12) << what;
    }
}

TEST(stationary_feet, surface_searches_step_off_saddles_and_maxima) {
    struct fixture {
        const char* name;
        const surface& s;
        position p;
        std::vector<par_pos> guesses;  // on the stationary point that is no minimum
        double nearest;                // exact; below 0: densely sampled
        std::optional<QOR::par_box> sampled_over = std::nullopt;  // the range when not given
    };
    const spline cone(geom_test::periodic_ring_sweep(0.0));
    const spline cylinder(geom_test::periodic_ring_sweep(2.0));
    const spline round_dish(dish(1, 1));
    const spline long_dish(dish(1, 2));
    // An elliptic cone (refined by the search from its circular estimate),
    // its apex at v = -4.
    const ::cone elliptic({0, 0, 0}, QOR::z_axis, {2, 0, 0}, 0.5, 0.5, std::sqrt(0.75));
    const double half_turn = 0.5 * elliptic.param_period_u();
    const QOR::par_box elliptic_box(QOR::interval(0, 2 * half_turn), QOR::interval(-4, 4));
    const auto exact = [](const position& p, double top) {
        return QOR::distance(geom_test::nearest_on_ring_sweep(p, top), p);
    };
    const fixture cases[] = {
        // Near the axis, the generator on the far side: a minimum along it
        // and a maximum around the axis.
        {"cone", cone, {0.3, 0, 1.5}, {{2, 0.5}, {2, 0.3}, {2, 0.8}}, exact({0.3, 0, 1.5}, 0)},
        {"cone", cone, {0, -0.2, 2}, {{1, 0.4}, {1, 0.7}}, exact({0, -0.2, 2}, 0)},
        {"cylinder", cylinder, {0.4, 0, 1.5}, {{2, 0.5}, {2, 0.1}}, exact({0.4, 0, 1.5}, 2)},
        {"elliptic cone",
         elliptic,
         {0.3, 0, 1},
         {{half_turn, 1.155}, {half_turn, 0.5}},
         -1,
         elliptic_box},
        // Above the bottom of a dish, beyond its centres of curvature: a
        // maximum of the distance; nearer than one of them: a saddle.
        {"round dish", round_dish, {0, 0, 1}, {{0.5, 0.5}}, -1},
        {"long dish", long_dish, {0, 0, 1}, {{0.5, 0.5}}, -1},
        // Below the bottom the middle is the foot: it stays the answer.
        {"round dish", round_dish, {0, 0, -0.8}, {{0.5, 0.5}, {0.3, 0.6}}, -1},
    };
    for (const fixture& f : cases) {
        const double nearest = f.nearest >= 0.0
                                   ? f.nearest
                                   : geom_test::nearest_sampled(f.s, f.p, f.sampled_over, 400);
        expect_nearest_foot(f.s, f.p, nearest, f.guesses, f.name);
    }
}

TEST(stationary_feet, a_circle_of_equal_feet_keeps_the_guessed_one) {
    // On the axis every point of a circle is a foot: a guess on that circle
    // is kept, and any other start ends on it.
    const spline cylinder(geom_test::periodic_ring_sweep(2.0));
    const position p(0, 0, 1.5);
    for (const par_pos& guess : {par_pos(0.7, 0.5), par_pos(2, 0.5), par_pos(3.1, 0.2)}) {
        position foot;
        par_pos uv;
        cylinder.point_perp(p, &foot, nullptr, &guess, &uv);
        EXPECT_NEAR(QOR::distance(foot, p), 2.0, 1e-12) << described(p, guess);
        EXPECT_NEAR(foot.z(), 1.5, 1e-12) << described(p, guess);
        EXPECT_NEAR(uv.u(), guess.u(), 1e-9) << described(p, guess);
    }
    const spline cone(geom_test::periodic_ring_sweep(0.0));
    const position q(0, 0, 1);
    expect_nearest_foot(cone, q, QOR::distance(geom_test::nearest_on_ring_sweep(q, 0.0), q),
                        {{0.5, 0.5}, {2, 1.0 / 3}, {3, 0.9}}, "cone axis");
}

bs3_curve cubic(const std::vector<position>& pts, const std::vector<double>& knots) {
    return bs3_curve_from_ctrlpts(3, false, bs3_form::open, static_cast<int>(pts.size()),
                                  pts.data(), nullptr, 0.0, static_cast<int>(knots.size()),
                                  knots.data());
}

double nearest_sampled(const curve& c, const position& p) {
    const QOR::interval r = c.param_range();
    constexpr int n = 200000;
    double best = 1e300;
    for (int i = 0; i <= n; ++i) {
        best = std::min(best, QOR::distance(c.eval_position(r.interpolate(1.0 * i / n)), p));
    }
    return best;
}

// No parameter near t, on either side, is nearer to p than t's point.
bool is_local_minimum(const curve& c, const position& p, double t) {
    const QOR::interval r = c.param_range();
    const double at = QOR::distance(c.eval_position(t), p);
    for (double share : {1e-6, 1e-4, 1e-2}) {
        for (double side : {-1.0, 1.0}) {
            const double near = r.clamp(t + side * share * r.length());
            if (QOR::distance(c.eval_position(near), p) < at - 1e-12) {
                return false;
            }
        }
    }
    return true;
}

TEST(stationary_feet, curve_searches_pass_cusps_and_maxima) {
    struct fixture {
        const char* name;
        intcurve c;
        std::vector<position> points;
        std::vector<double> guesses;
    };
    // Two coincident control points at a double knot: the derivative
    // vanishes at t = 0.5, a cusp at the origin between two branches rising
    // to either side.
    const intcurve cusp(
        cubic({{-2, 2, 0}, {-0.5, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0.5, 1, 0}, {2, 2, 0}},
              {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}));
    ASSERT_LE(cusp.eval_deriv(0.5).len(), 1e-12);
    // The first two control points coincide: the derivative vanishes at 0.
    const intcurve blunt(
        cubic({{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}));
    // The first span is one point (the origin).
    const intcurve stalled(cubic({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 1, 0}},
                                 {0, 0, 0, 0, 0.5, 1, 1, 1, 1}));
    // An arch over [-1, 1] whose top (t = 0.5) is a maximum of the distance
    // from points far below it.
    const intcurve arch(
        cubic({{-1, 0, 0}, {-0.5, 1, 0}, {0.5, 1, 0}, {1, 0, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}));
    const fixture cases[] = {
        {"cusp",
         cusp,
         {{0, 0.3, 0},
          {0.05, 0.2, 0.1},
          {0, -0.3, 0},
          {0, 0, 0},
          {0.01, 0.002, 0},
          {1.5, 0.5, 0},
          {-1, 2.5, 0.3}},
         {0.5, 0.5 - 1e-9, 0.5 + 1e-9, 0.25, 0.75}},
        {"blunt end", blunt, {{-0.3, 0.5, 0}, {0.1, -0.05, 0.2}, {-0.2, -0.1, 0}}, {0.0, 1e-9}},
        {"one-point span",
         stalled,
         {{0.3, 0.5, 0}, {-0.1, 0.4, 0}, {-0.2, -0.1, 0}},
         {0.0, 0.25, 0.5}},
        {"arch", arch, {{0, -3, 0}, {0.001, -2, 0.5}}, {0.5}},
    };
    for (const fixture& f : cases) {
        for (const position& p : f.points) {
            std::vector<std::optional<double>> starts = {std::nullopt};
            starts.insert(starts.end(), f.guesses.begin(), f.guesses.end());
            for (const std::optional<double>& guess : starts) {
                position foot;
                double t = 0.0;
                f.c.point_perp(p, &foot, nullptr, nullptr, guess ? &*guess : nullptr, &t);
                const std::string where =
                    std::string(f.name) + " " + p.to_string() +
                    (guess ? " from " + std::to_string(*guess) : std::string(" without a guess"));
                // From a guess any local foot may be the answer; without one
                // the nearest.
                EXPECT_TRUE(is_local_minimum(f.c, p, t)) << where << " stops at " << t;
                if (!guess) {
                    EXPECT_LE(QOR::distance(foot, p), nearest_sampled(f.c, p) + 1e-9) << where;
                }
                EXPECT_LE(QOR::distance(f.c.eval_position(t), foot), 1e-12) << where;
            }
        }
    }
}

}  // namespace
