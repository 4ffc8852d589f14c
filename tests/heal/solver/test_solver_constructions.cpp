// The solver's numeric routines and its constructions on lines, planes and
// circles, and the removal of the faces' group attributes.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "heal/veviruza/attrib/snap_attribs.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/solver/constructions.hpp"
#include "heal/veviruza/solver/solver_numeric.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/cellular/group.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using QOR::position;
using QOR::unit_vector;
using QOR::vector;

constexpr double pi = std::numbers::pi;

// Coefficients run from the constant term upwards, the order the root routines take them in.
double cubic_at(const double a[4], double x) {
    return a[0] + x * (a[1] + x * (a[2] + x * a[3]));
}

TEST(SolverNumeric, QuadraticAndCubicRoots) {
    struct quadratic_row {
        double a[3];
        std::vector<double> roots;
    };
    // In order: (x + 1)^2 gives its double root once; a discriminant just below 0 still counts as
    // a double root; a zero square term gives no root, although 1 + 2x = 0 has one; (x - 1)(x - 2)
    // gives the larger root first; x^2 + 1 has none.
    const std::vector<quadratic_row> quadratics = {
        {{1, 2, 1}, {-1}}, {{0.0005, 0, 1}, {0}},  // discriminant -0.0005: a near-double root
        {{1, 2, 0}, {}},   {{2, -3, 1}, {2, 1}},  {{1, 0, 1}, {}},
    };
    for (const quadratic_row& r : quadratics) {
        double roots[2] = {};
        const int n = zm_quadratic_roots(r.a, roots);
        ASSERT_EQ(n, static_cast<int>(r.roots.size())) << r.a[0] << " " << r.a[1] << " " << r.a[2];
        // Roots are compared by index, so the order in which they are written is part of what is
        // tested.
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(roots[i], r.roots[i], 1e-12);
        }
    }
    struct cubic_row {
        const char* name;
        double a[4];
        int count;
    };
    // The first cubic is (x - 1)(x - 2)(x - 3). The near-double rows shift (x - 1)^2 (x + 2) down
    // or up by 0.0005. The values returned there can outnumber the true roots: shifted up, the
    // cubic has one real root but three values come back, and shifted down five do. A caller needs
    // room for five.
    const std::vector<cubic_row> cubics = {
        {"three real roots", {-6, 11, -6, 1}, 3},
        {"one real root", {1, 1, 0, 1}, 1},
        {"near a double root, g just below 0", {2 - 0.0005, -3, 0, 1}, 5},
        {"near a double root, g just above 0", {2 + 0.0005, -3, 0, 1}, 3},
        {"no cubic term", {1, 2, 3, 0}, 0},
    };
    for (const cubic_row& r : cubics) {
        double roots[5] = {};
        const int n = zm_cubic_roots(r.a, roots);
        ASSERT_EQ(n, r.count) << r.name;
        // Near a double root the cubic is flat: a value off by sqrt(g) still
        // leaves a residual of the order of g.
        for (int i = 0; i < n; ++i) {
            EXPECT_LT(std::abs(cubic_at(r.a, roots[i])), 2e-3) << r.name << " value " << i;
        }
    }
    double roots[5] = {};
    ASSERT_EQ(zm_cubic_roots(cubics[0].a, roots), 3);
    // The cubic routine's order is not relied on here, so the values are sorted before they are
    // compared with 1, 2 and 3.
    std::vector<double> sorted(roots, roots + 3);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[0], 1.0, 1e-9);
    EXPECT_NEAR(sorted[1], 2.0, 1e-9);
    EXPECT_NEAR(sorted[2], 3.0, 1e-9);
}

TEST(SolverNumeric, DeterminantsBandsAndAngles) {
    const double m2[4] = {3, 1, 4, 2};
    EXPECT_DOUBLE_EQ(zm_det2(m2), 2.0);
    // Entries run row by row. Expanding along the first row gives 2 * (3*2 - 2*1) - 0 + 1 * (1*1 -
    // 3*1) = 8 - 2 = 6.
    const double m3[9] = {2, 0, 1, 1, 3, 2, 1, 1, 2};
    EXPECT_DOUBLE_EQ(zm_det3(m3), 6.0);
    EXPECT_DOUBLE_EQ(zm_det2(3, 1, 4, 2), 2.0);
    EXPECT_DOUBLE_EQ(zm_det3(2, 0, 1, 1, 3, 2, 1, 1, 2), 6.0);
    // The second row is twice the first, so the determinant vanishes.
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 5};
    EXPECT_DOUBLE_EQ(zm_det3(singular), 0.0);
    // The edge of the band belongs to it. In doubles 1.1 - 1.0 comes out slightly above 0.1, so a
    // plain comparison of the difference with the tolerance would reject this pair.
    EXPECT_EQ(zm_in_band(1.1, 1.0, 0.1), 1);
    EXPECT_EQ(zm_in_band(1.2, 1.0, 0.1), 0);
    EXPECT_EQ(zm_is_small(0.0009), 1);
    // The bound of 0.001 is itself no longer small.
    EXPECT_EQ(zm_is_small(0.001), 0);
    EXPECT_EQ(zm_is_zero(1e-31), 1);
    EXPECT_EQ(zm_is_zero(1e-29), 0);
    // Angles are taken between lines, so opposite directions match an angle of 0.
    EXPECT_EQ(zm_angle_matches(QOR::x_axis, -QOR::x_axis, 0.0, 1e-10), 1);
    EXPECT_EQ(zm_angle_matches(QOR::x_axis, QOR::y_axis, pi / 2, 1e-10), 1);
    EXPECT_EQ(zm_angle_matches(QOR::x_axis, QOR::y_axis, 0.0, 1e-10), 0);
    EXPECT_EQ(zm_points_coincide(position(0, 0, 0), position(0, 0, 1e-7), 1e-6), 1);
}

// The radius is the length of radius_vector, which has to be perpendicular to the normal; the
// ratio of 1 makes the ellipse round.
ellipse circle(const position& centre, const unit_vector& normal, const vector& radius_vector) {
    return ellipse(centre, normal, radius_vector, 1.0);
}

TEST(SolverConstructions, LinesAndPlanes) {
    position x;
    // Skew lines: the point of the second line nearest the first.
    const straight along_x(position(0, 0, 0), QOR::x_axis);
    const straight above_along_y(position(3, -2, 1), QOR::y_axis);
    // The lines pass each other 1 apart at x = 3. The answer lies on the second line, (3,0,1), and
    // not on the first, (3,0,0), so the order of the arguments matters.
    ASSERT_EQ(zm_intersect_lines(along_x, above_along_y, &x), 1);
    EXPECT_LT(QOR::distance(x, position(3, 0, 1)), 1e-12);
    // Antiparallel directions count as parallel, and there is no single nearest point.
    EXPECT_EQ(zm_intersect_lines(along_x, straight(position(0, 1, 0), -QOR::x_axis), &x), 0);

    straight common;
    ASSERT_EQ(zm_intersect_planes(plane(position(0, 0, 2), QOR::z_axis),
                                  plane(position(5, 0, 0), QOR::x_axis), &common),
              1);
    // The planes z = 2 and x = 5 meet in a line along y. Its direction may have either sign and
    // its root may lie at any y, so only the parallelism and the x and z of the root are checked.
    EXPECT_LT(QOR::cross(common.direction(), QOR::y_axis).len(), 1e-12);
    EXPECT_NEAR(common.root_point().x(), 5.0, 1e-12);
    EXPECT_NEAR(common.root_point().z(), 2.0, 1e-12);
    EXPECT_EQ(zm_intersect_planes(plane(position(0, 0, 0), QOR::z_axis),
                                  plane(position(0, 0, 1), -QOR::z_axis), &common),
              0);

    const plane floor(position(0, 0, 1), QOR::z_axis);
    // The line starts at z = 5 and points away from the plane, yet it meets it: lines run on
    // without end both ways.
    ASSERT_EQ(zm_intersect_line_plane(straight(position(1, 1, 5), QOR::z_axis), floor, &x), 1);
    EXPECT_LT(QOR::distance(x, position(1, 1, 1)), 1e-12);
    ASSERT_EQ(
        zm_intersect_line_plane(straight(position(0, 0, 3), unit_vector(1, 0, -1)), floor, &x), 1);
    // From z = 3 the line falls 2 to reach the plane and moves 2 along x on the way.
    EXPECT_LT(QOR::distance(x, position(2, 0, 1)), 1e-12);
    EXPECT_EQ(zm_intersect_line_plane(straight(position(0, 0, 3), QOR::x_axis), floor, &x), 0);
    // Although the call returned 0, it wrote the root point dropped onto the plane. A changed
    // output therefore does not mean an intersection; only the return value does.
    EXPECT_LT(QOR::distance(x, position(0, 0, 1)), 1e-12);
}

TEST(SolverConstructions, CirclesMeetingLinesAndEachOther) {
    struct row {
        const char* name;
        ellipse a, b;
        int found;
        std::vector<position> points;  // every common point expected among x1, x2
    };
    // The tangent rows have centres 1 + 2 = 3 apart, or 3 - 1 = 2. With 3e-7 added to the latter
    // the exact circles cross at two points about 0.00095 off the x axis, which the 1e-6 check
    // would refuse, so the routine has to treat them as touching. In the last row the first circle
    // cuts the plane y = 0 at x = -1 and 1, the second has x = 1 and 3 on that axis, and only x =
    // 1 is shared.
    const std::vector<row> rows = {
        {"outer tangency",
         circle(position(0, 0, 0), QOR::z_axis, vector(1, 0, 0)),
         circle(position(3, 0, 0), QOR::z_axis, vector(2, 0, 0)),
         1,
         {position(1, 0, 0)}},
        {"inner tangency",
         circle(position(0, 0, 0), QOR::z_axis, vector(1, 0, 0)),
         circle(position(2, 0, 0), QOR::z_axis, vector(3, 0, 0)),
         1,
         {position(-1, 0, 0)}},
        {"inner tangency just off exact",
         circle(position(0, 0, 0), QOR::z_axis, vector(1, 0, 0)),
         circle(position(2 + 3e-7, 0, 0), QOR::z_axis, vector(3, 0, 0)),
         1,
         {position(-1, 0, 0)}},
        {"two crossing points",
         circle(position(0, 0, 0), QOR::z_axis, vector(1, 0, 0)),
         circle(position(1, 0, 0), QOR::z_axis, vector(1, 0, 0)),
         1,
         {position(0.5, std::sqrt(0.75), 0), position(0.5, -std::sqrt(0.75), 0)}},
        {"apart",
         circle(position(0, 0, 0), QOR::z_axis, vector(1, 0, 0)),
         circle(position(5, 0, 0), QOR::z_axis, vector(1, 0, 0)),
         0,
         {}},
        {"perpendicular planes, one shared point",
         circle(position(0, 0, 0), QOR::z_axis, vector(1, 0, 0)),
         circle(position(2, 0, 0), QOR::y_axis, vector(1, 0, 0)),
         1,
         {position(1, 0, 0)}},
    };
    for (const row& r : rows) {
        position x1, x2;
        ASSERT_EQ(zm_intersect_two_circles(r.a, r.b, &x1, &x2), r.found) << r.name;
        for (const position& p : r.points) {
            // An expected point may turn up in either output, as the order of the two is not
            // fixed.
            EXPECT_LT(std::min(QOR::distance(x1, p), QOR::distance(x2, p)), 1e-6) << r.name;
        }
        // A single common point has to be written to both outputs, so a caller may read either.
        if (r.points.size() == 1) {
            EXPECT_LT(QOR::distance(x1, x2), 1e-9) << r.name;
        }
    }
    position x1, x2;
    // Despite its name this circle has radius 2. The line y = 1 cuts it at x = -sqrt(3) and
    // sqrt(3), since 4 - 1 = 3, and the line y = 3 misses it.
    const ellipse unit = circle(position(0, 0, 0), QOR::z_axis, vector(2, 0, 0));
    ASSERT_EQ(zm_intersect_line_circle(straight(position(0, 1, 0), QOR::x_axis), unit, &x1, &x2),
              1);
    EXPECT_NEAR(std::abs(x1.x()), std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(x1.x(), -x2.x(), 1e-12);
    EXPECT_EQ(zm_intersect_line_circle(straight(position(0, 3, 0), QOR::x_axis), unit, &x1, &x2),
              0);
}

TEST(SolverConstructions, CircleThroughPointsIncircleAndFarthest) {
    position centre;
    double radius = 0.0;
    ASSERT_TRUE(zm_circle_through_three_points(position(1, 0, 5), position(0, 1, 5),
                                               position(-1, 0, 5), &centre, &radius));
    EXPECT_LT(QOR::distance(centre, position(0, 0, 5)), 1e-12);
    EXPECT_NEAR(radius, 1.0, 1e-12);
    // Points on one line, and two equal points as in the next check, determine no circle; the
    // routine reports failure.
    EXPECT_FALSE(zm_circle_through_three_points(position(0, 0, 0), position(1, 1, 1),
                                                position(2, 2, 2), &centre, &radius));
    EXPECT_FALSE(zm_circle_through_three_points(position(0, 0, 0), position(0, 0, 0),
                                                position(1, 0, 0), &centre, &radius));

    // The triangle x = 0, y = 0, x + y = 2 has its incircle centre at
    // (r, r) with r = 2 - sqrt 2.
    const straight l1(position(0, 0, 0), QOR::y_axis);
    const straight l2(position(0, 0, 0), QOR::x_axis);
    const straight l3(position(2, 0, 0), unit_vector(-1, 1, 0));
    ASSERT_EQ(zm_incircle_centre_of_three_lines(l1, l2, l3, position(0, 0, 0), position(2, 0, 0),
                                                position(0.5, 0.5, 0), &centre),
              1);
    // The legs are 2 and the hypotenuse is 2 sqrt 2, so the radius is (2 + 2 - 2 sqrt 2) / 2,
    // about 0.586.
    const double r = 2 - std::sqrt(2.0);
    EXPECT_LT(QOR::distance(centre, position(r, r, 0)), 1e-12);
    // Two equal lines enclose no triangle, so there is no centre to find.
    EXPECT_EQ(zm_incircle_centre_of_three_lines(l1, l1, l3, position(0, 0, 0), position(2, 0, 0),
                                                position(0.5, 0.5, 0), &centre),
              0);

    const position o(0, 0, 0);
    EXPECT_EQ(
        zm_farthest_of_three_points(o, position(3, 0, 0), position(1, 0, 0), position(2, 0, 0)), 1);
    EXPECT_EQ(
        zm_farthest_of_three_points(o, position(1, 0, 0), position(3, 0, 0), position(2, 0, 0)), 2);
    // The answer is a position from 1 to 3. On a tie the later point wins: three points at
    // distance 2 give 3, and in the next check the first two tie and give 2.
    EXPECT_EQ(
        zm_farthest_of_three_points(o, position(2, 0, 0), position(0, 2, 0), position(0, 0, 2)), 3);
    EXPECT_EQ(
        zm_farthest_of_three_points(o, position(2, 0, 0), position(0, 2, 0), position(1, 0, 0)), 2);
}

TEST(SolverConstructions, PerpendicularsAndApexes) {
    // The direction 1e-12 off the x axis is the delicate one: a cross product with x would be
    // almost zero there, and the length check would show the loss.
    for (const unit_vector& v :
         {QOR::x_axis, QOR::z_axis, unit_vector(1, 1e-12, 0), unit_vector(1, 2, 3)}) {
        unit_vector out;
        const unit_vector back = zm_perpendicular_unit_vector(&out, v);
        EXPECT_NEAR(QOR::dot(out, v), 0.0, 1e-12);
        EXPECT_NEAR(out.len(), 1.0, 1e-12);
        // The result is both written through the pointer and returned, and the two must agree.
        EXPECT_EQ(back, out);
    }
    struct row {
        const char* name;
        double sine, cosine;
        position apex;
    };
    const double s45 = std::sqrt(0.5);
    // The base circle has radius 1 at z = 1, and at 45 degrees the apex is 1 away from it. Sine
    // and cosine of opposite signs put it above, at z = 2; equal signs put it below, at z = 0.
    // With sine 0 the origin comes back, which a caller cannot tell from a real apex there. For
    // the flat cone the height, radius * cosine / sine, is only 1e-12, so the apex sits at the
    // base centre.
    const std::vector<row> rows = {
        {"narrowing along the axis", -s45, s45, position(0, 0, 2)},
        {"widening along the axis", s45, s45, position(0, 0, 0)},
        {"inward normal", s45, -s45, position(0, 0, 2)},
        {"a cylinder has no apex", 0.0, 1.0, position(0, 0, 0)},
        {"a flat cone", 1.0, 1e-12, position(0, 0, 1)},
    };
    for (const row& r : rows) {
        const cone c(position(0, 0, 1), QOR::z_axis, vector(1, 0, 0), 1.0, r.sine, r.cosine);
        position out;
        const position back = zm_cone_apex(&out, c);
        EXPECT_LT(QOR::distance(out, r.apex), 1e-12) << r.name;
        EXPECT_EQ(back, out) << r.name;
    }
}

class SolverFaceRoutines : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

TEST_F(SolverFaceRoutines, EdgesBetweenListedFacesAndGroupRemoval) {
    BODY* body = kernel_test::make_block_with_geometry();
    ENTITY_LIST faces;
    get_faces(body, faces);
    // bottom, top, front, right, back, left
    ENTITY_LIST three;
    // Bottom, front and right meet in one corner and touch pairwise, so exactly three edges have a
    // listed face on both sides.
    three.add(faces[0]);
    three.add(faces[2]);
    three.add(faces[3]);
    ENTITY_LIST edges;
    zm_edges_between_listed_faces(three, edges);
    EXPECT_EQ(edges.count(), 3);
    ENTITY_LIST opposite;
    opposite.add(faces[0]);
    opposite.add(faces[1]);
    ENTITY_LIST none;
    // The same list collects the results for two opposite faces and for one face alone, so the
    // count of 0 below covers both calls. The edges of a lone face do not qualify, because their
    // other face is not listed.
    zm_edges_between_listed_faces(opposite, none);
    ENTITY_LIST alone;
    alone.add(faces[0]);
    zm_edges_between_listed_faces(alone, none);
    EXPECT_EQ(none.count(), 0);

    auto* group = new GROUP(faces[0]);
    // Attaching the attribute is what makes a face a member, as the count of 2 confirms.
    new ATTRIB_GROUP(faces[0], group);
    new ATTRIB_GROUP(faces[2], group);
    ASSERT_EQ(group->count(), 2);
    // A snap attribute is added beside the group attribute, because the removal must take both
    // kinds from a face.
    new ATTRIB_ZM_FACE_SNAP(faces[2], 1, static_cast<FACE*>(faces[0]));
    zm_remove_face_group_attribs(body);
    EXPECT_EQ(find_leaf_attrib(faces[2], ATTRIB_ZM_FACE_SNAP_TYPE), nullptr);
    // The group loses its members but still exists as an entity, so the test has to lose it itself
    // before the body is deleted.
    EXPECT_EQ(group->count(), 0);
    EXPECT_EQ(find_attrib(faces[0], ATTRIB_CT_TYPE, ATTRIB_GROUP_TYPE), nullptr);
    EXPECT_EQ(find_attrib(faces[2], ATTRIB_CT_TYPE, ATTRIB_GROUP_TYPE), nullptr);
    group->lose();
    kernel_test::delete_model(body);
}

}  // namespace
