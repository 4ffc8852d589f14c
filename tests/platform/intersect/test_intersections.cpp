/*
 * Exercises the surface-surface and curve-curve intersectors on shapes whose meeting curves and
 * points can be worked out by hand. Two tables of named cases, one for surfaces and one for
 * curves, feed loops that check the count, the type or relation and the position of the results;
 * separate tests cover argument order, cutting to the box, options, limited ranges and errors. The
 * intersectors hand back raw linked lists, so most tests put the head into a small owner at once,
 * which frees the list when the scope ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/intersect/intersect_errors.hpp"
#include "platform/intersect/intersections.hpp"
#include "platform/kernel/api_frame.hpp"
#include "tests/platform/intersect/intersect_fixtures.hpp"

using namespace intersect_test;

namespace {

// Owns one result list and sweeps it on scope exit. This matters because a failing ASSERT returns
// from the test at once, past any cleanup written at its end. The destructor also runs with a null
// head when there was no result. Don't copy an owner: both copies would sweep the same nodes.
struct ss_list {
    surf_surf_int* head = nullptr;
    ~ss_list() { sweep_surf_surf_ints(head); }
};

struct cc_list {
    curve_curve_int* head = nullptr;
    ~cc_list() { sweep_curve_curve_ints(head); }
};

// Projects p onto the curve and measures the gap, so a point on the curve gives about zero
// whatever its parameter is.
double distance_to_curve(const curve& c, const QOR::position& p) {
    return QOR::distance(p, c.point_perp(p));
}

// The result curve nearest p and its distance.
double nearest_result(const surf_surf_int* list, const QOR::position& p) {
    // Stays at this huge value when the list is empty or no foot is accepted, so a caller's
    // EXPECT_LT against a tolerance then fails instead of passing by accident.
    double best = 1e300;
    for (; list != nullptr; list = list->next) {
        QOR::position foot;
        double t = 0.0;
        list->cur->point_perp(p, &foot, nullptr, nullptr, nullptr, &t);
        // A foot outside the curve's own range is ignored: a result that was cut too short must
        // not count as reaching p.
        if (list->cur->param_range().contains(t, 1e-9)) {
            best = std::min(best, QOR::distance(p, foot));
        }
    }
    return best;
}

// Samples of every result lie on both surfaces and inside the widened box.
void expect_on_both(const surf_surf_int* list, const surface& s1, const surface& s2,
                    const QOR::box& region, double tol) {
    for (; list != nullptr; list = list->next) {
        const curve& c = *list->cur;
        const QOR::interval r = c.param_range();
        // The sampling below interpolates between the two ends, so both must be finite. A failure
        // here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(r.bounded());
        // Nine samples at fractions 0, 1/8 up to 1, so both ends are included, where a curve cut
        // at a face of the box is most likely to stick out.
        for (int i = 0; i <= 8; ++i) {
            const QOR::position p = c.eval_position(r.interpolate(i / 8.0));
            EXPECT_LT(QOR::distance(p, s1.point_perp(p)), tol) << c.type_name();
            EXPECT_LT(QOR::distance(p, s2.point_perp(p)), tol) << c.type_name();
            EXPECT_TRUE(region.widened(tol).contains(p)) << p.to_string();
        }
    }
}

// One row of the surface table. The rows are filled by position, so the order of the fields must
// match the initialisers in surface_pairs.
struct ss_case {
    std::string name;
    std::shared_ptr<surface> s1;
    std::shared_ptr<surface> s2;
    QOR::box region;
    // Number of list nodes expected, not of geometric curves: one curve returned in several pieces
    // would count once per piece.
    int count;
    int kind;  // the curve type of every result; 0 when empty
    // A point known to lie on one of the results. It is read only when something was found, so
    // empty rows leave it as {}.
    QOR::position on_result;
};

// Moves a concrete surface into shared storage as its own type S and only then converts the
// pointer to the base, so nothing is sliced and the rows can hold mixed kinds.
template <class S>
std::shared_ptr<surface> make(S s) {
    return std::make_shared<S>(std::move(s));
}

// Builds the surface table with points found by hand. For example, the plane z = 0.6 cuts the unit
// sphere in a circle of radius sqrt(1 - 0.36) = 0.8, hence (0.8, 0, 0.6); the plane z = 0 cuts the
// torus in circles of radius 2 + 0.5 and 2 - 0.5, hence two results and (2.5, 0, 0). The
// tangent_point row expects nothing, because a plane touching the ball at one point yields no
// curve.
std::vector<ss_case> surface_pairs() {
    const double r2 = std::sqrt(0.5);
    const cone unit_cyl = cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0);
    // Radius 1 at z = 0 with equal sine and cosine, so the radius at height z is 1 + z and the
    // apex sits at z = -1. At z = 0.5 that gives 1.5, and the plane x = 0.5 meets it where (z +
    // 1)^2 - y^2 = 0.25, which for y = 0 gives z = -0.5 on one branch and -1.5 on the other.
    const cone wide_cone({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 1.0, r2, r2);
    const plane xy({0, 0, 0}, QOR::z_axis);
    const sphere ball({0, 0, 0}, 1.0);
    // clang-format off
    return {
        {"plane_plane", make(xy), make(plane({0, 0, 0}, QOR::x_axis)),
         cube(1), 1, curve_type::straight, {0, 0.5, 0}},
        {"plane_cylinder_lines", make(plane({0.5, 0, 0}, QOR::x_axis)), make(unit_cyl),
         cube(2), 2, curve_type::straight, {0.5, std::sqrt(0.75), 0.3}},
        {"plane_cylinder_circle", make(plane({0, 0, 0.2}, QOR::z_axis)), make(unit_cyl),
         cube(2), 1, curve_type::ellipse, {0, 1, 0.2}},
        {"plane_cylinder_ellipse", make(plane({0, 0, 0}, QOR::unit_vector(0, 1, 1))), make(unit_cyl),
         cube(2), 1, curve_type::ellipse, {1, 0, 0}},
        {"plane_sphere", make(plane({0, 0, 0.6}, QOR::z_axis)), make(ball),
         cube(2), 1, curve_type::ellipse, {0.8, 0, 0.6}},
        {"cone_plane", make(wide_cone), make(plane({0, 0, 0.5}, QOR::z_axis)),
         cube(3), 1, curve_type::ellipse, {0, 1.5, 0.5}},
        {"cone_plane_oblique", make(wide_cone), make(plane({0, 0, 0.5}, QOR::unit_vector(0.3, 0, 1))),
         cube(4), 1, curve_type::ellipse, {0, 1.5, 0.5}},
        // Both branches of a hyperbola, each in one piece.
        {"cone_plane_hyperbola", make(wide_cone), make(plane({0.5, 0, 0}, QOR::x_axis)),
         cube(4), 2, curve_type::intcurve, {0.5, 0, -0.5}},
        {"torus_plane", make(torus({0, 0, 0}, QOR::z_axis, 2.0, 0.5)), make(xy),
         cube(3), 2, curve_type::ellipse, {2.5, 0, 0}},
        {"cylinder_sphere_coaxial", make(cone::cylinder({0, 0, 0}, QOR::z_axis, 0.6)), make(ball),
         cube(2), 2, curve_type::ellipse, {0.6, 0, 0.8}},
        {"cylinder_cylinder", make(unit_cyl), make(cone::cylinder({0, 0, 0}, QOR::x_axis, 0.5)),
         cube(2), 2, curve_type::intcurve, {std::sqrt(0.75), 0.5, 0}},
        // Equal cylinders meet in two ellipses, which the engine answers in arcs.
        {"equal_cylinders", make(unit_cyl), make(cone::cylinder({0, 0, 0}, QOR::x_axis, 1.0)),
         cube(2), 2, curve_type::ellipse, {0.6, 0.8, 0.6}},
        {"spline_plane", make(spline(bumpy_patch())), make(plane({1.5, 0, 0}, QOR::x_axis)),
         cube(4), 1, curve_type::intcurve, spline(bumpy_patch()).eval_position({0.5, 0.5})},
        {"disjoint", make(plane({0, 0, 5}, QOR::z_axis)), make(ball),
         cube(10), 0, 0, {}},
        {"tangent_point", make(plane({0, 0, 1}, QOR::z_axis)), make(ball),
         cube(2), 0, 0, {}},
        {"parallel_planes", make(xy), make(plane({0, 0, 1}, QOR::z_axis)),
         cube(2), 0, 0, {}},
    };
    // clang-format on
}

}  // namespace

TEST(IntSurfSurf, TableOfPairs) {
    const double tol = 1e-5;
    for (const ss_case& row : surface_pairs()) {
        // Adds the row's name to any failure below, since all rows share the same source lines.
        SCOPED_TRACE(row.name);
        ss_list result;
        result.head = int_surf_surf(*row.s1, *row.s2, row.region);
        const int n = count_surf_surf_ints(result.head);
        EXPECT_EQ(n, row.count);
        for (const surf_surf_int* i = result.head; i != nullptr; i = i->next) {
            // Fatal, because the next line dereferences the curve. It ends the whole test, so
            // later rows are not run.
            ASSERT_NE(i->cur, nullptr);
            EXPECT_EQ(i->cur->type(), row.kind);
        }
        // Rows that expect no curve carry no usable point, so the position checks run only when
        // something came back.
        if (n > 0) {
            EXPECT_LT(nearest_result(result.head, row.on_result), tol);
            expect_on_both(result.head, *row.s1, *row.s2, row.region, 1e-4);
        }
    }
}

TEST(IntSurfSurf, SwappedSurfacesGiveTheSameCurvesInTheSameOrder) {
    const cone cyl = cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0);
    const plane cut({0.5, 0, 0}, QOR::x_axis);
    ss_list a;
    ss_list b;
    a.head = int_surf_surf(cyl, cut, cube(2));
    b.head = int_surf_surf(cut, cyl, cube(2));
    ASSERT_EQ(count_surf_surf_ints(a.head), 2);
    ASSERT_EQ(count_surf_surf_ints(b.head), 2);
    // Walks both lists in step. Only i is tested for the end, which is sound because both counts
    // were asserted to be 2 above.
    for (auto *i = a.head, *j = b.head; i != nullptr; i = i->next, j = j->next) {
        // The two lines differ only in y, at about -0.866 and +0.866, so comparing the low corners
        // of their bounds tells them apart and shows a swapped order.
        EXPECT_LT(QOR::distance(i->cur->bound().low(), j->cur->bound().low()), 1e-9);
    }
    // The lower line (in y) comes first.
    EXPECT_LT(a.head->cur->bound().low().y(), a.head->next->cur->bound().low().y());
}

TEST(IntSurfSurf, ResultsAreCutToTheBoxAndStayCutWhenUnlimited) {
    {
        // Half of a circle lies in a box over y >= 0.
        const QOR::box upper({-2, 2}, {0, 2}, {-2, 2});
        ss_list r;
        r.head = int_surf_surf(plane({0, 0, 0.6}, QOR::z_axis), sphere({0, 0, 0}, 1.0), upper);
        ASSERT_EQ(count_surf_surf_ints(r.head), 1);
        // The circle is parametrised by angle, so the half with y >= 0 spans pi. Its radius is
        // 0.8, so the length checked next is 0.8 * pi, about 2.513.
        EXPECT_NEAR(r.head->cur->param_range().length(), pi, 1e-4);
        EXPECT_NEAR(r.head->cur->length(r.head->cur->param_range().low(),
                                        r.head->cur->param_range().high()),
                    0.8 * pi, 1e-3);
    }
    {
        // A circle that only touches the box is kept.
        ss_list r;
        // The circle has radius 0.8, so its largest x is exactly where this box begins and they
        // share just the point (0.8, 0, 0.6).
        r.head = int_surf_surf(plane({0, 0, 0.6}, QOR::z_axis), sphere({0, 0, 0}, 1.0),
                               QOR::box({0.8, 2}, {-2, 2}, {-2, 2}));
        ASSERT_EQ(count_surf_surf_ints(r.head), 1);
        EXPECT_LT(nearest_result(r.head, {0.8, 0, 0.6}), 1e-9);
    }
    {
        // A line is cut at the faces of the box.
        ss_list r;
        r.head = int_surf_surf(plane({0, 0, 0}, QOR::z_axis), plane({0, 0, 0}, QOR::x_axis),
                               QOR::box({0, 1}, {0.25, 0.75}, {-1, 1}));
        ASSERT_EQ(count_surf_surf_ints(r.head), 1);
        const QOR::interval range = r.head->cur->param_range();
        // The planes meet in the y axis, which the box cuts at y = 0.25 and 0.75. Measuring
        // between evaluated end points makes the check independent of the line's direction and of
        // its parameter scale.
        EXPECT_NEAR(QOR::distance(r.head->cur->eval_position(range.low()),
                                  r.head->cur->eval_position(range.high())),
                    0.5, 1e-5);
    }
    {
        // The spline of an intcurve covers the box only.
        const QOR::box corner({0, 2}, {0, 2}, {-2, 2});
        ss_list r;
        r.head = int_surf_surf(cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0),
                               cone::cylinder({0, 0, 0}, QOR::x_axis, 0.5), corner);
        ASSERT_GE(count_surf_surf_ints(r.head), 1);
        for (surf_surf_int* i = r.head; i != nullptr; i = i->next) {
            // Lifts the limits on the curve, so the range read next is that of the underlying
            // spline. Without this step the samples would only show that the limited curve stays
            // in the box.
            i->cur->unsubset();
            const QOR::interval range = i->cur->param_range();
            for (int k = 0; k <= 10; ++k) {
                EXPECT_TRUE(corner.widened(1e-4).contains(
                    i->cur->eval_position(range.interpolate(k / 10.0))));
            }
        }
    }
    {
        ss_list r;
        // The line x = 0, z = 0 never enters this box. No result means a null head, not a node
        // with an empty curve.
        r.head = int_surf_surf(plane({0, 0, 0}, QOR::z_axis), plane({0, 0, 0}, QOR::x_axis),
                               QOR::box({5, 6}, {5, 6}, {5, 6}));
        EXPECT_EQ(r.head, nullptr);
    }
}

TEST(IntSurfSurf, PcurvesOnBothSurfacesWhenAsked) {
    ss_list r;
    intersect_options options;
    options.want_pcurves = true;
    r.head =
        int_surf_surf(spline(bumpy_patch()), plane({1.5, 0, 0}, QOR::x_axis), cube(4), options);
    // Must be fatal: the head is dereferenced just below and would be null for an empty answer.
    ASSERT_EQ(count_surf_surf_ints(r.head), 1);
    // The cast is unchecked. It relies on this pair giving an intcurve, which the spline_plane row
    // of the table checks for the same surfaces.
    const auto& ic = static_cast<const intcurve&>(*r.head->cur);
    EXPECT_EQ(ic.subtype(), int_cur_kind::int_int);
    EXPECT_NE(ic.pcur1(), nullptr);
    EXPECT_NE(ic.pcur2(), nullptr);
}

TEST(IntSurfSurf, ConesSharingAnApexMeetInStraights) {
    // x^2 + y^2 = (z + 1)^2 and y^2 + (z + 1)^2 = 3 x^2 share the lines
    // through the apex with directions (1, +-1, +-sqrt 2).
    const cone upright({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 1.0, std::sqrt(0.5), std::sqrt(0.5));
    // Radius sqrt 3 at x = 1, with sine over cosine also sqrt 3, so the radius shrinks to zero at
    // x = 0. That puts the apex at (0, 0, -1), the same as for the upright cone.
    const cone lying({1, 0, -1}, QOR::x_axis, {0, 0, std::sqrt(3.0)}, 1.0, std::sqrt(0.75), 0.5);
    ss_list r;
    r.head = int_surf_surf(upright, lying, cube(3));
    // Only a lower bound, so the test does not fix how the lines through the apex are split into
    // results.
    ASSERT_GE(count_surf_surf_ints(r.head), 1);
    for (const surf_surf_int* i = r.head; i != nullptr; i = i->next) {
        EXPECT_EQ(i->cur->type(), curve_type::straight);
    }
    expect_on_both(r.head, upright, lying, cube(3), 1e-6);
}

// Both partners touch the unit cylinder along the line x = 1, y = 0: the plane lies at x = 1, and
// the second cylinder, centred at x = 3 with radius 2, reaches back to 3 - 2 = 1. With the switch
// on, that line is returned once; with default options the same call gives an empty list.
TEST(IntSurfSurf, FirstSwitchKeepsLinesWhereTheSurfacesOnlyTouch) {
    const cone cyl = cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0);
    const plane on_side({1, 0, 0}, QOR::x_axis);
    const cone beside = cone::cylinder({3, 0, 0}, QOR::z_axis, 2.0);
    intersect_options touching;
    touching.first_switch = true;
    // The casts give both list entries one pointer type, without which the element type of the
    // braced list could not be deduced.
    for (const surface* other :
         {static_cast<const surface*>(&on_side), static_cast<const surface*>(&beside)}) {
        ss_list kept;
        kept.head = int_surf_surf(cyl, *other, cube(2), touching);
        ASSERT_EQ(count_surf_surf_ints(kept.head), 1);
        EXPECT_LT(nearest_result(kept.head, {1, 0, 0.5}), 1e-9);
        ss_list dropped;
        dropped.head = int_surf_surf(cyl, *other, cube(2));
        EXPECT_EQ(dropped.head, nullptr);
    }
}

TEST(IntSurfSurf, BadInputRaisesAnErrorThatATrapCatches) {
    // A spline without data, an unbounded answer without a box, and a kind
    // the engine cannot take.
    const outcome no_data = error_trap([] {
        surf_surf_int* r = int_surf_surf(spline(), plane(), cube(1));
        // Reached only if no error was raised. It keeps the list from leaking in a run where the
        // expectation below fails.
        sweep_surf_surf_ints(r);
    });
    EXPECT_FALSE(no_data.ok());
    const outcome no_box = error_trap([] {
        surf_surf_int* r =
            int_surf_surf(plane({0, 0, 0}, QOR::z_axis), plane({0, 0, 0}, QOR::x_axis), QOR::box());
        sweep_surf_surf_ints(r);
    });
    EXPECT_EQ(no_box.error_number(), intersect_error_code(intersect_error::INVALID_ARGUMENT));
    const outcome elliptic = error_trap([] {
        // The ratio of 0.5 makes the cross-section an ellipse instead of a circle, which is the
        // kind refused here.
        const cone squashed({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 0.5, 0.3, 0.9);
        surf_surf_int* r = int_surf_surf(squashed, sphere({0, 0, 0}, 1.0), cube(2));
        sweep_surf_surf_ints(r);
    });
    EXPECT_EQ(elliptic.error_number(), intersect_error_code(intersect_error::UNSUPPORTED_GEOMETRY));
    const auto found = find_message(elliptic.error_number());
    // Guards the dereference on the next line. The lookup shows that the error number also leads
    // back to the module that registered the message.
    ASSERT_TRUE(found.has_value());
    EXPECT_STREQ(found->module->name(), "intersect/intersectors");
}

// -------- curve-curve --------

namespace {

// One row of the curve table, filled by position like ss_case.
struct cc_case {
    std::string name;
    std::shared_ptr<curve> c1;
    std::shared_ptr<curve> c2;
    QOR::box region;
    std::vector<QOR::position> hits;  // in order along c1
    // Relation of the first hit only. Rows without hits still have to fill it in, but it is not
    // compared for them.
    curve_curve_rel first_relation;
};

// Builds the curve table. Hits must be listed by rising parameter on c1: in circle_circle the
// point with y = +h lies at 60 degrees on the first circle and the one with y = -h at 300 degrees,
// so +h comes first. Swapping the curves of a row can therefore change the order expected.
std::vector<cc_case> curve_pairs() {
    const auto line = [](QOR::position root, QOR::unit_vector dir) {
        return std::shared_ptr<curve>(new straight(root, dir));
    };
    const auto conic = [](QOR::position centre, QOR::unit_vector normal, QOR::vector major,
                          double ratio = 1.0) {
        return std::shared_ptr<curve>(new ellipse(centre, normal, major, ratio));
    };
    // The rows rely on a default ellipse being the unit circle about the origin in the xy plane.
    const std::shared_ptr<curve> circle(new ellipse());
    const std::shared_ptr<curve> wave(
        curve_through({{0, -1, 0}, {1, 1, 0}, {2, 1, 0}, {3, -1, 0}}));
    // Unit circles centred at x = 0 and x = 1 cross at x = 0.5, where y^2 = 1 - 0.25.
    const double h = std::sqrt(0.75);
    using rel = curve_curve_rel;
    // clang-format off
    return {
        {"crossing_lines", line({0, 0, 0}, QOR::x_axis), line({0.5, -1, 0}, QOR::y_axis),
         cube(2), {{0.5, 0, 0}}, rel::crossing},
        {"line_tangent_to_circle", line({-2, 1, 0}, QOR::x_axis), circle,
         cube(2), {{0, 1, 0}}, rel::tangent},
        {"line_through_circle", line({-2, 0, 0}, QOR::x_axis), circle,
         cube(2), {{-1, 0, 0}, {1, 0, 0}}, rel::crossing},
        {"line_piercing_circle_plane", line({1, 0, -1}, QOR::z_axis), circle,
         cube(2), {{1, 0, 0}}, rel::crossing},
        {"disjoint", line({0, 0, 1}, QOR::x_axis), circle,
         cube(2), {}, rel::crossing},
        {"hit_outside_box", line({0, 0, 0}, QOR::x_axis), line({5, -1, 0}, QOR::y_axis),
         cube(1), {}, rel::crossing},
        {"circle_circle", circle, conic({1, 0, 0}, QOR::z_axis, {1, 0, 0}),
         cube(3), {{0.5, h, 0}, {0.5, -h, 0}}, rel::crossing},
        {"circles_in_crossing_planes", circle, conic({1, 0, 1}, QOR::y_axis, {1, 0, 0}),
         cube(3), {{1, 0, 0}}, rel::crossing},
        {"circles_touching", circle, conic({2, 0, 0}, QOR::z_axis, {1, 0, 0}),
         cube(3), {{1, 0, 0}}, rel::tangent},
        // x^2/4 + y^2 = 1 and x^2 + y^2 = 1 touch at (0, +-1).
        {"ellipse_circle", conic({0, 0, 0}, QOR::z_axis, {2, 0, 0}, 0.5), circle,
         cube(3), {{0, 1, 0}, {0, -1, 0}}, rel::tangent},
        // Two crossings of y = 0, wherever the spline puts them.
        {"spline_line", wave, line({-1, 0, 0}, QOR::x_axis),
         cube(4), {}, rel::crossing},
    };
    // clang-format on
}

}  // namespace

TEST(IntCurCur, TableOfPairs) {
    for (const cc_case& row : curve_pairs()) {
        SCOPED_TRACE(row.name);
        cc_list r;
        r.head = int_cur_cur(*row.c1, *row.c2, row.region);
        // This row has no listed hits although two are expected, so its count is given here.
        // Renaming the row in the table without changing this string would make the test expect
        // zero.
        if (row.name == "spline_line") {
            ASSERT_EQ(count_curve_curve_ints(r.head), 2);
        } else {
            ASSERT_EQ(count_curve_curve_ints(r.head), static_cast<int>(row.hits.size()));
        }
        std::size_t k = 0;
        double previous = -1e300;
        for (const curve_curve_int* h = r.head; h != nullptr; h = h->next, ++k) {
            EXPECT_LT(distance_to_curve(*row.c1, h->int_point), 1e-6);
            EXPECT_LT(distance_to_curve(*row.c2, h->int_point), 1e-6);
            // The point alone is not enough: each stored parameter must evaluate back to it on its
            // own curve.
            EXPECT_LT(QOR::distance(row.c1->eval_position(h->param1), h->int_point), 1e-6);
            EXPECT_LT(QOR::distance(row.c2->eval_position(h->param2), h->int_point), 1e-6);
            // Strictly greater, so this checks the order along c1 and also rejects the same hit
            // reported twice. The start value of -1e300 lets any ordinary first parameter pass.
            EXPECT_GT(h->param1, previous);
            previous = h->param1;
            // Keeps the index inside the vector for the spline row, whose hits are left empty.
            if (k < row.hits.size()) {
                EXPECT_LT(QOR::distance(h->int_point, row.hits[k]), 1e-6);
            }
        }
        if (r.head != nullptr) {
            EXPECT_EQ(r.head->relation, row.first_relation);
        }
    }
}

TEST(IntCurCur, EndsTouchingAndLimitedRanges) {
    // A limited line ending on the circle, and the same line stopping short.
    straight reaching({-2, 0, 0}, QOR::x_axis);
    // The line starts at x = -2 and its parameter is distance, so 1.0 ends it at x = -1, on the
    // circle. The limit of 0.9 used further down ends it at x = -1.1, which misses by 0.1.
    reaching.limit({0.0, 1.0});
    cc_list touching;
    touching.head = int_cur_cur(reaching, ellipse(), cube(3));
    ASSERT_EQ(count_curve_curve_ints(touching.head), 1);
    EXPECT_NEAR(touching.head->param1, 1.0, 1e-9);
    straight short_of({-2, 0, 0}, QOR::x_axis);
    short_of.limit({0.0, 0.9});
    cc_list none;
    none.head = int_cur_cur(short_of, ellipse(), cube(3));
    EXPECT_EQ(none.head, nullptr);
    // An arc across the seam of its circle: the hit's parameter lies in the
    // arc's own range.
    ellipse arc;
    // The range holds 2 * pi, about 6.283, but not 0. The line x = 1 touches the circle at angle
    // 0, so the hit has to be reported as 2 * pi to lie on this arc.
    arc.limit({5.5, 7.0});
    cc_list seam;
    seam.head = int_cur_cur(straight({1, -1, 0}, QOR::y_axis), arc, cube(3));
    ASSERT_EQ(count_curve_curve_ints(seam.head), 1);
    EXPECT_NEAR(seam.head->param2, 2 * pi, 1e-9);
    // Overlapping pieces of one line meet only at the ends inside the other.
    straight first({0, 0, 0}, QOR::x_axis);
    first.limit({0.0, 2.0});
    straight second({0, 0, 0}, QOR::x_axis);
    second.limit({1.0, 3.0});
    cc_list overlap;
    overlap.head = int_cur_cur(first, second, cube(5));
    // Both lines share a root, so their parameters agree. The ranges 0 to 2 and 1 to 3 overlap
    // from 1 to 2, and the two hits are the start of the second piece and the end of the first.
    ASSERT_EQ(count_curve_curve_ints(overlap.head), 2);
    EXPECT_NEAR(overlap.head->param1, 1.0, 1e-12);
    EXPECT_NEAR(overlap.head->next->param1, 2.0, 1e-12);
}

TEST(IntSurfSurf, ATrialFrameKeepsNothingOfAFailure) {
    surf_surf_int* result = nullptr;
    const outcome failed =
        api_frame(bb_type::trial, [&] { result = int_surf_surf(spline(), plane(), cube(1)); });
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(result, nullptr);
}

TEST(IntSurfSurf, AnInterruptPassesEveryTrap) {
    // Set before the call, so the request is already pending when the intersector starts.
    request_sdk_interrupt();
    bool interrupted = false;
    try {
        // Other errors come back from the trap as an outcome, as the bad input test shows. An
        // interrupt must instead leave it as an exception; if the trap swallowed it, the flag
        // would stay false and the test would fail.
        error_trap([] {
            surf_surf_int* r = int_surf_surf(cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0),
                                             cone::cylinder({0, 0, 0}, QOR::x_axis, 0.5), cube(2));
            sweep_surf_surf_ints(r);
        });
    } catch (const obri_exception& e) {
        interrupted = is_interrupt_error(e.error_number());
    }
    // Done before the expectation and outside the try block, so the pending request does not carry
    // over into tests that run later in the same process.
    clear_sdk_interrupt_request();
    EXPECT_TRUE(interrupted);
}
