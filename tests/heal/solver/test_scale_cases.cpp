// The scale cases: the result code of each case, and on 2 the length the
// case promises (a radius, an equator, a gap filled), measured on the moving
// surface after the output is applied.

#include "tests/heal/solver/case_test_support.hpp"

namespace {

using namespace case_test;

// Checks a solver's scale methods against tables of small geometric set-ups whose right answer can
// be worked out by hand. The helpers build measures that return how far a surface is from a wanted
// length, so zero is an exact hit. In a row the moving surface comes first and its fixed
// neighbours follow; a row expecting SNAP_MOVED carries a measure, while a row expecting another
// code passes nullptr because no length is promised. Each table goes to run_rows, and the last
// test calls the solver directly to inspect the output transform itself.
std::function<double(const cone&)> cone_radius_is(double wanted) {
    return [=](const cone& k) { return std::abs(radius_of(k) - wanted); };
}

// The inner absolute value drops the sign of the radius, so a sphere with a negative radius is
// measured by its size; the outer one turns the difference into an error.
std::function<double(const sphere&)> sphere_radius_is(double wanted) {
    return [=](const sphere& s) { return std::abs(std::abs(s.radius()) - wanted); };
}

std::function<double(const torus&)> tube_is(double wanted) {
    return [=](const torus& t) { return std::abs(std::abs(t.minor_radius()) - wanted); };
}

std::function<double(const torus&)> inner_equator_is(double wanted) {
    return [=](const torus& t) {
        return std::abs(std::abs(t.major_radius() - t.minor_radius()) - wanted);
    };
}

cone cyl_z(double x, double radius) {
    return cylinder(position(x, 0, 0), z_axis, radius);
}

TEST(ScaleCases, OneNeighbour) {
    // The expected lengths follow from these two radii: the hole has radius 5 - 2 = 3, the outer
    // equator 5 + 2 = 7, and the tube 2. Starting radii such as 7.0005, 2.0005 and 3.0004 are each
    // a little off one of them.
    const torus ring(origin, z_axis, 5.0, 2.0);
    // A half-angle of 0.3 makes this a cone with no single radius to match, unlike the cylinders
    // in the table, which are cones too as far as the solver's methods are concerned. It serves
    // both the torus row and the sphere row.
    const cone true_cone = cone_from_apex(position(0, 0, -4), x_axis, 0.3, 2.0);
    const std::vector<case_row> rows = {
        method_row("cylinder around a coaxial torus", SNAP_MOVED, &ZM_Snap_Solver::scale_cone_torus,
                   cone_radius_is(7.0), cylinder(origin, z_axis, 7.0005), ring),
        method_row("cylinder across a torus continues the tube", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_cone_torus, cone_radius_is(2.0),
                   cylinder(position(5, 0, 0), y_axis, 2.0005), ring),
        method_row("true cone across a torus: nothing to change", SNAP_HOLDS,
                   &ZM_Snap_Solver::scale_cone_torus, nullptr, true_cone, ring),
        method_row("sphere in a cylinder", SNAP_MOVED, &ZM_Snap_Solver::scale_sphere_cone,
                   sphere_radius_is(1.0), sphere(position(1, 2, 3), 1.0005),
                   cylinder(origin, x_axis, 1.0)),
        method_row("sphere against a true cone: nothing to change", SNAP_HOLDS,
                   &ZM_Snap_Solver::scale_sphere_cone, nullptr, sphere(position(1, 2, 3), 1.0005),
                   true_cone),
        method_row("sphere filling the tube already", SNAP_HOLDS,
                   &ZM_Snap_Solver::scale_sphere_torus, nullptr, sphere(position(5, 0, 0), 2.0),
                   ring),
        method_row("sphere in the hole of a torus", SNAP_MOVED, &ZM_Snap_Solver::scale_sphere_torus,
                   sphere_radius_is(3.0), sphere(origin, 3.0004), ring),
        method_row("sphere with nothing in reach: nothing to change", SNAP_HOLDS,
                   &ZM_Snap_Solver::scale_sphere_torus, nullptr, sphere(origin, 10.0), ring),
        method_row("concentric tori with equal inner equators", SNAP_HOLDS,
                   &ZM_Snap_Solver::scale_torus_torus_concentric, nullptr,
                   torus(origin, z_axis, 6.0, 2.0), torus(origin, z_axis, 5.0, 1.0)),
        method_row("concentric tori with nearly equal inner equators", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_torus_torus_concentric, inner_equator_is(4.0004),
                   torus(origin, z_axis, 5.0, 1.0), torus(origin, z_axis, 5.0004, 1.0)),
        method_row("tori apart: not concentric, nothing to change", SNAP_HOLDS,
                   &ZM_Snap_Solver::scale_torus_torus_concentric, nullptr,
                   torus(position(20, 0, 0), z_axis, 5.0, 1.0), ring),
        method_row("tori apart with nearly equal tubes", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_torus_torus, tube_is(1.0005),
                   torus(position(20, 0, 0), z_axis, 5.0, 1.0), torus(origin, z_axis, 5.0, 1.0005)),
        method_row("tori apart with very different tubes: nothing to change", SNAP_HOLDS,
                   &ZM_Snap_Solver::scale_torus_torus, nullptr,
                   torus(position(20, 0, 0), z_axis, 5.0, 1.0), ring),
    };
    run_rows(rows);
}

TEST(ScaleCases, CylinderBetweenNeighbours) {
    const cone a = cyl_z(0.0, 1.0);
    const plane floor_plane = plane_through(origin, z_axis);
    // The normal (0, 1, 1) tilts this plane 45 degrees from the floor, so there is no constant
    // distance between the two. The same pair serves two rows: a cylinder gets SNAP_HOLDS and a
    // true cone gets SNAP_NO_RULE.
    const plane slanted = plane_through(position(0, 0, 2), QOR::normalise(vector(0, 1, 1)));
    auto row_gap = [&](double spacing) { return cyl_z(spacing, 1.0); };
    // Placing the axis halfway leaves equal room on both sides. With outer cylinders of radius 1
    // the free radius is (spacing - 2) / 2, so 4.0016 gives 1.0008; as the middle cylinder starts
    // at radius 1, that number is also the scale it needs.
    auto between = [&](double spacing) { return cyl_z(spacing / 2.0, 1.0); };
    const cone along_x = cylinder(position(0, 0, 1), x_axis, 1.0);
    // The cylinder between plane and cylinder: the plane faces down onto the
    // gap of 2 between itself and the lower cylinder's top.
    const plane ceiling = plane_through(origin, -z_axis);
    // With its axis at z = 3 and radius 1, this cylinder comes nearest to the plane z = 0 at z =
    // 2. The gap of 2 takes a cylinder of radius 1.0 centred at z = 1, which is what the row
    // expects from 0.9995.
    const cone below = cylinder(position(0, 0, 3), x_axis, 1.0);
    // The rows straddle the largest scale allowed. Among cylinders 1.0009 is accepted and 1.0012
    // (spacing 4.0024) is not; between planes 1.0008 is accepted and 1.0011 (2.0022 / 2) is not. A
    // spacing of 4.1 would need 1.05 and gives SNAP_HOLDS rather than SNAP_UNREACHABLE. Changing
    // the limit means choosing these spacings again.
    const std::vector<case_row> rows = {
        method_row("three cylinders in a row a little over 4 apart", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_cone_cone_cone, cone_radius_is(1.0008), between(4.0016),
                   a, row_gap(4.0016)),
        method_row("three cylinders: scale just inside the maximum", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_cone_cone_cone, cone_radius_is(1.0009), between(4.0018),
                   a, row_gap(4.0018)),
        method_row("three cylinders: scale just outside the maximum", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::scale_cone_cone_cone, nullptr, between(4.0024), a,
                   row_gap(4.0024)),
        method_row("three cylinders 4.1 apart: out of the band", SNAP_HOLDS,
                   &ZM_Snap_Solver::scale_cone_cone_cone, nullptr, between(4.1), a, row_gap(4.1)),
        method_row("a true cone among cylinders", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::scale_cone_cone_cone, nullptr, between(4.0016), a,
                   cone_from_apex(position(4, 0, 0), z_axis, 0.3, 2.0)),
        method_row("cylinder between a plane and a cylinder", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_cone_plane_cone, cone_radius_is(1.0),
                   cylinder(position(0, 0, 1), x_axis, 0.9995), ceiling, below),
        method_row("cylinder between parallel planes a little over 2 apart", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_cone_plane_plane, cone_radius_is(1.0008), along_x,
                   floor_plane, plane_through(position(0, 0, 2.0016), z_axis)),
        method_row("cylinder between parallel planes: just outside the maximum scale",
                   SNAP_UNREACHABLE, &ZM_Snap_Solver::scale_cone_plane_plane, nullptr, along_x,
                   floor_plane, plane_through(position(0, 0, 2.0022), z_axis)),
        method_row("cylinder between non-parallel planes: nothing to change", SNAP_HOLDS,
                   &ZM_Snap_Solver::scale_cone_plane_plane, nullptr, along_x, floor_plane, slanted),
        method_row("true cone between planes has no rule", SNAP_NO_RULE,
                   &ZM_Snap_Solver::scale_cone_plane_plane, nullptr,
                   cone_from_apex(origin, z_axis, 0.3, 2.0), floor_plane, slanted),
    };
    run_rows(rows);
}

TEST(ScaleCases, ConeAgainstThreePlanes) {
    // Two parallel walls 2 apart and a floor: the incircle of their traces
    // has radius 1 and its centre on the base centre. The base circle must
    // become that incircle wherever the model sits.
    std::vector<case_row> rows;
    // The same layout is built at the origin and far from it, so a calculation that mixes up world
    // coordinates with offsets from the base centre shows in the second pass.
    for (const position& at : {origin, position(1000, -2000, 500)}) {
        const cone c = cylinder(at, z_axis, 0.9995);
        const plane left = plane_through(at + vector(-1, 0, 0), x_axis);
        const plane right = plane_through(at + vector(1, 0, 0), x_axis);
        // The floor lies 1 below the centre and the walls 1 to either side, so the circle of
        // radius 1 about the base centre touches all three traces. The cylinder starts at 0.9995
        // and needs to grow by a factor of about 1.0005.
        const plane floor_plane = plane_through(at + vector(0, -1, 0), y_axis);
        const std::string where = " at " + at.to_string();
        rows.push_back(method_row(
            "cylinder between two walls and a floor" + where, SNAP_MOVED,
            &ZM_Snap_Solver::scale_cone_three_planes,
            std::function<double(const cone&)>([=](const cone& k) {
                // The radius alone would not show that the cylinder has drifted off the centre, so
                // the measure starts from the radius error and then takes the largest error over
                // the three plane distances as well.
                double worst = std::abs(radius_of(k) - 1.0);
                // The addresses are those of the copies held by the lambda, not of the loop's own
                // planes. This matters because run_rows is called after the loop, when the planes
                // of both passes are gone; capturing by reference would leave dangling pointers.
                for (const plane* pl : {&left, &right, &floor_plane}) {
                    // Both walls have normals along +x, so the axis lies in front of the left one
                    // and behind the right one. The absolute value makes the side irrelevant.
                    worst = std::max(worst, std::abs(distance_to_plane(k.root_point(), *pl) - 1.0));
                }
                return worst;
            }),
            c, left, right, floor_plane));
        // The third plane is at x + 3, parallel to the walls at x - 1 and x + 1. A circle can
        // touch at most two distinct parallel lines, so no radius satisfies all three.
        rows.push_back(method_row("three parallel planes have no incircle" + where,
                                  SNAP_UNREACHABLE, &ZM_Snap_Solver::scale_cone_three_planes,
                                  nullptr, c, left, right,
                                  plane_through(at + vector(3, 0, 0), x_axis)));
    }
    run_rows(rows);
}

TEST(ScaleCases, TorusAndSphereBetweenNeighbours) {
    const torus ring(origin, z_axis, 5.0, 1.0);
    // Its axis is the x axis and that of the first ring is the z axis, so the two cross at the
    // origin, where the second sphere row puts its centre.
    const torus across_ring(position(20, 0, 0), x_axis, 5.0, 1.0);
    const sphere on_centre(origin, 3.0);
    // A sphere centred where the axes cross touches the first tube when its
    // radius is the distance from there to the spine less the tube.
    auto touches_first_tube = [&](const sphere& s) {
        // The spine is 5 from the origin and the tube is 1, so the wanted radius is 4, reached
        // from 3.9995.
        return std::abs(distance_to_spine(origin, ring) - 1.0 - std::abs(s.radius()));
    };
    // Sphere of radius 3 in the hole of a torus (5, 1), a torus of tube 1
    // touching both: its tube centre lies 4 from the sphere centre and 2 from
    // the fixed spine point 5 away, so its spine radius is 4 cos(beta).
    const double cos_beta = (16.0 + 25.0 - 4.0) / (2.0 * 4.0 * 5.0);
    const double touching_major = 4.0 * cos_beta;
    const torus nearly_touching(origin, z_axis, touching_major + 0.0005, 1.0);
    // A torus whose major radius is three times its tube, inside a cone of
    // half-angle 0.3 with its apex at the origin, resting on the plane z = 10
    // and touching the cone: (10 - r) sin a = r + R cos a.
    const double sin_a = std::sin(0.3);
    const double cos_a = std::cos(0.3);
    // Putting R = 3r into the contact equation gives 10 sin a = r (1 + sin a + 3 cos a), solved
    // here for r. The tube comes to about 0.710 and the major radius to about 2.130.
    const double in_cone_tube = 10.0 * sin_a / (1.0 + sin_a + 3.0 * cos_a);
    const cone apex_cone = cone_from_apex(origin, z_axis, 0.3, 2.0);
    const plane cap = plane_through(position(0, 0, 10), z_axis);
    // The equation takes the torus centre to be at height 10 - r, that is, resting on the cap. The
    // result is how far the two sides differ, not a length on the torus.
    const std::function<double(const torus&)> in_cone_rests_on_plane = [=](const torus& t) {
        const double r = std::abs(t.minor_radius());
        return std::abs((10.0 - r) * sin_a - r - t.major_radius() * cos_a);
    };
    // A torus resting on z = 0 whose tube touches a sphere of radius 4 at
    // height 5 on its axis: (5 - r)^2 + R^2 = (4 + r)^2.
    const std::function<double(const torus&)> touches_sphere_on_floor = [](const torus& t) {
        const double r = std::abs(t.minor_radius());
        // A tube of 1 and a major radius of 3 satisfy this: hypot(4, 3) = 5 = 4 + 1. The row
        // starts from 1.0004 and 3.0012, which keeps the ratio of three.
        return std::abs(std::hypot(5.0 - r, t.major_radius()) - (4.0 + r));
    };
    // Starting surfaces keep the contacts they already have. The torus in the cone has its tube
    // enlarged by 0.0004 and its centre lowered by the same amount, so it still rests on z = 10,
    // and its major radius stays three times the tube.
    const std::vector<case_row> rows = {
        method_row("sphere filling the first tube", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_sphere_torus_torus, sphere_radius_is(1.0),
                   sphere(position(5, 0, 0), 1.0005), ring, across_ring),
        method_row("sphere where the axes of two tori cross", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_sphere_torus_torus,
                   std::function<double(const sphere&)>(touches_first_tube), sphere(origin, 3.9995),
                   ring, across_ring),
        method_row("torus seated across a cylinder", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_torus_cone_plane, tube_is(1.0),
                   torus(origin, z_axis, 5.0, 1.0005), cylinder(position(5, 0, 0), y_axis, 1.0),
                   plane_through(origin, z_axis)),
        method_row("torus around a coaxial cylinder", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_torus_cone_plane, inner_equator_is(4.0004), ring,
                   cylinder(origin, z_axis, 4.0004), plane_through(origin, z_axis)),
        method_row("torus against a true cone at a slant", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::scale_torus_cone_plane, nullptr, ring,
                   cone_from_apex(origin, x_axis, 0.3, 2.0), plane_through(origin, z_axis)),
        method_row("torus resting on a plane, inside a cone, below its apex", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_torus_cone_plane, in_cone_rests_on_plane,
                   torus(position(0, 0, 10.0 - in_cone_tube - 0.0004), z_axis,
                         3.0 * (in_cone_tube + 0.0004), in_cone_tube + 0.0004),
                   apex_cone, cap),
        method_row("torus resting on a plane and touching a sphere above it", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_torus_sphere_plane, touches_sphere_on_floor,
                   torus(position(0, 0, 1.0004), z_axis, 3.0012, 1.0004),
                   sphere(position(0, 0, 5), 4.0), plane_through(origin, z_axis)),
        method_row("torus against a sphere centred on the plane", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::scale_torus_sphere_plane, nullptr, ring,
                   sphere(position(0, 0, 0), 2.0), plane_through(origin, z_axis)),
        method_row("torus against a sphere that sits on a second torus", SNAP_MOVED,
                   &ZM_Snap_Solver::scale_torus_sphere_torus,
                   std::function<double(const torus&)>([=](const torus& t) {
                       // Both radii count: the major one must reach 3.7 while the tube stays at 1.
                       // Scaling the whole torus by 3.7 / 3.7005 would get the first right but
                       // shrink the tube by about 0.00014, which the larger of the two errors
                       // exposes.
                       return std::max(std::abs(t.major_radius() - touching_major),
                                       std::abs(t.minor_radius() - 1.0));
                   }),
                   nearly_touching, on_centre, ring),
        method_row("torus against a sphere off the second torus: the torus scales instead",
                   SNAP_MOVED, &ZM_Snap_Solver::scale_torus_sphere_torus, inner_equator_is(3.0004),
                   torus(origin, z_axis, 5.0, 2.0), sphere(position(0.5, 0, 0), 3.0004), ring),
    };
    run_rows(rows);
}

// Looks at how the result is expressed, which a measure on the finished torus cannot show: the
// correction has to sit in the major scale, with the rigid transform and the minor scale left
// neutral.
TEST(ScaleCases, OnlyTheMajorRadiusOfTheTorusChanges) {
    const torus ring(origin, z_axis, 5.0, 1.0);
    const double touching_major = 4.0 * (16.0 + 25.0 - 4.0) / (2.0 * 4.0 * 5.0);
    const ZM_Snap_Solver solver(nullptr);
    ZM_Trans out;
    // The assertion ends the test on another result code, so the output is read only after the
    // solver has reported a change.
    ASSERT_EQ(
        static_cast<int>(solver.scale_torus_sphere_torus(
            torus(origin, z_axis, touching_major + 0.0005, 1.0), sphere(origin, 3.0), ring, &out)),
        2);
    EXPECT_TRUE(out.transform().is_identity());
    EXPECT_DOUBLE_EQ(out.get_minor_scale(), 1.0);
    // The factor multiplies the starting major radius of 3.7005 to give 3.7, so it is about
    // 0.999865. The margin of 1e-12 leaves room for rounding only.
    EXPECT_NEAR(out.get_major_scale(), touching_major / (touching_major + 0.0005), 1e-12);
}

}  // namespace
