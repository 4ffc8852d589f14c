// The translation cases of a cone or sphere against two neighbours (three
// planes for a cone): the result code, and on 2 both contacts the case
// promises, measured after the moving surface is moved by the output.

#include "tests/heal/solver/case_test_support.hpp"

namespace {

using namespace case_test;

// Cylinders made here are all parallel to z, so contacts between them reduce to circles in the xy
// plane. Two touch from outside when their axes are as far apart as the sum of their radii.
cone cyl_z(double x, double y, double radius) {
    return cylinder(position(x, y, 0), z_axis, radius);
}

// The worst error of the wanted distances from a cylinder's axis to the
// given cylinders' axes.
std::function<double(const cone&)> axis_distances(std::vector<std::pair<cone, double>> wanted) {
    // The list is captured by copy because the parameter ends when this function returns, while
    // the measure is called later.
    return [=](const cone& k) {
        double worst = 0.0;
        for (const auto& [other, distance] : wanted) {
            // Keeping the largest error rather than a sum or mean ties the result to the worst
            // contact, so one good contact cannot hide a bad one. An empty list would give 0.
            worst = std::max(worst, std::abs(axis_distance(k, other) - distance));
        }
        return worst;
    };
}

// The distance is taken at the axis's root point only. That stands for the whole axis as long as
// the axis is parallel to each plane, which holds for the z cylinders and the x and y walls used
// here.
std::function<double(const cone&)> axis_from_planes(std::vector<std::pair<plane, double>> wanted) {
    return [=](const cone& k) {
        double worst = 0.0;
        for (const auto& [p, distance] : wanted) {
            worst = std::max(worst, std::abs(distance_to_plane(k.root_point(), p) - distance));
        }
        return worst;
    };
}

TEST(TwoNeighbourCases, CylinderBetweenNeighbours) {
    const plane wall_x = plane_through(origin, x_axis);
    const plane wall_y = plane_through(origin, y_axis);
    // The gap of 2.5 is wider than the cylinder's diameter of 2, so it cannot touch both walls.
    // The expected place is midway, 1.25 from each, which leaves 0.25 free on either side.
    const plane far_wall_y = plane_through(position(0, 2.5, 0), y_axis);
    // This plane is perpendicular to the cylinder's axis and cuts it wherever the cylinder is
    // moved, so no translation can make the two tangent.
    const plane across_axis = plane_through(origin, z_axis);
    const cone a = cyl_z(0, 0, 1.0);
    // Axes 4 apart leave room for exactly one unit cylinder between them, centred at x = 2 and 2
    // from each.
    const cone b_row = cyl_z(4, 0, 1.0);
    const cone b_triangle = cyl_z(3, 0, 1.0);
    // A unit cylinder can be 2 from both axes only while these are at most 4 apart. At 4.5 no
    // position works, so the row expects a refusal.
    const cone b_far = cyl_z(4.5, 0, 1.0);
    // The third axis lies 2 from both others, which are 3 apart. It sits at x = 1.5, and its
    // height is the root of 2² - 1.5², about 1.323.
    const double apex_y = std::sqrt(4.0 - 2.25);
    // At x = 1 this cylinder touches the wall itself. The moving one must also stand at x = 1 and
    // be 2 away, which gives y = 1 from a start at (1.003, 1.004).
    const cone beside_wall = cyl_z(1, 3, 1.0);
    const std::vector<case_row> rows = {
        method_row("cylinder in a right-angle wedge", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cone_plane_plane,
                   axis_from_planes({{wall_x, 1.0}, {wall_y, 1.0}}), cyl_z(1.004, 1.003, 1.0),
                   wall_x, wall_y),
        method_row("cylinder between parallel planes goes midway", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cone_plane_plane,
                   axis_from_planes({{wall_y, 1.25}, {far_wall_y, 1.25}}), cyl_z(0.5, 1.254, 1.0),
                   wall_y, far_wall_y),
        method_row("cylinder whose cross-section is parallel to a plane", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_cone_plane_plane, nullptr, cyl_z(1.004, 1.003, 1.0),
                   wall_x, across_axis),
        method_row("cylinder against a wall and a parallel cylinder", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cone_plane_cone,
                   std::function<double(const cone&)>([=](const cone& k) {
                       // The wall fixes x and the neighbour then fixes y. Taking the larger error
                       // keeps a solution that meets only one of them from passing.
                       return std::max(std::abs(distance_to_plane(k.root_point(), wall_x) - 1.0),
                                       std::abs(axis_distance(k, beside_wall) - 2.0));
                   }),
                   cyl_z(1.003, 1.004, 1.0), wall_x, beside_wall),
        method_row("three equal cylinders in a row", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cone_cone_cone,
                   axis_distances({{a, 2.0}, {b_row, 2.0}}), cyl_z(2.003, 0.004, 1.0), a, b_row),
        method_row("three equal cylinders in a triangle", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cone_cone_cone,
                   axis_distances({{a, 2.0}, {b_triangle, 2.0}}), cyl_z(1.503, apex_y + 0.002, 1.0),
                   a, b_triangle),
        method_row("neighbours too far apart for one cylinder to touch both", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_cone_cone_cone, nullptr, cyl_z(2.0, 0.003, 1.0), a,
                   b_far),
    };
    run_rows(rows);
}

TEST(TwoNeighbourCases, ConeAgainstThreePlanes) {
    const plane left = plane_through(position(-1, 0, 0), x_axis);
    // The walls are 2 apart, exactly the cylinder's diameter, so they fix x = 0 and leave y free.
    // The floor at y = -1 then fixes y = 0, and the three contacts agree on one place.
    const plane right = plane_through(position(1, 0, 0), x_axis);
    const plane floor_plane = plane_through(position(0, -1, 0), y_axis);
    const std::vector<case_row> rows = {
        {"cylinder into the incircle of two walls and a floor", SNAP_MOVED,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             return s.translate_cone_three_planes(cyl_z(0.003, -0.002, 1.0), left, right,
                                                  floor_plane, out);
         },
         [=](const ZM_Trans& out) {
             // The output is a motion relative to the start, so it must be applied to the same
             // cylinder at (0.003, -0.002) that was given to the solver. The two literals have to
             // change together.
             return axis_from_planes({{left, 1.0}, {right, 1.0}, {floor_plane, 1.0}})(
                 moved(cyl_z(0.003, -0.002, 1.0), out));
         }},
        {"three parallel planes have no incircle", SNAP_UNREACHABLE,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             // With the third plane at x = 3 all three constrain x alone: a cylinder centred
             // between the first two is 3 from the last, not 1. No measure is given since a
             // refusal promises no contact.
             return s.translate_cone_three_planes(cyl_z(0, 0, 1.0), left, right,
                                                  plane_through(position(3, 0, 0), x_axis), out);
         }},
    };
    run_rows(rows);
}

TEST(TwoNeighbourCases, SphereBetweenNeighbours) {
    const torus ring(origin, z_axis, 5.0, 1.0);
    // The two spines of radius 5 have centres 8 apart and cross at x = 4, y = 3 and y = -3, as 4²
    // + 3² = 5². The start near y = 3 selects the crossing that the row expects.
    const torus second_ring(position(8, 0, 0), z_axis, 5.0, 1.0);
    // The point is copied into the measure because the rows pass temporaries.
    auto centre_at = [](const position& p) {
        return std::function<double(const sphere&)>(
            [=](const sphere& s) { return QOR::distance(s.centre(), p); });
    };
    // A sphere fits a pipe or tube all round only with an equal radius and its centre on the axis
    // or spine. Its place is thus where the two centre curves meet, and a pipe of radius 1.5 or a
    // sphere of radius 2 is refused however close the start is.
    const std::vector<case_row> rows = {
        method_row("sphere where two pipes cross", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_sphere_cone_cone, centre_at(origin),
                   sphere(position(0.003, 0.004, 0), 1.0), cylinder(origin, x_axis, 1.0),
                   cylinder(origin, y_axis, 1.0)),
        method_row("sphere between pipes of radii 1 and 1.5", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_sphere_cone_cone, nullptr,
                   sphere(position(0.003, 0.004, 0), 1.0), cylinder(origin, x_axis, 1.0),
                   cylinder(origin, y_axis, 1.5)),
        method_row("sphere where a pipe meets a tube", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_sphere_cone_torus, centre_at(position(5, 0, 0)),
                   sphere(position(5.003, 0.002, 0), 1.0), cylinder(position(5, 0, 0), y_axis, 1.0),
                   ring),
        method_row("sphere where two tubes meet", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_sphere_torus_torus, centre_at(position(4, 3, 0)),
                   sphere(position(4.003, 3.002, 0), 1.0), ring, second_ring),
        method_row("sphere of another size than the tubes", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_sphere_torus_torus, nullptr,
                   sphere(position(4.003, 3.002, 0), 2.0), ring, second_ring),
    };
    run_rows(rows);
}

TEST(TwoNeighbourCases, AligningDirections) {
    const ZM_Snap_Solver solver(nullptr);
    ZM_Trans out;
    // Directions are compared as lines without a sense, so z and -z already agree. The answer is
    // 0, and the output must be the identity rather than a half turn.
    EXPECT_EQ(solver.rotation_aligning_directions(z_axis, -z_axis, &out), 0);
    EXPECT_TRUE(out.transform().is_identity());
    for (const QOR::unit_vector& target :
         {x_axis, tilted(z_axis, x_axis, 0.3), tilted(-z_axis, y_axis, 0.2)}) {
        // The assertion stops the test when no rotation is reported, so the angle below is never
        // read from an output left by an earlier call.
        ASSERT_EQ(solver.rotation_aligning_directions(z_axis, target, &out), 1);
        // The rotated direction is compared as a line as well, so ending along the target or
        // exactly against it both pass.
        EXPECT_LE(line_angle(z_axis * out.transform(), target), angle_tol);
    }
}

}  // namespace
