// Fitting, refitting and simplification services; pcurves; engine failures
// turned into this layer's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geom_fixtures.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/fit.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/pcurve.hpp"

using namespace geom_test;
using QOR::par_pos;
using QOR::position;

namespace {

TEST(fit_sift, redundant_points_go_and_the_chords_stay_within_tolerance) {
    qstd::qor_vector<position> line;
    qstd::qor_vector<double> params;
    for (int i = 0; i <= 10; ++i) {
        line.push_back({i * 1.0, 2.0 * i, 0.0});
        params.push_back(i);
    }
    EXPECT_EQ(sift_points(line, params, 1e-6), 2);
    EXPECT_EQ(params.back(), 10.0);
    const ellipse circle({0, 0, 0}, QOR::z_axis, {1, 0, 0});
    qstd::qor_vector<position> arc;
    qstd::qor_vector<double> t;
    for (int i = 0; i <= 200; ++i) {
        t.push_back(pi * i / 200);
        arc.push_back(circle.eval_position(t.back()));
    }
    const qstd::qor_vector<double> all_t = t;
    const int kept = sift_points(arc, t, 1e-3);
    EXPECT_GT(kept, 10);
    EXPECT_LT(kept, 100);
    // Every original point lies within the tolerance of the kept polygon.
    for (double s : all_t) {
        const position p = circle.eval_position(s);
        double best = 1e9;
        for (std::size_t i = 0; i + 1 < arc.size(); ++i) {
            const QOR::vector d = arc[i + 1] - arc[i];
            const double f = std::clamp(QOR::dot(p - arc[i], d) / d.len_sq(), 0.0, 1.0);
            best = std::min(best, QOR::distance(arc[i] + d * f, p));
        }
        EXPECT_LE(best, 1e-3 + 1e-12);
    }
}

// At a cone's apex every u is a foot: a generator running into the apex
// keeps its own u there, in either direction, instead of swinging across
// the surface to whatever u the foot of the apex gives.
TEST(fit_pcurve, a_generator_into_the_apex_keeps_its_u) {
    // Base circle of radius 1 at z = 0, half-angle 45 degrees narrowing up:
    // the apex is (0, 0, 1).
    const double half = std::sqrt(0.5);
    const cone narrowing({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 1.0, -half, half);
    const position apex = narrowing.get_apex();
    ASSERT_NEAR(QOR::distance(apex, position(0, 0, 1)), 0.0, 1e-12);
    for (const double angle : {0.5 * pi, pi, 1.5 * pi}) {
        const position rim(std::cos(angle), std::sin(angle), 0.0);
        for (const bool towards_apex : {true, false}) {
            const position from = towards_apex ? rim : apex;
            const position to = towards_apex ? apex : rim;
            const straight generator(from, QOR::normalise(to - from));
            const double length = QOR::distance(from, to);
            bs2_curve_owner bs(fit_bs2_to_surface(generator, {0.0, length}, narrowing, 1e-7));
            const double u_rim = bs2_curve_position(towards_apex ? 0.0 : length, bs.get()).u();
            for (int k = 0; k <= 8; ++k) {
                EXPECT_NEAR(bs2_curve_position(length * k / 8, bs.get()).u(), u_rim, 1e-6)
                    << "generator at " << angle << (towards_apex ? " into" : " out of")
                    << " the apex, at " << k << "/8";
            }
        }
    }
}

TEST(fit_pcurve, a_curve_across_a_seam_gets_one_continuous_pcurve) {
    const cone tube = cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0);
    // A circle at height 2 over [-1, 1]: it crosses the cylinder's seam at u = 0.
    const ellipse ring({0, 0, 2}, QOR::z_axis, {1, 0, 0});
    double actual = 0.0;
    bs2_curve_owner bs(fit_bs2_to_surface(ring, {-1.0, 1.0}, tube, 1e-7, &actual));
    EXPECT_LE(actual, 1e-7);
    EXPECT_EQ(bs2_curve_range(bs.get()), QOR::interval(-1.0, 1.0));
    const par_pos a = bs2_curve_position(-1.0, bs.get());
    const par_pos b = bs2_curve_position(1.0, bs.get());
    // One branch: u runs 2 radians without a jump of a period.
    EXPECT_NEAR(b.u() - a.u(), 2.0, 1e-6);
    EXPECT_NEAR(a.v(), 2.0, 1e-9);
    std::unique_ptr<pcurve> p(make_pcurve_by_projection(ring, {-1.0, 1.0}, tube, 1e-7));
    for (double t = -1.0; t <= 1.0; t += 0.125) {
        EXPECT_LE(QOR::distance(p->eval_3d(t), ring.eval_position(t)), 1e-7);
    }
    EXPECT_NEAR(p->param(p->eval_position(0.3)), 0.3, 1e-9);
    // Negation reverses the direction; an offset moves uv.
    pcurve back = -*p;
    EXPECT_TRUE(back.reversed());
    EXPECT_LE(QOR::distance(back.eval_3d(-0.25), p->eval_3d(0.25)), 1e-12);
    back.shift({2 * pi, 0});
    EXPECT_NEAR(back.eval_position(-0.25).u(), p->eval_position(0.25).u() + 2 * pi, 1e-12);
    EXPECT_LE(QOR::distance(back.eval_3d(-0.25), p->eval_3d(0.25)), 1e-12);
    const std::unique_ptr<pcurve> copy(p->make_copy());
    EXPECT_TRUE(*copy == *p);
    EXPECT_FALSE(back == *p);
}

// A polyline (as files give faceted edges) turns corners at its knots: the
// projection is fitted piece by piece, passes through each corner, and
// reaches a fit close to resabs that one smooth interpolation across the
// corners never does.
TEST(fit_pcurve, a_curve_with_corners_is_fitted_through_them) {
    const plane ground({0, 0, 0}, QOR::z_axis);
    bs3_curve_array a;
    a.degree = 1;
    a.ctrlpts = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 3, 0}};
    a.knots = {0, 0, 1, 2, 3, 3};
    const intcurve polyline(bs3_curve_from_array(a));
    double actual = 0.0;
    bs2_curve_owner bs(fit_bs2_to_surface(polyline, {0.0, 3.0}, ground, 1e-5, &actual));
    EXPECT_LE(actual, 1e-5);
    for (const double corner : {1.0, 2.0}) {
        EXPECT_LE(QOR::distance(ground.eval_position(bs2_curve_position(corner, bs.get())),
                                polyline.eval_position(corner)),
                  1e-9);
    }
    // Over a part of the range, the corner inside it still splits the fit.
    bs2_curve_owner part(fit_bs2_to_surface(polyline, {0.5, 1.5}, ground, 1e-5, &actual));
    EXPECT_EQ(bs2_curve_range(part.get()), QOR::interval(0.5, 1.5));
    EXPECT_LE(actual, 1e-5);
}

TEST(fit_simplify, lines_and_circles_are_found_and_wavy_curves_are_not) {
    const ellipse circle({1, 2, 3}, QOR::unit_vector(1, 1, 0), QOR::vector(0, 0, 2));
    const intcurve arc(bs3_curve_make_cur(circle, 0.5, 2.5, 1e-8));
    std::unique_ptr<curve> c(simplify_curve_to_line_or_circle(arc, arc.param_range(), 1e-6));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(CUR_is_circle(c.get()));
    const auto* e = static_cast<const ellipse*>(c.get());
    EXPECT_NEAR(e->major_radius(), 2.0, 1e-6);
    EXPECT_LE(QOR::distance(e->centre(), {1, 2, 3}), 1e-6);
    // It runs as the arc runs, between the arc's ends.
    EXPECT_LE(QOR::distance(c->eval_position(c->param_range().low()), arc.eval_position(0.5)),
              1e-6);
    EXPECT_LE(QOR::distance(c->eval_position(c->param_range().high()), arc.eval_position(2.5)),
              1e-6);
    EXPECT_GT(QOR::dot(c->eval_direction(c->param_range().low()), arc.eval_direction(0.5)), 0.99);
    // The same arc the other way round.
    const intcurve back = -arc;
    std::unique_ptr<curve> cb(simplify_curve_to_line_or_circle(back, back.param_range(), 1e-6));
    ASSERT_NE(cb, nullptr);
    EXPECT_GT(QOR::dot(cb->eval_direction(cb->param_range().low()),
                       back.eval_direction(back.param_range().low())),
              0.99);
    const straight line({0, 1, 0}, QOR::unit_vector(1, 1, 1));
    const intcurve segment(bs3_curve_make_cur(line, -1.0, 3.0));
    std::unique_ptr<curve> l(
        simplify_curve_to_line_or_circle(segment, segment.param_range(), 1e-6));
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(CUR_is_straight(l.get()));
    EXPECT_NEAR(l->length(l->param_range().low(), l->param_range().high()), 4.0, 1e-6);
    const intcurve wavy(cubic_curve());
    EXPECT_EQ(simplify_curve_to_line_or_circle(wavy, wavy.param_range(), 1e-3), nullptr);
    curve* made = nullptr;
    EXPECT_TRUE(api_simplify_curve_geometry(arc, made, 1e-6).ok());
    ASSERT_NE(made, nullptr);
    delete made;
    const intcurve no_data;
    EXPECT_FALSE(api_simplify_curve_geometry(no_data, made, 1e-6).ok());
    EXPECT_EQ(made, nullptr);
}

TEST(fit_refit, parameter_lines_are_rebuilt_and_empty_curves_refused) {
    const spline patch(bicubic_patch());
    std::unique_ptr<intcurve> iso(patch.v_param_line(0.25));
    bs3_curve refit = nullptr;
    ASSERT_TRUE(refit_bs3_curve(*iso, 1e-6, 1, refit));
    bs3_curve_owner owner(refit);
    EXPECT_LE(QOR::distance(bs3_curve_position(0.6, refit), patch.eval_position({0.25, 0.6})),
              1e-12);
    const intcurve empty;
    EXPECT_FALSE(refit_bs3_curve(empty, 1e-6, 1, refit));
    EXPECT_EQ(refit, nullptr);
}

TEST(fit_vbl, vertex_blends_give_their_approximation_as_one_patch) {
    const spline blend(new VBL_SURF(bicubic_patch(), 1e-4));
    int n = 0;
    qstd::qor_vector<bs3_surface> patches;
    EXPECT_TRUE(api_make_VBL_output_surfaces(blend, 1e-3, 1e-5, 1, n, patches).ok());
    ASSERT_EQ(n, 1);
    EXPECT_TRUE(bs3_surface_same(patches[0], blend.sur(), 0.0));
    bs3_surface_delete(patches[0]);
    patches.clear();
    EXPECT_FALSE(
        api_make_VBL_output_surfaces(spline(bicubic_patch()), 1e-3, 1e-5, 1, n, patches).ok());
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(patches.empty());
}

TEST(engine_failures, become_errors_of_the_geometry_module) {
    // A degree beyond the engine's maximum: the engine raises, we report.
    std::vector<position> pts(30, position());
    for (int i = 0; i < 30; ++i) {
        pts[static_cast<std::size_t>(i)] = {double(i), double(i % 3), 0.0};
    }
    std::vector<double> knots(27, 0.0);
    knots.insert(knots.end(), 3, 0.5);
    knots.resize(57, 1.0);
    try {
        bs3_curve_from_ctrlpts(26, false, bs3_form::open, 30, pts.data(), nullptr, 0.0, 57,
                               knots.data());
        FAIL() << "a degree 26 curve was accepted";
    } catch (const obri_exception& e) {
        EXPECT_EQ(e.error_number(), geom_error_code(geom_error::CONSTRUCTION_FAILED));
        EXPECT_EQ(find_message(e.error_number())->module, &get_geom_errmod());
    }
    EXPECT_STREQ(get_geom_errmod().text(geom_error::PROJECTION_FAILED), "projection failed");
    EXPECT_STREQ(get_geom_errmod().text(geom_error::EVALUATION_FAILED), "evaluation failed");
    EXPECT_STREQ(get_geom_errmod().text(geom_error::CONSTRUCTION_FAILED), "construction failed");
    // Curvature at a collapsed point is undefined: an error, not garbage.
    bs3_surface_array a;
    a.degree_u = a.degree_v = 1;
    a.num_u = a.num_v = 2;
    a.ctrlpts = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    a.knots_u = a.knots_v = {0, 0, 1, 1};
    bs3_surface_owner fan(bs3_surface_from_ctrlpts(a));
    QOR::unit_vector d1, d2;
    double k1 = 0, k2 = 0;
    EXPECT_THROW(bs3_surface_prin_curv({0, 0.5}, fan.get(), d1, k1, d2, k2), obri_exception);
    EXPECT_TRUE(spline(bs3_surface_copy(fan.get())).singular_u(0.0));
}

TEST(spline_curvature, principal_curvatures_of_a_sphere_image) {
    // A bicubic patch close to flat: the curvatures are small and ordered.
    bs3_surface_owner patch(bicubic_patch(4, 0.2));
    QOR::unit_vector d1, d2;
    double k1 = 0, k2 = 0;
    bs3_surface_prin_curv({0.5, 0.5}, patch.get(), d1, k1, d2, k2);
    EXPECT_GE(k1, k2);
    EXPECT_NEAR(QOR::dot(d1, d2), 0.0, 1e-9);
    EXPECT_TRUE(test_discontinuity({1, 0, 0}, {1, 1e-3, 0}, 1));
    EXPECT_FALSE(test_discontinuity({1, 0, 0}, {2, 0, 0}, 1));
}

}  // namespace
