// Property tests on random inputs with a fixed seed: parameter round trips,
// global minimality of feet, and agreement of analytic surfaces with their
// B-spline images (made by the geometry engine as an independent oracle).
#include <gtest/gtest.h>

#include <BSplCLib.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <gp_Ax3.hxx>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "geom_fixtures.hpp"

using namespace geom_test;
using QOR::par_pos;
using QOR::position;

namespace {

// Random parameters and points go through evaluation, inversion and foot finding, and the results
// are held against known answers, dense samples or a second implementation. One table of surfaces
// drives the round-trip and minimality tests, each followed by or paired with a check on curves.
// The last test instead pairs analytic surfaces with engine surfaces and converts the latter to
// splines through the array form. Each test seeds its own generator with a different offset from
// the shared constant, so the tests draw different streams and do not depend on the order they run
// in.
constexpr unsigned seed = 20261227;

struct surface_row {
    const char* name;
    std::shared_ptr<surface> value;
    QOR::par_box sample_range;  // away from singularities
};

// Each row's range has to keep parameters unique, or the round trip has no single answer. The
// sphere stops at 1.4, short of the poles at pi/2 (about 1.571). The cone has radius 2 + 0.4 v, so
// v from -3 to 3 gives radii 0.8 to 3.2 and stays clear of the apex at v = -5. The torus has a
// major radius above its minor one, so it does not cross itself.
std::vector<surface_row> surface_rows() {
    const QOR::unit_vector tilted(1, 2, 3);
    return {
        {"plane",
         std::make_shared<plane>(position(1, 2, 3), tilted),
         {QOR::interval(-5, 5), QOR::interval(-5, 5)}},
        {"cylinder",
         std::make_shared<cone>(cone::cylinder({1, 0, -1}, tilted, 1.5)),
         {QOR::interval(0, 2 * pi), QOR::interval(-4, 4)}},
        {"cone",
         std::make_shared<cone>(position(0, 1, 0), tilted, perpendicular_unit_vector(tilted) * 2.0,
                                1.0, 0.4, std::sqrt(1 - 0.16)),
         {QOR::interval(0, 2 * pi), QOR::interval(-3, 3)}},
        {"elliptic cylinder",
         std::make_shared<cone>(position(0, 0, 0), QOR::z_axis, QOR::vector(2, 0, 0), 0.6, 0.0,
                                1.0),
         {QOR::interval(0, 2 * pi), QOR::interval(-3, 3)}},
        {"sphere",
         std::make_shared<sphere>(position(1, -1, 2), 2.5),
         {QOR::interval(0, 2 * pi), QOR::interval(-1.4, 1.4)}},
        {"reversed sphere",
         std::make_shared<sphere>(position(0, 0, 0), -1.0),
         {QOR::interval(0, 2 * pi), QOR::interval(-1.4, 1.4)}},
        {"torus",
         std::make_shared<torus>(position(0, 0, 1), tilted, 4.0, 1.5),
         {QOR::interval(0, 2 * pi), QOR::interval(0, 2 * pi)}},
        {"spline",
         std::make_shared<spline>(bicubic_patch(6, 0.8)),
         {QOR::interval(0.02, 0.98), QOR::interval(0.02, 0.98)}},
        {"wavy spline",
         std::make_shared<spline>(wavy_patch(14)),
         {QOR::interval(0.02, 0.98), QOR::interval(0.02, 0.98)}},
    };
}

// Distance between two parameters when whole periods do not count; a period of zero means the
// direction is not periodic and gives the plain difference. With a = 0.01, b = 6.27 and period 2
// pi, d is -6.26, the quotient rounds to -1, and the gap is about 0.023 instead of 6.26.
double periodic_gap(double a, double b, double period) {
    const double d = a - b;
    return period > 0.0 ? std::abs(d - std::round(d / period) * period) : std::abs(d);
}

TEST(geometry_properties, param_of_eval_gives_back_the_parameters) {
    std::mt19937 rng(seed);
    for (const surface_row& row : surface_rows()) {
        std::uniform_real_distribution<double> du(row.sample_range.u_range().low(),
                                                  row.sample_range.u_range().high());
        std::uniform_real_distribution<double> dv(row.sample_range.v_range().low(),
                                                  row.sample_range.v_range().high());
        const surface& s = *row.value;
        for (int i = 0; i < 200; ++i) {
            const par_pos uv(du(rng), dv(rng));
            // No guess is passed, so the inversion has to find the parameters from the point
            // alone.
            const par_pos back = s.param(s.eval_position(uv));
            // Near a seam the inversion may answer on the other side of it, which is the same
            // point, so the difference is taken modulo the period.
            EXPECT_LE(periodic_gap(back.u(), uv.u(), s.param_period_u()), 1e-9)
                << row.name << " at (" << uv.u() << ", " << uv.v() << ")";
            EXPECT_LE(periodic_gap(back.v(), uv.v(), s.param_period_v()), 1e-9)
                << row.name << " at (" << uv.u() << ", " << uv.v() << ")";
        }
    }
    // Curves.
    std::vector<std::pair<const char*, std::shared_ptr<curve>>> curves = {
        {"straight",
         std::make_shared<straight>(position(1, 2, 3), QOR::unit_vector(1, -1, 2), 2.0)},
        {"circle", std::make_shared<ellipse>(position(0, 1, 0), QOR::unit_vector(1, 1, 0),
                                             QOR::vector(0, 0, 3))},
        {"ellipse",
         std::make_shared<ellipse>(position(0, 0, 0), QOR::z_axis, QOR::vector(3, 1, 0), 0.3)},
        {"intcurve", std::make_shared<intcurve>(cubic_curve())},
    };
    for (const auto& [name, c] : curves) {
        const QOR::interval r =
            c->param_range().bounded() ? c->param_range().widened(-0.02) : QOR::interval(-10, 10);
        std::uniform_real_distribution<double> dt(r.low(), r.high());
        for (int i = 0; i < 200; ++i) {
            const double t = dt(rng);
            EXPECT_LE(periodic_gap(c->param(c->eval_position(t)), t, c->param_period()), 1e-9)
                << name << " at " << t;
        }
    }
}

// The check is one-sided: a sample lies on the surface, so the true nearest point can beat it but
// never lose to it. A foot that is only a local minimum fails as soon as some sample is closer.
TEST(geometry_properties, a_foot_is_no_farther_than_any_sampled_point) {
    std::mt19937 rng(seed + 1);
    for (const surface_row& row : surface_rows()) {
        const surface& s = *row.value;
        // Points scattered around the sampled part of the surface.
        const QOR::box around = s.bound(&row.sample_range).widened(2.0);
        // Points are drawn from the box around the sampled part with a margin of 2, so they fall
        // on both sides of the surface and at varied distances.
        std::uniform_real_distribution<double> fx(around.x_range().low(), around.x_range().high());
        std::uniform_real_distribution<double> fy(around.y_range().low(), around.y_range().high());
        std::uniform_real_distribution<double> fz(around.z_range().low(), around.z_range().high());
        // The grid covers the whole surface when both directions are bounded. Otherwise it falls
        // back to the row's finite range, since an infinite range cannot be interpolated; the
        // comparison stays valid because the foot may then lie outside the grid and only be
        // nearer.
        const QOR::par_box grid_range =
            s.param_range().u_range().bounded() && s.param_range().v_range().bounded()
                ? s.param_range()
                : row.sample_range;
        std::vector<position> samples;
        // Both loops include their upper end, giving 121 x 121 = 14641 samples with the boundary
        // of the range among them. They are computed once per surface and reused for all 100
        // points.
        constexpr int n = 120;
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) {
                samples.push_back(
                    s.eval_position({grid_range.u_range().interpolate(double(i) / n),
                                     grid_range.v_range().interpolate(double(j) / n)}));
            }
        }
        for (int k = 0; k < 100; ++k) {
            const position p(fx(rng), fy(rng), fz(rng));
            const double foot_gap = QOR::distance(s.point_perp(p), p);
            double nearest = 1e300;
            for (const position& q : samples) {
                nearest = std::min(nearest, QOR::distance(q, p));
            }
            // The slack absorbs rounding when a sample happens to coincide with the foot.
            EXPECT_LE(foot_gap, nearest + 1e-10) << row.name << " from " << p.to_string();
        }
    }
}

// The same one-sided comparison as for surfaces, against 2001 samples that include both ends of
// the range. On the open curve the nearest point can be an end, where the foot need not be
// perpendicular.
TEST(geometry_properties, a_curve_foot_is_no_farther_than_any_sampled_point) {
    std::mt19937 rng(seed + 3);
    const intcurve c(cubic_curve());
    const ellipse oval({0, 0, 0}, QOR::unit_vector(0, 1, 1), {3, 0, 0}, 0.4);
    std::uniform_real_distribution<double> coord(-3.0, 7.0);
    // The casts give both list entries one type; without them the element type of the braced list
    // could not be deduced.
    for (const curve* k : {static_cast<const curve*>(&c), static_cast<const curve*>(&oval)}) {
        const QOR::interval r = k->param_range();
        std::vector<position> samples;
        for (int i = 0; i <= 2000; ++i) {
            samples.push_back(k->eval_position(r.interpolate(i / 2000.0)));
        }
        for (int i = 0; i < 100; ++i) {
            const position p(coord(rng), coord(rng), coord(rng));
            double nearest = 1e300;
            for (const position& q : samples) {
                nearest = std::min(nearest, QOR::distance(q, p));
            }
            EXPECT_LE(QOR::distance(k->point_perp(p), p), nearest + 1e-10)
                << k->type_name() << " from " << p.to_string();
        }
    }
}

// The engine's B-spline image of an analytic surface over a parameter box,
// turned into our bs3 surface through the array form.
bs3_surface image_of(const Handle(Geom_Surface) & s, const QOR::par_box& r) {
    // Cylinders and cones are infinite along v, and the conversion needs a bounded surface, so it
    // is trimmed to the box first.
    Handle(Geom_RectangularTrimmedSurface) trimmed = new Geom_RectangularTrimmedSurface(
        s, r.u_range().low(), r.u_range().high(), r.v_range().low(), r.v_range().high());
    Handle(Geom_BSplineSurface) b = GeomConvert::SurfaceToBSplineSurface(trimmed);
    // A periodic spline leaves out the poles and knots that repeat around the period. Dropping
    // periodicity writes them out, which is also what the non-periodic knot sequence lengths
    // requested below rely on: each then equals poles + degree + 1.
    if (b->IsUPeriodic()) {
        b->SetUNotPeriodic();
    }
    if (b->IsVPeriodic()) {
        b->SetVNotPeriodic();
    }
    bs3_surface_array a;
    a.degree_u = b->UDegree();
    a.degree_v = b->VDegree();
    a.rational_u = b->IsURational();
    a.rational_v = b->IsVRational();
    a.num_u = b->NbUPoles();
    a.num_v = b->NbVPoles();
    // Weights belong to poles, not to a direction, so being rational in either direction calls for
    // the full grid of them. Otherwise the weight array stays empty.
    const bool rational = a.rational_u || a.rational_v;
    // Engine indices start at 1. With v as the inner loop the poles come out u-major, and weights
    // are pushed in the same order so that entry k of both arrays describes the same pole.
    for (int i = 1; i <= a.num_u; ++i) {
        for (int j = 1; j <= a.num_v; ++j) {
            const gp_Pnt p = b->Pole(i, j);
            a.ctrlpts.push_back({p.X(), p.Y(), p.Z()});
            if (rational) {
                a.weights.push_back(b->Weight(i, j));
            }
        }
    }
    // The engine stores distinct knots with multiplicities, while the array form lists each knot
    // as often as it counts. The target arrays must have the expanded length before the sequences
    // are copied in.
    TColStd_Array1OfReal ku(1,
                            BSplCLib::KnotSequenceLength(b->UMultiplicities(), a.degree_u, false));
    TColStd_Array1OfReal kv(1,
                            BSplCLib::KnotSequenceLength(b->VMultiplicities(), a.degree_v, false));
    b->UKnotSequence(ku);
    b->VKnotSequence(kv);
    for (int i = ku.Lower(); i <= ku.Upper(); ++i) {
        a.knots_u.push_back(ku(i));
    }
    for (int i = kv.Lower(); i <= kv.Upper(); ++i) {
        a.knots_v.push_back(kv(i));
    }
    // The caller owns the returned surface and has to release it.
    return bs3_surface_from_ctrlpts(a);
}

// gp_Dir normalises its input, so only the directions matter, but the two must not be parallel or
// no frame exists.
gp_Ax3 frame(const position& origin, const QOR::vector& axis, const QOR::vector& x_dir) {
    return gp_Ax3(gp_Pnt(origin.x(), origin.y(), origin.z()), gp_Dir(axis.x(), axis.y(), axis.z()),
                  gp_Dir(x_dir.x(), x_dir.y(), x_dir.z()));
}

TEST(geometry_properties, analytic_surfaces_agree_with_their_bspline_images) {
    const QOR::unit_vector axis(1, 2, 3);
    const QOR::unit_vector x_dir = perpendicular_unit_vector(axis);
    struct row {
        const char* name;
        std::shared_ptr<surface> ours;
        Handle(Geom_Surface) engine;
        QOR::par_box range;
    };
    const double s = 0.4;
    const double c = std::sqrt(1 - s * s);
    // Both sides of a row must describe the same surface in the same frame. For the cone, ours
    // takes the sine and cosine while the engine takes the half-angle, asin(0.4), about 0.41
    // radians; the reference radius 2 is the length of our major axis.
    const std::vector<row> rows = {
        {"cylinder",
         std::make_shared<cone>(cone::cylinder({1, 0, -1}, axis, 1.5)),
         new Geom_CylindricalSurface(frame({1, 0, -1}, axis, x_dir), 1.5),
         {QOR::interval(0, 2 * pi), QOR::interval(-2, 3)}},
        {"cone",
         std::make_shared<cone>(position(0, 1, 0), axis, x_dir * 2.0, 1.0, s, c),
         new Geom_ConicalSurface(frame({0, 1, 0}, axis, x_dir), std::asin(s), 2.0),
         {QOR::interval(0, 2 * pi), QOR::interval(-2, 3)}},
        {"sphere",
         std::make_shared<sphere>(position(1, -1, 2), 2.5, x_dir, axis),
         new Geom_SphericalSurface(frame({1, -1, 2}, axis, x_dir), 2.5),
         {QOR::interval(0, 2 * pi), QOR::interval(-1.2, 1.2)}},
        {"torus",
         std::make_shared<torus>(position(0, 0, 1), axis, 4.0, 1.5, x_dir),
         new Geom_ToroidalSurface(frame({0, 0, 1}, axis, x_dir), 4.0, 1.5),
         {QOR::interval(0, 2 * pi), QOR::interval(0, 2 * pi)}},
    };
    std::mt19937 rng(seed + 2);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const row& r : rows) {
        bs3_surface_owner image(image_of(r.engine, r.range));
        // Same parametrisation as the engine's analytic kinds.
        for (int i = 0; i < 50; ++i) {
            const par_pos uv(r.range.u_range().interpolate(unit(rng)),
                             r.range.v_range().interpolate(unit(rng)));
            const gp_Pnt e = r.engine->Value(uv.u(), uv.v());
            // This compares the two analytic forms at equal parameters. The spline image is left
            // out, because a rational spline does not run around a circle at constant angular
            // speed; the checks below therefore compare feet.
            EXPECT_LE(QOR::distance(r.ours->eval_position(uv), {e.X(), e.Y(), e.Z()}), 1e-12)
                << r.name;
        }
        // The same point sets, both ways.
        for (int i = 0; i < 100; ++i) {
            // Fractions run from 0.02 to 0.98, keeping points off the edges of the trimmed image;
            // for v in [-2, 3] that is -1.9 to 2.9.
            const par_pos uv(r.range.u_range().interpolate(0.02 + 0.96 * unit(rng)),
                             r.range.v_range().interpolate(0.02 + 0.96 * unit(rng)));
            const position on_ours = r.ours->eval_position(uv);
            position foot;
            bs3_surface_perp(on_ours, image.get(), &foot);
            EXPECT_LE(QOR::distance(foot, on_ours), 1e-9) << r.name << " onto the image";
            // Parameters are drawn from the image's own ranges. This direction catches parts of
            // the image that stray from the analytic surface, which projecting onto the image
            // alone could miss.
            const par_pos image_uv(
                bs3_surface_range_u(image.get()).interpolate(0.02 + 0.96 * unit(rng)),
                bs3_surface_range_v(image.get()).interpolate(0.02 + 0.96 * unit(rng)));
            const position on_image = bs3_surface_position(image_uv, image.get());
            EXPECT_LE(QOR::distance(r.ours->point_perp(on_image), on_image), 1e-9)
                << r.name << " onto the analytic";
        }
    }
}

}  // namespace
