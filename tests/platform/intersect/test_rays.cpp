/*
 * Checks ray_surface_hits against parameters worked out by hand on planes, a sphere, a cylinder, a
 * torus and a spline patch, then checks that a ray cannot be built without a direction. One table
 * drives the surfaces: a row pairs a surface and a ray with the ordered parameters expected, and a
 * hit must also lie on the surface at its own uv.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/error_trap.hpp"
#include "platform/intersect/ray.hpp"
#include "tests/platform/intersect/intersect_fixtures.hpp"

using namespace intersect_test;

TEST(RaySurfaceHits, ClosedFormsAndEngineKinds) {
    struct row {
        const char* name;
        const surface* s;
        ray r;
        std::vector<double> params;
    };
    const plane floor({0, 0, 0}, QOR::z_axis);
    const sphere ball({0, 0, 0}, 1.0);
    const cone cyl = cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0);
    const torus ring({0, 0, 0}, QOR::z_axis, 2.0, 0.5);
    const spline sheet(bumpy_patch());
    const QOR::unit_vector up = QOR::z_axis;
    // Parameters are distances along the unit direction. From z = -5 the unit ball is met at z =
    // -1 and z = 1, so 4 and 6; from x = -5 the ring is crossed at x = -2.5, -1.5, 1.5 and 2.5, so
    // 2.5, 3.5, 6.5 and 7.5. The row that leaves the ray's defaults expects the nearest hit alone.
    const std::vector<row> rows = {
        {"plane", &floor, ray({0, 0, -5}, up, -1.0, 0), {5.0}},
        {"plane_behind", &floor, ray({0, 0, 5}, up, -1.0, 0), {}},
        {"plane_parallel", &floor, ray({0, 0, 1}, QOR::x_axis, -1.0, 0), {}},
        {"sphere", &ball, ray({0, 0, -5}, up, -1.0, 0), {4.0, 6.0}},
        {"sphere_one_wanted", &ball, ray({0, 0, -5}, up), {4.0}},
        {"sphere_from_inside", &ball, ray({0, 0, 0}, up, -1.0, 0), {1.0}},
        {"sphere_grazed", &ball, ray({1, 0, -5}, up, -1.0, 0), {5.0}},
        {"cylinder", &cyl, ray({-5, 0, 0}, QOR::x_axis, -1.0, 0), {4.0, 6.0}},
        {"torus", &ring, ray({-5, 0, 0}, QOR::x_axis, -1.0, 0), {2.5, 3.5, 6.5, 7.5}},
        {"spline",
         &sheet,
         ray({1.5, 1.0, 5.0}, -up, -1.0, 0),
         {5.0 - sheet.eval_position({0.5, 0.5}).z()}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto hits = ray_surface_hits(r.r, *r.s);
        // A wrong count ends the test here, because the loop below uses the hit index on params
        // too.
        ASSERT_EQ(hits.size(), r.params.size());
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_NEAR(hits[i].param, r.params[i], 1e-6);
            EXPECT_LT(QOR::distance(r.s->eval_position(hits[i].uv), hits[i].point), 1e-6);
        }
    }
    // The line x = 1 touches the ball at (1, 0, 0) alone, so one tangent hit must come back, not a
    // pair of equal ones.
    const auto grazed = ray_surface_hits(ray({1, 0, -5}, up, -1.0, 0), ball);
    ASSERT_EQ(grazed.size(), 1u);
    EXPECT_EQ(grazed[0].kind, ray_hit_kind::tangent);
}

TEST(RaySurfaceHits, ARayNeedsADirection) {
    const outcome bad = error_trap([] {
        ray r({0, 0, 0}, QOR::unit_vector::from_normalised(0, 0, 0));
    });
    EXPECT_FALSE(bad.ok());
}
