// Feet on splines with a pole (a side collapsed to one point, where one
// partial vanishes all along it): the answer is the nearest point whether
// it is the pole or not, from any start, a guess at the pole included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "geom_fixtures.hpp"

using QOR::par_pos;
using QOR::position;
using QOR::vector;

namespace {

// The triangle (0,0,0) (1,0,0) (0,1,0) as a bilinear patch whose four
// corners (u-major) are given; two of them coincide in a pole.
bs3_surface collapsed_bilinear(const position (&corners)[4]) {
    bs3_surface_array a;
    a.degree_u = a.degree_v = 1;
    a.num_u = a.num_v = 2;
    a.ctrlpts.assign(std::begin(corners), std::end(corners));
    a.knots_u = {0, 0, 1, 1};
    a.knots_v = {0, 0, 1, 1};
    return bs3_surface_from_ctrlpts(a);
}

// The exact foot on that triangle.
position nearest_on_triangle(const position& p) {
    const position flat(p.x(), p.y(), 0.0);
    if (p.x() >= 0.0 && p.y() >= 0.0 && p.x() + p.y() <= 1.0) {
        return flat;
    }
    const position corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    position best = corners[0];
    for (int i = 0; i < 3; ++i) {
        const position q = geom_test::nearest_on_segment(p, corners[i], corners[(i + 1) % 3]);
        if (QOR::distance(q, p) < QOR::distance(best, p)) {
            best = q;
        }
    }
    return best;
}

// Projects p without a guess and from each guess: the foot is on the
// surface at the answered parameters and no farther than `nearest`.
void expect_nearest_foot(const spline& s, const position& p, double nearest, double slack,
                         const std::vector<par_pos>& guesses, const std::string& what) {
    std::vector<std::optional<par_pos>> starts = {std::nullopt};
    starts.insert(starts.end(), guesses.begin(), guesses.end());
    for (const std::optional<par_pos>& guess : starts) {
        const std::string where = what + " " + p.to_string() +
                                  (guess ? " from (" + std::to_string(guess->u()) + ", " +
                                               std::to_string(guess->v()) + ")"
                                         : " without a guess");
        position foot;
        par_pos uv;
        s.point_perp(p, &foot, nullptr, guess ? &*guess : nullptr, &uv);
        EXPECT_LE(QOR::distance(foot, p), nearest + slack) << where;
        EXPECT_LE(QOR::distance(s.eval_position(uv), foot), 1e-12) << where;
    }
}

// Surface points give back themselves, at and around the pole too.
void expect_param_round_trip(const spline& s, const std::string& what) {
    const QOR::par_box r = s.param_range();
    for (double fu : {0.0, 1e-7, 0.01, 0.3, 0.97, 1.0}) {
        for (double fv : {0.0, 0.2, 0.5, 0.9, 1.0}) {
            const par_pos uv(r.u_range().interpolate(fu), r.v_range().interpolate(fv));
            const position on = s.eval_position(uv);
            EXPECT_LE(QOR::distance(s.eval_position(s.param(on)), on), 1e-9)
                << what << " at (" << uv.u() << ", " << uv.v() << ")";
        }
    }
}

TEST(pole_feet, collapsed_bilinear_patches_answer_the_nearest_point) {
    struct fixture {
        const char* name;
        position corners[4];
        std::vector<par_pos> pole_guesses;
    };
    // The same triangle with its pole at a low end (u = 0 at the origin)
    // and at a high end (u = 1 at (0, 1, 0)).
    const fixture fixtures[] = {
        {"pole at u = 0", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {0, 0.5}, {0, 1}}},
        {"pole at u = 1", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}, {{1, 0}, {1, 0.5}, {1, 1}}},
    };
    const position points[] = {// On the surface near either pole, and away from both.
                               {0, 0.125, 0},
                               {0.01, 0.02, 0},
                               {0.001, 0, 0},
                               {0.02, 0.97, 0},
                               {0, 0.99, 0},
                               {0.3, 0.3, 0},
                               // The poles themselves, and points whose nearest point is a pole.
                               {0, 0, 0},
                               {0, 1, 0},
                               {-0.3, -0.2, 0.1},
                               {-0.1, 1.3, 0.2},
                               // Off the surface with a regular foot, some next to a pole.
                               {-0.4, 0.1, 0},
                               {0.05, 0.9, 0.3},
                               {1, 1, 0},
                               {0.2, -0.5, -0.4},
                               {-1, 0.5, 0},
                               {0.3, 0.3, 1}};
    for (const fixture& f : fixtures) {
        const spline s(collapsed_bilinear(f.corners));
        std::vector<par_pos> guesses = f.pole_guesses;
        guesses.push_back({0.5, 0.5});
        for (const position& p : points) {
            expect_nearest_foot(s, p, QOR::distance(nearest_on_triangle(p), p), 1e-10, guesses,
                                f.name);
        }
        expect_param_round_trip(s, f.name);
    }
}

TEST(pole_feet, a_pole_that_is_nearest_is_the_answer) {
    const position corners[4] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const spline s(collapsed_bilinear(corners));
    const par_pos pole_guess(0, 0.5);
    for (const par_pos* guess : {static_cast<const par_pos*>(nullptr), &pole_guess}) {
        position foot;
        par_pos uv;
        s.point_perp({-0.3, -0.2, 0.1}, &foot, nullptr, guess, &uv);
        EXPECT_LE(QOR::distance(foot, {0, 0, 0}), 1e-12);
        EXPECT_NEAR(uv.u(), 0.0, 1e-12);
    }
}

TEST(pole_feet, a_bicubic_dome_matches_dense_sampling_near_its_pole) {
    const spline s(geom_test::rippled_dome());
    const position pole(0, 0, 1);
    const std::vector<par_pos> guesses = {{0, 0}, {0, 0.3}, {0, 0.7}, {0, 1}};
    const vector offsets[] = {
        {-0.0125, -0.11, -0.41}, {-0.081, -0.033, 0.265}, {0, 0, 0},  {0.3, -0.4, 0.5},
        {-0.5, -0.5, -0.2},      {0.1, 0.1, -0.05},       {0, 0, 0.7}};
    for (const vector& offset : offsets) {
        const position p = pole + offset;
        // The sampling is a little coarse: a foot may beat it, never lose.
        expect_nearest_foot(s, p, geom_test::nearest_sampled(s, p), 1e-9, guesses, "dome");
    }
    expect_param_round_trip(s, "dome");
}

TEST(pole_feet, a_periodic_cone_answers_the_nearest_point_around_its_apex) {
    // A cone over the circle of radius 2 in z = 0 with its apex at (0, 0, 3).
    const spline s(geom_test::periodic_ring_sweep(0.0));
    ASSERT_TRUE(s.periodic_u());
    const std::vector<par_pos> guesses = {{0, 1}, {1.3, 1}, {2.8, 1}, {1.5, 0.5}};
    const position points[] = {{0, 0, 3},         {0.1, 0, 3.5},      {-0.03, 0.75, 3.48},
                               {1.09, 0.4, 1.26}, {0.13, -0.03, 2.8}, {-0.42, -0.48, 3.35},
                               {0.05, 0, 2.5},    {3, 1, -1},         {0.0, 0.0, 1.0}};
    for (const position& p : points) {
        expect_nearest_foot(s, p, QOR::distance(geom_test::nearest_on_ring_sweep(p, 0.0), p), 1e-9,
                            guesses, "cone");
    }
    expect_param_round_trip(s, "cone");
}

}  // namespace
