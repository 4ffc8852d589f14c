// Evaluation, projection, type codes and transforms of the value kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geom_fixtures.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/geom_errors.hpp"
#include "platform/geom/periods.hpp"

using namespace geom_test;
using QOR::par_pos;
using QOR::par_vec;
using QOR::position;
using QOR::unit_vector;
using QOR::vector;

namespace {

// Compares curve and surface values with answers worked out by hand: feet of projected points,
// type codes, negated and moved copies, singular lines, lengths, boxes and periodic parameters.
// The two table-driven projection tests and the cone scan read shared values that the fixture
// builds once on the heap, so they must leave them unchanged. The tests that negate, limit or
// transform build values of their own. Most tables run through one loop that passes the row's name
// or type to the assertion, so a failure tells which row broke. Positions are compared by
// distance, not coordinate by coordinate.
void expect_near(const position& a, const position& b, double tol, const std::string& what) {
    EXPECT_LE(QOR::distance(a, b), tol) << what << ": " << a.to_string() << " vs " << b.to_string();
}

// One value of each kind, built once.
class value_kinds : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, not before each test, so a change made to one
    // of these values would leak into the tests after it. The raw pointers own their values until
    // TearDownTestSuite deletes them.
    static void SetUpTestSuite() {
        line = new straight({1, 0, 0}, unit_vector(1, 1, 0));
        // The length of the major axis vector is the radius, 2 here, and the circle lies in the
        // plane z = 1.
        circle = new ellipse({0, 0, 1}, QOR::z_axis, {2, 0, 0});
        // The ratio 0.5 scales the major radius 3 to a minor radius of 1.5, which the vertex rows
        // below rely on.
        oval = new ellipse({0, 0, 0}, QOR::z_axis, {3, 0, 0}, 0.5);
        flat = new plane({0, 0, 1}, QOR::z_axis);
        tube = new cone(cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0));
        // A half angle of 30 degrees: at parameter v the radius is 1 + v / 2 and the height v cos
        // 30. So v = 1 gives (1.5, 0, 0.866) at u = 0, and the radius vanishes at v = -2.
        funnel =
            new cone({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 1.0, std::sin(pi / 6), std::cos(pi / 6));
        ball = new sphere({1, 1, 1}, 2.0);
        ring = new torus({0, 0, 0}, QOR::z_axis, 3.0, 1.0);
        patch = new spline(bicubic_patch());
        space_curve = new intcurve(cubic_curve());
    }
    static void TearDownTestSuite() {
        delete line;
        delete circle;
        delete oval;
        delete flat;
        delete tube;
        delete funnel;
        delete ball;
        delete ring;
        delete patch;
        delete space_curve;
    }

    static straight* line;
    static ellipse* circle;
    static ellipse* oval;
    static plane* flat;
    static cone* tube;
    static cone* funnel;
    static sphere* ball;
    static torus* ring;
    static spline* patch;
    static intcurve* space_curve;
};

// Static members need a definition outside the class. They are null until SetUpTestSuite fills
// them.
straight* value_kinds::line;
ellipse* value_kinds::circle;
ellipse* value_kinds::oval;
plane* value_kinds::flat;
cone* value_kinds::tube;
cone* value_kinds::funnel;
sphere* value_kinds::ball;
torus* value_kinds::ring;
spline* value_kinds::patch;
intcurve* value_kinds::space_curve;

struct curve_case {
    const char* name;
    // A callable rather than a pointer, so that values of different classes all come back as a
    // const curve pointer.
    std::function<const curve*()> value;
    position point;
    // Tells a row without a guess from one whose guess happens to be 0; without it the guess field
    // is ignored.
    bool has_guess;
    double guess;
    position foot;
    double param;  // NAN: not checked
};

// Each row gives a point, the foot expected on the curve and the parameter of that foot. The loop
// also checks that the three outputs of one projection agree with each other.
TEST_F(value_kinds, curve_feet_follow_the_parametrisations) {
    // The straight's parameter is a length: the offset (2, 0, 5) from the root point dotted with
    // (1, 1, 0) / sqrt(2) is sqrt(2), which lands on (2, 1, 0). The two branch rows use 1e-3 / 5 =
    // 2e-4 as the angle; the true arc tangent differs by about 3e-12, far inside the tolerance.
    // For the oval, a = 3 and b = 1.5 give cos t = 3 / 6.75 = 4/9 at x = 1.
    const std::vector<curve_case> cases = {
        {"straight", [] { return line; }, {3, 0, 5}, false, 0, {2, 1, 0}, std::sqrt(2.0)},
        {"circle", [] { return circle; }, {0, 5, 1}, false, 0, {0, 2, 1}, pi / 2},
        {"circle below its plane", [] { return circle; }, {-3, 0, -4}, false, 0, {-2, 0, 1}, pi},
        // The second branch of a periodic curve: a guess near 2 pi.
        {"circle, branch from guess",
         [] { return circle; },
         {5, -1e-3, 1},
         true,
         2 * pi,
         {2 * std::cos(-2e-4), 2 * std::sin(-2e-4), 1},
         2 * pi - 2e-4},
        {"circle, branch without guess",
         [] { return circle; },
         {5, 1e-3, 1},
         false,
         0,
         {2 * std::cos(2e-4), 2 * std::sin(2e-4), 1},
         2e-4},
        // The tie of a point on the axis: the guess, else parameter 0.
        {"circle axis tie", [] { return circle; }, {0, 0, 7}, false, 0, {2, 0, 1}, 0.0},
        {"circle axis tie with guess",
         [] { return circle; },
         {0, 0, 7},
         true,
         pi / 2,
         {0, 2, 1},
         pi / 2},
        {"ellipse vertex", [] { return oval; }, {5, 0, 0}, false, 0, {3, 0, 0}, 0.0},
        {"ellipse minor vertex", [] { return oval; }, {0, -4, 2}, false, 0, {0, -1.5, 0}, 1.5 * pi},
        // On the major axis inside the evolute the feet are the symmetric
        // pair at cos t = a x / (a^2 - b^2); the guess picks the upper one.
        {"ellipse inside the evolute",
         [] { return oval; },
         {1, 0, 0},
         true,
         0.5,
         {4.0 / 3, 1.5 * std::sqrt(1.0 - 16.0 / 81), 0},
         std::acos(4.0 / 9)},
        {"intcurve at a control point end",
         [] { return space_curve; },
         {-1, -1, 0},
         false,
         0,
         {0, 0, 0},
         0.0},
    };
    for (const curve_case& c : cases) {
        position foot;
        unit_vector tangent;
        double t = 0.0;
        // Rows without a guess pass null, so the default choice of branch and of tie is tested as
        // well as the guided one.
        c.value()->point_perp(c.point, &foot, &tangent, nullptr, c.has_guess ? &c.guess : nullptr,
                              &t);
        expect_near(foot, c.foot, 1e-9, c.name);
        if (!std::isnan(c.param)) {
            EXPECT_NEAR(t, c.param, 1e-9) << c.name;
        }
        // Evaluating at the returned parameter must give the returned foot. This catches a foot
        // and a parameter taken from different branches of a tie, and it can be tighter than the
        // check above because no rounded expected value enters.
        expect_near(c.value()->eval_position(t), foot, 1e-12, c.name);
        // The foot is perpendicular (or at an end of a bounded range).
        const bool at_end = c.value()->param_range().bounded() &&
                            (std::abs(t - c.value()->param_range().low()) < 1e-12 ||
                             std::abs(t - c.value()->param_range().high()) < 1e-12) &&
                            !c.value()->periodic();
        // At the end of an open curve the closest point need not be perpendicular: the intcurve
        // row stops at t = 0 for that reason. Periodic curves are not excused, since their range
        // limits are not real ends. A point lying on the curve leaves no offset to normalise.
        if (!at_end && QOR::distance(foot, c.point) > 1e-9) {
            // Both vectors have unit length, so the dot product is the cosine of the angle between
            // them and the tolerance does not depend on how far away the point is.
            EXPECT_NEAR(QOR::dot(tangent, QOR::normalise(c.point - foot)), 0.0, 1e-9) << c.name;
        }
    }
}

struct surface_case {
    const char* name;
    std::function<const surface*()> value;
    position point;
    bool has_guess;
    par_pos guess;
    position foot;
    par_pos uv;
    // False where the row has no uv to compare. At the sphere's pole, for instance, each u gives
    // the same point, so only the foot is checked.
    bool check_uv;
};

// The surface counterpart of the curve test: foot, parameters and normal come from one call and
// are checked against the row and against each other.
TEST_F(value_kinds, surface_feet_follow_the_parametrisations) {
    // At u = 0 the cone's generator runs along (s30, 0, c30) and its normal along (c30, 0, -s30).
    // The cone row steps 0.5 along that normal from the point at v = 1, so the projection has to
    // come back to it.
    const double c30 = std::cos(pi / 6);
    const double s30 = std::sin(pi / 6);
    // In the cylinder tie with a guess, only u is taken from the guess: v stays 2, the height of
    // the point, though the guess says 0. The torus rows measure from the tube's centre circle of
    // radius 3: from (0, 1, 0) the nearest tube point is at radius 3 - 1 = 2, so v is pi.
    const std::vector<surface_case> cases = {
        {"plane", [] { return flat; }, {2, 3, 5}, false, {}, {2, 3, 1}, {}, false},
        {"cylinder", [] { return tube; }, {0, 3, 4}, false, {}, {0, 1, 4}, {pi / 2, 4}, true},
        {"cylinder axis tie", [] { return tube; }, {0, 0, 2}, false, {}, {1, 0, 2}, {0, 2}, true},
        {"cylinder axis tie with guess",
         [] { return tube; },
         {0, 0, 2},
         true,
         {pi, 0},
         {-1, 0, 2},
         {pi, 2},
         true},
        // A cone point on the generator line of u = 0 at distance 1.
        {"cone",
         [] { return funnel; },
         position(1 + s30, 0, c30) + vector(c30, 0, -s30) * 0.5,
         false,
         {},
         {1 + s30, 0, c30},
         {0, 1},
         true},
        // Near the axis below the apex the far generator is nearer.
        {"cone beyond the apex", [] { return funnel; }, {0.01, 0, -3}, false, {}, {}, {}, false},
        {"sphere", [] { return ball; }, {1, 1, 7}, false, {}, {1, 1, 3}, {0, pi / 2}, false},
        {"sphere equator", [] { return ball; }, {-4, 1, 1}, false, {}, {-1, 1, 1}, {pi, 0}, true},
        {"sphere centre tie", [] { return ball; }, {1, 1, 1}, false, {}, {3, 1, 1}, {0, 0}, true},
        {"torus outside", [] { return ring; }, {6, 0, 0}, false, {}, {4, 0, 0}, {0, 0}, true},
        {"torus inside", [] { return ring; }, {0, 1, 0}, false, {}, {0, 2, 0}, {pi / 2, pi}, true},
        {"torus above the tube",
         [] { return ring; },
         {0, -3, 5},
         false,
         {},
         {0, -3, 1},
         {1.5 * pi, pi / 2},
         true},
        {"torus spine tie with guess",
         [] { return ring; },
         {3, 0, 0},
         true,
         {0, pi / 2},
         {3, 0, 1},
         {0, pi / 2},
         true},
        {"spline corner", [] { return patch; }, {-1, -1, -1}, false, {}, {0, 0, 0}, {0, 0}, true},
    };
    for (const surface_case& c : cases) {
        position foot;
        unit_vector normal;
        par_pos uv;
        c.value()->point_perp(c.point, &foot, &normal, c.has_guess ? &c.guess : nullptr, &uv);
        // This row carries no expected foot; the scan in the next test judges its distance. The
        // agreement of uv, foot and normal is still checked here.
        if (std::string(c.name) != "cone beyond the apex") {
            expect_near(foot, c.foot, 1e-9, c.name);
        }
        if (c.check_uv) {
            EXPECT_NEAR(uv.u(), c.uv.u(), 1e-9) << c.name;
            EXPECT_NEAR(uv.v(), c.uv.v(), 1e-9) << c.name;
        }
        expect_near(c.value()->eval_position(uv), foot, 1e-12, c.name);
        const double gap = QOR::distance(foot, c.point);
        // At a corner of a patch the closest point need not lie along the normal, so that row is
        // left out. The absolute value is needed because the point may be on either side: from the
        // sphere's centre the offset runs against the outward normal.
        if (gap > 1e-9 && std::string(c.name) != "spline corner") {
            // The normal at the foot runs along the offset.
            EXPECT_NEAR(std::abs(QOR::dot(normal, QOR::normalise(c.point - foot))), 1.0, 1e-9)
                << c.name;
        }
    }
}

// Checks the projection against a brute-force scan of the parametrisation instead of a formula, so
// the test does not repeat the case analysis it is testing.
TEST_F(value_kinds, cone_beyond_apex_finds_the_nearer_generator) {
    // Apex at v = -2 (base radius 1, sine 1/2), at height -sqrt(3). A point
    // just off the axis far below the apex is closest to the lower nappe's
    // generator on the far side, which the near-side formula alone misses.
    const position p(0.01, 0, -3);
    const position foot = funnel->point_perp(p);
    double best = 1e9;
    for (int i = 0; i <= 360; ++i) {
        for (int j = 0; j <= 800; ++j) {
            // Steps u by one degree and v by 0.01 from -6 to 2, so the grid covers both sides of
            // the apex at v = -2.
            const par_pos uv(2 * pi * i / 360, -6 + 8.0 * j / 800);
            best = std::min(best, QOR::distance(funnel->eval_position(uv), p));
        }
    }
    // A grid sample can be no closer than the true nearest point, so a correct foot is at least as
    // near as the best sample. The slack only absorbs rounding.
    EXPECT_LE(QOR::distance(foot, p), best + 1e-12);
}

// Default-built splines and intcurves have no data to project on. The same call is made twice for
// the surface: inside a trap, where the answer is compared, and bare, where the exception must
// come out.
TEST(value_projection, a_failed_projection_raises_and_a_trap_answers_zero) {
    const spline empty;
    const intcurve no_data;
    position foot;
    const int surface_answer = trapped_call([&] { foot = empty.point_perp({1, 2, 3}); });
    const int curve_answer = trapped_call([&] { foot = no_data.point_perp({1, 2, 3}); });
    EXPECT_EQ(surface_answer, 0);
    EXPECT_EQ(curve_answer, 0);
    try {
        empty.point_perp({1, 2, 3});
        // Reached only if the projection returned normally. FAIL leaves the test function, so the
        // handler below is not involved.
        FAIL() << "no error raised";
    } catch (const obri_exception& e) {
        EXPECT_EQ(e.error_number(), geom_error_code(geom_error::NO_SPLINE_DATA));
    }
}

struct type_row {
    const char* name;
    // Returns a new value owned by the caller, so the loop can hold it in a unique_ptr and a row
    // cannot affect another.
    std::function<surface*()> make;
    int type;
    bool is_plane, is_cone, is_cylinder, is_sphere, is_torus, is_spline, is_exact_spline;
};

// The type code alone does not separate a cylinder from a cone, as both answer 2; the kind tests
// do. A cylinder must pass the cone test too, while a slanted cone must fail the cylinder test.
TEST(value_types, surface_codes_and_kind_tests) {
    const std::vector<type_row> rows = {
        {"plane", [] { return new plane(); }, 1, true, false, false, false, false, false, false},
        {"cylinder", [] { return new cone(); }, 2, false, true, true, false, false, false, false},
        {"cone",
         [] {
             return new cone({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 1, 0.5, std::sqrt(0.75));
         },
         2, false, true, false, false, false, false, false},
        {"sphere", [] { return new sphere(); }, 3, false, false, false, true, false, false, false},
        {"torus", [] { return new torus(); }, 4, false, false, false, false, true, false, false},
        {"exact spline", [] { return new spline(bicubic_patch()); }, 5, false, false, false, false,
         false, true, true},
        {"approximating spline",
         [] { return new spline(new approx_spl_sur(bicubic_patch(), 1e-3)); }, 5, false, false,
         false, false, false, true, false},
    };
    for (const type_row& r : rows) {
        std::unique_ptr<surface> s(r.make());
        EXPECT_EQ(s->type(), r.type) << r.name;
        EXPECT_EQ(SUR_is_plane(s.get()), r.is_plane) << r.name;
        EXPECT_EQ(SUR_is_cone(s.get()), r.is_cone) << r.name;
        EXPECT_EQ(SUR_is_cylinder(s.get()), r.is_cylinder) << r.name;
        EXPECT_EQ(SUR_is_sphere(s.get()), r.is_sphere) << r.name;
        EXPECT_EQ(SUR_is_torus(s.get()), r.is_torus) << r.name;
        EXPECT_EQ(SUR_is_spline(s.get()), r.is_spline) << r.name;
        EXPECT_EQ(SUR_is_exact_spline(s.get()), r.is_exact_spline) << r.name;
        std::unique_ptr<surface> copy(s->make_copy());
        EXPECT_TRUE(*copy == *s) << r.name;
        // The copy has to be independent: if it shared its state with the source, negating it
        // would turn both and they would still compare equal.
        copy->negate();
        EXPECT_FALSE(*copy == *s) << r.name;
    }
    // Both splines answer type 5, so the subtype is what separates the exact one from the
    // approximating one.
    EXPECT_EQ(spline(bicubic_patch()).subtype(), 25);
    EXPECT_EQ(spline(new approx_spl_sur(bicubic_patch(), 1e-3)).subtype(), 64);
}

TEST(value_types, curve_codes_and_kind_tests) {
    const straight line;
    const ellipse circle;
    const ellipse oval({0, 0, 0}, QOR::z_axis, {2, 0, 0}, 0.5);
    const intcurve exact(cubic_curve());
    const plane support1;
    const sphere support2;
    const intcurve crossing(cubic_curve(), 1e-4, &support1, &support2);
    const spline patch(bicubic_patch());
    // The caller owns the returned curve. It has to live until the end of the test, because the
    // table below borrows the pointer and the last check evaluates it.
    std::unique_ptr<intcurve> iso(patch.u_param_line(0.5));
    struct row {
        const curve* c;
        int type;
        int subtype;
        bool straight_kind, ellipse_kind, circle_kind, intcurve_kind, par_kind, int_kind;
    };
    const row rows[] = {
        {&line, 1, 0, true, false, false, false, false, false},
        {&circle, 2, 0, false, true, true, false, false, false},
        {&oval, 2, 0, false, true, false, false, false, false},
        {&exact, 3, 21, false, false, false, true, false, false},
        {&crossing, 3, 23, false, false, false, true, false, true},
        {iso.get(), 3, 22, false, false, false, true, true, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.c->type(), r.type) << r.c->type_name();
        EXPECT_NE(r.c->type(), curve_type::reserved_point);
        // The cast is valid only for an intcurve, so the subtype is read only in rows of type 3.
        // The 0 in the other rows is not compared.
        if (r.type == 3) {
            EXPECT_EQ(static_cast<const intcurve*>(r.c)->subtype(), r.subtype);
        }
        EXPECT_EQ(CUR_is_straight(r.c), r.straight_kind);
        EXPECT_EQ(CUR_is_ellipse(r.c), r.ellipse_kind);
        EXPECT_EQ(CUR_is_circle(r.c), r.circle_kind);
        EXPECT_EQ(CUR_is_intcurve(r.c), r.intcurve_kind);
        EXPECT_EQ(CUR_is_par_intcurve(r.c), r.par_kind);
        EXPECT_EQ(CUR_is_int_intcurve(r.c), r.int_kind);
    }
    // The parameter line lies on the spline at v = 0.5.
    expect_near(iso->eval_position(0.3), patch.eval_position({0.3, 0.5}), 1e-12, "u line");
}

// A negated surface keeps its parametrisation and turns only the normal, so the same uv is used on
// both sides. A negated curve runs backwards, so its parameter changes sign.
TEST(value_negation, negated_values_keep_their_points_and_turn_their_normals) {
    std::vector<std::unique_ptr<surface>> values;
    values.emplace_back(new plane({0, 0, 1}, unit_vector(0, 1, 1)));
    values.emplace_back(new cone({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 1, 0.5, std::sqrt(0.75)));
    values.emplace_back(new sphere({1, 0, 0}, 2));
    values.emplace_back(new torus({0, 0, 0}, QOR::x_axis, 3, 1));
    values.emplace_back(new spline(bicubic_patch()));
    for (const auto& s : values) {
        std::unique_ptr<surface> n(s->make_copy());
        n->negate();
        // Both pairs lie inside the patch's unit square and away from the sphere's poles and the
        // cone's apex, where a normal would be in doubt.
        for (const par_pos uv : {par_pos(0.2, 0.3), par_pos(0.7, 0.1)}) {
            expect_near(n->eval_position(uv), s->eval_position(uv), 1e-14, s->type_name());
            EXPECT_NEAR(QOR::dot(n->eval_normal(uv), s->eval_normal(uv)), -1.0, 1e-12)
                << s->type_name();
        }
    }
    ellipse circle({0, 0, 0}, QOR::z_axis, {1, 0, 0});
    // Limiting to [0, 1] makes the reversal visible in the range: the negated ellipse must cover
    // [-1, 0], and -0.25 on it is the point at 0.25 on the original.
    circle.limit({0.0, 1.0});
    const ellipse back = -circle;
    EXPECT_EQ(back.param_range(), QOR::interval(-1.0, 0.0));
    expect_near(back.eval_position(-0.25), circle.eval_position(0.25), 1e-15, "ellipse");
    const intcurve ic(cubic_curve());
    const intcurve ric = -ic;
    EXPECT_TRUE(ric.reversed());
    expect_near(ric.eval_position(-0.4), ic.eval_position(0.4), 1e-15, "intcurve");
    EXPECT_NEAR(QOR::dot(ric.eval_direction(-0.4), ic.eval_direction(0.4)), -1.0, 1e-12);
}

// Points are computed on the original, moved, and then looked up on the moved surface by
// projection. Comparing equal uv would be wrong, because scaling can change parameters that
// measure length.
TEST(value_transforms, moved_values_evaluate_to_moved_points) {
    const QOR::transf t = QOR::rotate_transf(0.7, {1, 2, 3}) * QOR::scale_transf(2.0) *
                          QOR::translate_transf({1, -2, 5});
    std::vector<std::unique_ptr<surface>> values;
    values.emplace_back(new plane({0, 0, 1}, unit_vector(0, 1, 1)));
    values.emplace_back(new cone({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 1, 0.5, std::sqrt(0.75)));
    values.emplace_back(new sphere({1, 0, 0}, 2));
    values.emplace_back(new torus({0, 0, 0}, QOR::x_axis, 3, -1));
    values.emplace_back(new spline(bicubic_patch()));
    for (const auto& s : values) {
        std::unique_ptr<surface> moved(s->make_copy());
        *moved *= t;
        for (const par_pos uv : {par_pos(0.2, 0.3), par_pos(0.7, 0.1)}) {
            // A point of the moved surface must project onto itself, so the image serves both as
            // the query and as the expected foot.
            const position image = s->eval_position(uv) * t;
            // The moved surface passes through the image (the parametrisation
            // of lengths may scale).
            expect_near(moved->point_perp(image), image, 1e-9, s->type_name());
            // The expected 1.0 also requires that the scale of 2 in the transform leaves the moved
            // normal at unit length.
            EXPECT_NEAR(QOR::dot(moved->point_normal(image), s->eval_normal(uv) * t), 1.0, 1e-9)
                << s->type_name();
        }
    }
    const torus ring({0, 0, 0}, QOR::z_axis, 3, 1);
    torus scaled(ring);
    scaled *= QOR::scale_transf(2.0);
    EXPECT_DOUBLE_EQ(scaled.major_radius(), 6.0);
    EXPECT_DOUBLE_EQ(scaled.minor_radius(), 2.0);
    const cone c({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 1, 0.5, std::sqrt(0.75));
    cone moved_cone(c);
    moved_cone *= t;
    // Exact equality is intended: a rotation, a uniform scale and a translation keep angles, so
    // the sine and cosine must come through without any rounding.
    EXPECT_EQ(moved_cone.sine_angle(), c.sine_angle());
    EXPECT_EQ(moved_cone.cosine_angle(), c.cosine_angle());
}

// Singular lines are where a whole range of u collapses to one point. Each kind is asked by
// parameter, and the sphere and cone also by position.
TEST(value_singularities, singular_lines_are_reported_where_the_header_says) {
    const sphere ball;
    EXPECT_TRUE(ball.singular_v(pi / 2));
    EXPECT_TRUE(ball.singular_v(-pi / 2));
    EXPECT_FALSE(ball.singular_v(0.3));
    EXPECT_TRUE(ball.point_singular({0, 0, 1}, 1e-6));
    const cone funnel({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 1, 0.5, std::sqrt(0.75));
    // The radius 1 + v / 2 is zero at v = -2, which puts the apex at height -2 sqrt(0.75) =
    // -sqrt(3).
    EXPECT_TRUE(funnel.singular_v(-2.0));
    expect_near(funnel.get_apex(), {0, 0, -std::sqrt(3.0)}, 1e-12, "apex");
    EXPECT_TRUE(funnel.point_singular(funnel.get_apex(), 1e-9));
    // With a major radius of -0.5 the distance from the axis is cos v - 0.5, which is zero at v =
    // acos(0.5). The height there is sin v = sqrt(0.75), and the u of 1.0 used below is arbitrary
    // because each u meets the axis at that point.
    const torus lemon({0, 0, 0}, QOR::z_axis, -0.5, 1.0);
    EXPECT_TRUE(lemon.vortex());
    EXPECT_TRUE(lemon.singular_v(std::acos(0.5)));
    expect_near(lemon.eval_position({1.0, std::acos(0.5)}), {0, 0, std::sqrt(0.75)}, 1e-12,
                "lemon pole");
    EXPECT_FALSE(torus().vortex());
    // Sine and cosine both zero give the cone no generator direction, and a torus with a zero
    // minor radius has no tube. Both constructors must raise rather than build such a value.
    EXPECT_THROW(cone({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 1, 0.0, 0.0), obri_exception);
    EXPECT_THROW(torus({0, 0, 0}, QOR::z_axis, 1.0, 0.0), obri_exception);
}

TEST(value_limits, unlimit_then_limit_and_boxes) {
    straight line({0, 0, 0}, QOR::x_axis);
    EXPECT_FALSE(line.param_range().bounded());
    line.limit({-1.0, 2.0});
    EXPECT_TRUE(line.subsetted());
    EXPECT_EQ(line.param_range(), QOR::interval(-1.0, 2.0));
    // The direction has unit length, so the parameter measures distance and the length is just 2 -
    // (-1) = 3.
    EXPECT_DOUBLE_EQ(line.length(-1.0, 2.0), 3.0);
    line.unlimit();
    EXPECT_FALSE(line.param_range().bounded());
    const ellipse circle({0, 0, 0}, QOR::z_axis, {2, 0, 0});
    EXPECT_TRUE(circle.closed());
    EXPECT_NEAR(circle.length(0, 2 * pi), 4 * pi, 1e-12);
    const ellipse oval({0, 0, 0}, QOR::z_axis, {2, 0, 0}, 0.5);
    // Ramanujan's second approximation is exact to ~1e-10 at this ratio.
    const double a = 2, b = 1, h = (a - b) * (a - b) / ((a + b) * (a + b));
    EXPECT_NEAR(oval.length(0, 2 * pi), pi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h))),
                1e-6);
    // A round trip: the parameter reached after walking a length of 1 from 0 must measure a length
    // of 1 again.
    const double t = oval.length_param(0.0, 1.0);
    EXPECT_NEAR(oval.length(0.0, t), 1.0, 1e-9);
    // The torus reaches 3 + 1 = 4 from its centre across the axis and 1 along it, so x starts at 1
    // - 4 = -3 and z ends at 3 + 1 = 4.
    const torus ring({1, 2, 3}, QOR::z_axis, 3, 1);
    const QOR::box b_ring = ring.bound();
    EXPECT_DOUBLE_EQ(b_ring.x_range().low(), -3.0);
    EXPECT_DOUBLE_EQ(b_ring.z_range().high(), 4.0);
    const spline patch(bicubic_patch());
    const QOR::box pb = patch.bound();
    // Samples the patch along the diagonal from (0, 1) to (1, 0); the box must hold each of these
    // points.
    for (int i = 0; i <= 10; ++i) {
        EXPECT_TRUE(pb.contains(patch.eval_position({i / 10.0, 1 - i / 10.0})));
    }
}

}  // namespace

TEST(value_periods, whole_periods_move_a_parameter_and_nothing_else) {
    const double two_pi = 2.0 * std::acos(-1.0);
    struct row {
        // One number plays two parts: the value to come near for the nearest branch, and the lower
        // bound for the first branch.
        double t, near_or_low, period, nearest, first;
    };
    // For 0.1 against 7.0 the candidates are 6.383 and 12.666: the first is nearer, but only the
    // second is not below 7. In the row with period 1, -3.5 and -2.5 are equally near to -3, and
    // the lower one is expected.
    const row rows[] = {
        {0.1, 7.0, two_pi, 0.1 + two_pi, 0.1 + 2.0 * two_pi},
        {-0.1, 0.0, two_pi, -0.1, two_pi - 0.1},
        {13.0, 0.5, two_pi, 13.0 - 2.0 * two_pi, 13.0 - two_pi},
        {2.5, -3.0, 1.0, -3.5, -2.5},
        // Not periodic: nothing moves.
        {13.0, 0.5, 0.0, 13.0, 13.0},
        {13.0, 0.5, -1.0, 13.0, 13.0},
    };
    for (const row& r : rows) {
        EXPECT_NEAR(nearest_branch(r.t, r.near_or_low, r.period), r.nearest, 1e-12) << r.t;
        EXPECT_NEAR(first_branch_from(r.t, r.near_or_low, r.period), r.first, 1e-12) << r.t;
    }
    // A uv moves in the periodic direction of a cylinder only.
    const std::unique_ptr<surface> cylinder(new cone(cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0)));
    // The u of 0.1 moves to about 6.383 to be near 6.0. The v is a height with no period, so it
    // must stay exactly 5 however far off the reference is.
    const par_pos moved = nearest_branch_uv(*cylinder, par_pos(0.1, 5.0), par_pos(6.0, -20.0));
    EXPECT_NEAR(moved.u(), 0.1 + two_pi, 1e-12);
    EXPECT_EQ(moved.v(), 5.0);
}

// A ring of straight pieces round a quarter of a u-period square, with
// pieces a period off: the chain brings each back next to its predecessor,
// starting after the first seam or else after the first break, and leaves
// seams, poles and the piece after a pole or a collapsed corner where they
// are.
TEST(value_periods, a_ring_chained_by_periods_starts_each_piece_where_the_last_ended) {
    const double p = 2.0 * std::acos(-1.0);
    // Corners of the quarter square: (0,0) (1,0) (1,1) (0,1).
    const par_pos corner[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct row {
        const char* what;
        // Piece i runs from corner i to the next one, so neighbours join up when their offsets are
        // equal.
        double offset_u[4];  // whole periods each piece starts off
        int seam;            // -1 for none
        int pole;            // -1 for none
        int collapsed;       // the corner where the surface collapses, -1 for none
        double expected_u[4];
    };
    // In the pole row piece 1 keeps its 1 and the walk starts at piece 2, whose offset 2 passes on
    // to pieces 3 and 0. In the last row the seam, piece 0, hands its 0 to piece 1; piece 2 starts
    // at the collapsed corner and keeps its 2, which piece 3 takes over.
    const row rows[] = {
        {"one piece a period over", {0, 1, 0, 0}, -1, -1, -1, {0, 0, 0, 0}},
        {"the rest follow the first", {2, 0, -1, 3}, -1, -1, -1, {2, 2, 2, 2}},
        {"a seam leads and stays", {0, 0, 1, 0}, 2, -1, -1, {1, 1, 1, 1}},
        {"a pole stays, the walk starts after it", {0, 1, 2, 0}, -1, 1, -1, {2, 1, 2, 2}},
        {"the walk starts after a collapsed corner", {0, 1, 2, 0}, -1, -1, 2, {2, 2, 2, 2}},
        {"a seam leads before a collapsed corner", {0, 1, 2, 3}, 0, -1, 2, {0, 0, 2, 2}},
    };
    for (const row& r : rows) {
        // A working copy, since the row is const. The callbacks below read and change it, so the
        // chain sees the pieces where earlier moves have put them.
        std::vector<double> shift_u(r.offset_u, r.offset_u + 4);
        for (double& u : shift_u) {
            u *= p;
        }
        // Builds a test for a single index. Pieces count from 0, so the -1 of a row without a seam
        // or pole matches none of them.
        const auto is = [](int which) {
            return [which](std::size_t i) { return int(i) == which; };
        };
        const auto seam = is(r.seam);
        const auto pole = is(r.pole);
        // A v period of 0 stands for a direction that is not periodic, so only u may move.
        chain_by_periods({
            .size = 4,
            .period_u = p,
            .period_v = 0.0,
            .seam = seam,
            .pole = pole,
            .point =
                [&](std::size_t i, bool at_start) {
                    // The end of a piece is the start corner of the next, and the modulo closes
                    // the ring from corner 3 back to corner 0.
                    return corner[at_start ? i : (i + 1) % 4] + par_vec(shift_u[i], 0.0);
                },
            .collapses =
                [&](const par_pos& uv) {
                    // The sign test comes first because -1 must not index the corners. The
                    // remainder compares u up to whole periods: a piece two periods off reports
                    // corner 2 at u = 1 + 2p, and it still has to be recognised.
                    return r.collapsed >= 0 && std::abs(uv.v() - corner[r.collapsed].v()) < 1e-12 &&
                           std::abs(std::remainder(uv.u() - corner[r.collapsed].u(), p)) < 1e-12;
                },
            .move =
                [&](std::size_t i, const par_vec& d) {
                    EXPECT_EQ(d.dv(), 0.0) << r.what;
                    // Moves add to the present offset, so the final value is the starting offset
                    // plus the shifts the chain asked for.
                    shift_u[i] += d.du();
                },
        });
        for (std::size_t i = 0; i < 4; ++i) {
            // Expected offsets are written in whole periods and scaled here to parameter units.
            EXPECT_NEAR(shift_u[i], r.expected_u[i] * p, 1e-12) << r.what << " piece " << i;
        }
    }
}
