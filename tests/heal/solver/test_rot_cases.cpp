// The rotation cases: the result code of each case, and on 2 the angle the
// case promises, measured between the directions after the moving surface
// is turned by the output.

#include "platform/base/errors.hpp"
#include "tests/heal/solver/case_test_support.hpp"

namespace {

using namespace case_test;

// A plane tangent to a cylinder has its normal at this angle to the axis. For a cone the
// half-angle is taken off it, as the tangent plane contains a generator.
constexpr double half_pi = M_PI / 2.0;

// A rotation row: the property it measures is an angle.
template <class... Args>
case_row angle_row(Args&&... args) {
    case_row row = method_row(std::forward<Args>(args)...);
    // The deviation is in radians, so the tolerance that method_row leaves in the row is replaced
    // by the angular one.
    row.tolerance = angle_tol;
    return row;
}

// The angle between u and v minus the wanted one.
std::function<double(const plane&)> normal_at(const vector& v, double wanted) {
    // The capture copies v and wanted. Rows pass temporaries such as a tilted axis, which are gone
    // by the time the row is run.
    return [=](const plane& p) { return std::abs(line_angle(p.normal(), v) - wanted); };
}

// The same measure for a moving cone or cylinder, taken from its axis. The parameter type has to
// match the surface that the row's solver method moves.
std::function<double(const cone&)> cone_axis_at(const vector& v, double wanted) {
    return [=](const cone& k) { return std::abs(line_angle(k.direction(), v) - wanted); };
}

// For a moving torus, whose normal is its axis of revolution.
std::function<double(const torus&)> torus_axis_at(const vector& v, double wanted) {
    return [=](const torus& t) { return std::abs(line_angle(t.normal(), v) - wanted); };
}

// In these rows the moving surface comes before the fixed one, and the property is measured on the
// moving one. The plane against a tilted torus is therefore compared with the torus's tilted axis
// and not with z.
TEST(RotationCases, OneNeighbour) {
    const plane flat = plane_through(origin, z_axis);
    const cone cyl_x = cylinder(origin, x_axis, 1.0);
    // Half-angle 0.3, so a tangent plane's normal lies pi/2 - 0.3, about 1.2708, from z. The row
    // that starts at -0.3 + 0.0007 from x is 0.0007 short of that; a normal along z is the whole
    // 1.2708 away.
    const cone cone_z = cone_from_apex(origin, z_axis, 0.3, 2.0);
    const torus ring(origin, z_axis, 5.0, 1.0);
    // The argument is the turn needed to become parallel to flat. 0.00099 is accepted and 0.00101
    // refused, which pins the solver's default maximum angle between the two.
    auto plane_tilted = [&](double a) { return plane_through(origin, tilted(z_axis, x_axis, a)); };
    // The centre and major radius differ from those of ring, so a row passes on direction alone. A
    // tilt of half_pi + 0.0008 has to turn back by 0.0008 to stand across the ring's axis.
    auto torus_tilted = [&](double a) {
        return torus(position(3, 0, 0), tilted(z_axis, y_axis, a), 4.0, 1.0);
    };
    // The half-angle comes first and the tilt second: cone_tilted(0.1, 0.4005) is a narrow cone
    // leaning 0.4005 from z.
    auto cone_tilted = [&](double half, double a) {
        return cone_from_apex(position(0, 0, 5), tilted(z_axis, x_axis, a), half, 2.0);
    };
    // Two cones fit when their axes meet at the sum or the difference of their half-angles. For
    // 0.1 and 0.3 these are 0.4 and 0.2, so an axis angle of 0.4005 needs a turn of 0.0005, while
    // parallel axes are at least 0.2 away and cannot be reached. Equal half-angles have difference
    // 0, so parallel axes hold. Half-angles 0.3 and 0.3005 make coaxial cones turn apart by
    // 0.0005.
    const std::vector<case_row> rows = {
        angle_row("parallel planes", SNAP_HOLDS, &ZM_Snap_Solver::rot_plane_plane,
                  normal_at(z_axis, 0.0), plane_tilted(0.0), flat),
        angle_row("plane tilted within the maximum angle", SNAP_MOVED,
                  &ZM_Snap_Solver::rot_plane_plane, normal_at(z_axis, 0.0), plane_tilted(0.0005),
                  flat),
        angle_row("plane tilted just inside the maximum angle", SNAP_MOVED,
                  &ZM_Snap_Solver::rot_plane_plane, normal_at(z_axis, 0.0), plane_tilted(0.00099),
                  flat),
        angle_row("plane tilted just outside the maximum angle", SNAP_UNREACHABLE,
                  &ZM_Snap_Solver::rot_plane_plane, normal_at(z_axis, 0.0), plane_tilted(0.00101),
                  flat),
        angle_row("opposite planes count as parallel", SNAP_HOLDS, &ZM_Snap_Solver::rot_plane_plane,
                  normal_at(z_axis, 0.0), plane_through(origin, -z_axis), flat),
        angle_row("plane against a cylinder: normal across the axis", SNAP_MOVED,
                  &ZM_Snap_Solver::rot_plane_cone, normal_at(x_axis, half_pi),
                  plane_through(position(0, 0, 1), tilted(z_axis, x_axis, 0.0004)), cyl_x),
        angle_row("plane against a cone: normal at pi/2 minus the half-angle", SNAP_MOVED,
                  &ZM_Snap_Solver::rot_plane_cone, normal_at(z_axis, half_pi - 0.3),
                  plane_through(origin, tilted(x_axis, z_axis, -0.3 + 0.0007)), cone_z),
        angle_row("plane against a cone far from tangent", SNAP_UNREACHABLE,
                  &ZM_Snap_Solver::rot_plane_cone, normal_at(z_axis, half_pi - 0.3), flat, cone_z),
        angle_row("plane against a torus tilted 0.0005", SNAP_MOVED,
                  &ZM_Snap_Solver::rot_plane_torus, normal_at(tilted(z_axis, y_axis, 0.0005), 0.0),
                  flat, torus_tilted(0.0005)),
        angle_row("plane against a torus tilted twice the maximum angle", SNAP_UNREACHABLE,
                  &ZM_Snap_Solver::rot_plane_torus, normal_at(z_axis, 0.0), flat,
                  torus_tilted(0.002)),
        angle_row("parallel cones with half-angles 0.3 and 0.1", SNAP_UNREACHABLE,
                  &ZM_Snap_Solver::rot_cone_cone, cone_axis_at(z_axis, 0.4), cone_tilted(0.3, 0.0),
                  cone_from_apex(position(4, 0, 0), z_axis, 0.1, 2.0)),
        angle_row("parallel cones with equal half-angles", SNAP_HOLDS,
                  &ZM_Snap_Solver::rot_cone_cone, cone_axis_at(z_axis, 0.0), cone_tilted(0.3, 0.0),
                  cone_from_apex(position(4, 0, 0), z_axis, 0.3, 2.0)),
        angle_row("cones whose axes meet at nearly the sum of the half-angles", SNAP_MOVED,
                  &ZM_Snap_Solver::rot_cone_cone, cone_axis_at(z_axis, 0.4),
                  cone_tilted(0.1, 0.4005), cone_z),
        angle_row("coaxial cones whose half-angles nearly agree", SNAP_MOVED,
                  &ZM_Snap_Solver::rot_cone_cone, cone_axis_at(z_axis, 0.0005),
                  cone_from_apex(origin, z_axis, 0.3, 2.0),
                  cone_from_apex(origin, z_axis, 0.3005, 3.0)),
        angle_row("skew cones whose axis angle already fits", SNAP_HOLDS,
                  &ZM_Snap_Solver::rot_cone_cone, cone_axis_at(z_axis, 0.4),
                  cone_from_apex(position(0, 3, 1), tilted(z_axis, x_axis, 0.4), 0.3, 2.0),
                  cone_from_apex(origin, z_axis, 0.1, 2.0)),
        angle_row("cone nearly coaxial with a torus", SNAP_MOVED, &ZM_Snap_Solver::rot_cone_torus,
                  cone_axis_at(z_axis, 0.0), cone_tilted(0.3, 0.0006), ring),
        angle_row("cone nearly across a torus axis", SNAP_MOVED, &ZM_Snap_Solver::rot_cone_torus,
                  cone_axis_at(z_axis, half_pi), cone_tilted(0.3, half_pi - 0.0006), ring),
        angle_row("cone at a slant to a torus", SNAP_UNREACHABLE, &ZM_Snap_Solver::rot_cone_torus,
                  cone_axis_at(z_axis, 0.0), cone_tilted(0.3, 0.5), ring),
        angle_row("tori nearly coaxial", SNAP_MOVED, &ZM_Snap_Solver::rot_torus_torus,
                  torus_axis_at(z_axis, 0.0), torus_tilted(0.0008), ring),
        angle_row("tori with nearly perpendicular axes", SNAP_MOVED,
                  &ZM_Snap_Solver::rot_torus_torus, torus_axis_at(z_axis, half_pi),
                  torus_tilted(half_pi + 0.0008), ring),
    };
    run_rows(rows);
}

TEST(RotationCases, DegenerateConeRaises) {
    cone flat_cone = cone_from_apex(origin, z_axis, 0.3, 2.0);
    // A zero sine alone describes a cylinder, which is valid. The cosine has to be zero as well
    // before no half-angle can be derived.
    flat_cone.set_sine_angle(0.0);
    flat_cone.set_cosine_angle(0.0);
    // Built without a body, as the cases work from the surfaces passed to them. Being const, it
    // also shows that they leave the solver's own state alone.
    const ZM_Snap_Solver solver(nullptr);
    ZM_Trans out;
    // Here the degenerate cone is the fixed neighbour; in the next call it is the moving surface,
    // so both argument positions are covered.
    EXPECT_THROW(solver.rot_plane_cone(plane_through(origin, z_axis), flat_cone, &out),
                 obri_exception);
    EXPECT_THROW(solver.rot_cone_cone(flat_cone, cylinder(origin, x_axis, 1.0), &out),
                 obri_exception);
}

// The moving surface is again the first argument and its fixed neighbours follow. The neighbours
// have to be consistent with one another, since one turn must satisfy them together.
TEST(RotationCases, TwoAndThreeNeighbours) {
    const cone axis_x = cylinder(origin, x_axis, 1.0);
    // Its axis is 1.5 from that of axis_x, less than the radii's sum of 2, so the circles overlap
    // and no tangent can pass between them. That leaves tangents with both cylinders on one side,
    // whose normal is across y.
    const cone beside = cylinder(position(0, 1.5, 0), x_axis, 1.0);
    const cone far_beside = cylinder(position(0, 4, 0), x_axis, 1.0);
    // The axes are 2 apart, the sum of the radii, so the plane z = 1 touches both cylinders. At
    // 2.5 the facing sides lie at z = 1 and z = 1.5, and no plane across z touches both.
    const cone above_y = cylinder(position(0, 0, 2), y_axis, 1.0);
    const cone above_y_far = cylinder(position(0, 0, 2.5), y_axis, 1.0);
    // Cylinders and true cones share the type cone; the nonzero sine is what sets this one apart
    // in the rows that expect a refusal.
    const cone true_cone = cone_from_apex(origin, z_axis, 0.3, 2.0);
    // Tilted towards x, the axis of axis_x, so its normal is 0.0004 short of perpendicular to that
    // axis but already across y.
    const plane top = plane_through(position(0, 0, 1), tilted(z_axis, x_axis, 0.0004));
    const plane px = plane_through(origin, x_axis);
    const plane py = plane_through(origin, y_axis);
    const plane pz = plane_through(origin, z_axis);
    // 3 above pz, although the cylinder between them has diameter 2. The row still expects a turn,
    // so spacing plays no part in this case.
    const plane pz_high = plane_through(position(0, 0, 3), z_axis);
    // Its normal lies in the plane of the y and z normals, so one direction, x, is perpendicular
    // to the three of them.
    const plane pyz = plane_through(origin, QOR::normalise(vector(0, 1, 1)));
    const cone leaning = cylinder(position(0, 0, 1), tilted(x_axis, z_axis, 0.0005), 1.0);
    // Crossing tangent of two unit circles 4 apart: the normal makes pi/3
    // with the line between the centres.
    const plane crossing = plane_through(
        position(0, 2, 0),
        tilted(QOR::normalise(vector(0, -std::cos(M_PI / 3 + 0.0006), std::sin(M_PI / 3 + 0.0006))),
               x_axis, 0.0003));
    // The inner capture copies the plane and both cylinders, because one row passes a cylinder
    // built in the call itself.
    auto solve_two_cyl = [](const plane& p, const cone& a, const cone& b) {
        return [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
            return s.rot_plane_two_cylinders(p, a, b, out);
        };
    };
    // Plane turned from tangent to the fixed cone N to tangent to cone K.
    const cone k_off = cone_from_apex(position(5, 0, 0), tilted(z_axis, x_axis, 0.0005), 0.3, 2.0);
    // The normal is pi/2 - 0.3 from z, which is tangency in angle to true_cone. Against the axis
    // of k_off it is pi/2 - 0.2995, leaving a turn of 0.0005.
    const plane cone_tangent = plane_through(origin, tilted(x_axis, z_axis, -0.3));
    const std::vector<case_row> rows = {
        {"plane against two coaxial cylinders: only made parallel", SNAP_MOVED,
         solve_two_cyl(top, axis_x, cylinder(position(1, 0, 0), x_axis, 2.0)),
         [=](const ZM_Trans& out) {
             // Coaxial cylinders of radii 1 and 2 have no common tangent plane, so being parallel
             // to the axis is the most that can be checked.
             return std::abs(line_angle(moved(top, out).normal(), x_axis) - half_pi);
         },
         angle_tol},
        {"plane against two unit cylinders 1.5 apart: the one-sided tangent", SNAP_MOVED,
         solve_two_cyl(top, axis_x, beside),
         [=](const ZM_Trans& out) {
             const unit_vector n = moved(top, out).normal();
             // The larger of the two errors is returned, so the row fails if either angle is
             // wrong.
             return std::max(std::abs(line_angle(n, x_axis) - half_pi),
                             std::abs(line_angle(n, y_axis) - half_pi));
         },
         angle_tol},
        {"plane against two unit cylinders 4 apart: the crossing tangent", SNAP_MOVED,
         solve_two_cyl(crossing, axis_x, far_beside),
         [=](const ZM_Trans& out) {
             const unit_vector n = moved(crossing, out).normal();
             // The centres are 4 apart and the radii add to 2, so the cosine is 2/4 and the angle
             // pi/3. The start is 0.0006 off in that angle and 0.0003 off towards x, together
             // about 0.00067, within the maximum turn. The normal's y component is negative, so
             // the comparison relies on line_angle ignoring the sense of a direction.
             return std::max(std::abs(line_angle(n, x_axis) - half_pi),
                             std::abs(line_angle(n, y_axis) - M_PI / 3));
         },
         angle_tol},
        {"plane against two skew cylinders 2 apart", SNAP_MOVED,
         solve_two_cyl(top, axis_x, above_y),
         [=](const ZM_Trans& out) { return line_angle(moved(top, out).normal(), z_axis); },
         angle_tol},
        {"plane against two skew cylinders at the wrong spacing", SNAP_UNREACHABLE,
         solve_two_cyl(top, axis_x, above_y_far)},
        {"plane against a cylinder and a true cone", SNAP_UNREACHABLE,
         solve_two_cyl(top, axis_x, true_cone)},
        {"cone turned against a plane already tangent to the fixed cone", SNAP_MOVED,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             return s.rot_cone_plane_cone(k_off, cone_tangent, true_cone, out);
         },
         [=](const ZM_Trans& out) {
             return std::abs(line_angle(cone_tangent.normal(), moved(k_off, out).direction()) -
                             (half_pi - 0.3));
         },
         angle_tol},
        {"cone against a plane not yet tangent to the fixed cone", SNAP_UNREACHABLE,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             // The normal of pz runs along the fixed cone's axis, far from the tangent angle.
             // Turning the moving cone cannot mend a mismatch between its two neighbours.
             return s.rot_cone_plane_cone(k_off, pz, true_cone, out);
         }},
        {"cylinder between parallel planes", SNAP_MOVED,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             return s.rot_cylinder_two_planes(leaning, pz, pz_high, out);
         },
         [=](const ZM_Trans& out) {
             // Parallel planes fix only the angle to their normal; the cylinder may point anywhere
             // across z, so its direction is not compared with x.
             return std::abs(line_angle(moved(leaning, out).direction(), z_axis) - half_pi);
         },
         angle_tol},
        {"cylinder along the line of two planes", SNAP_MOVED,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             // Planes that cross leave a single direction perpendicular to both normals, here x,
             // so the next property can ask for that line itself.
             return s.rot_cylinder_two_planes(leaning, pz, py, out);
         },
         [=](const ZM_Trans& out) { return line_angle(moved(leaning, out).direction(), x_axis); },
         angle_tol},
        {"true cone against two planes has no rule", SNAP_NO_RULE,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             // The two-plane case reports a true cone as having no rule, whereas the two-cylinder
             // and three-plane cases below report it as unreachable. Callers that tell the codes
             // apart depend on this difference.
             return s.rot_cylinder_two_planes(true_cone, pz, py, out);
         }},
        {"cylinder along two parallel cylinders", SNAP_MOVED,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             return s.rot_cylinder_two_cylinders(leaning, axis_x, beside, out);
         },
         [=](const ZM_Trans& out) { return line_angle(moved(leaning, out).direction(), x_axis); },
         angle_tol},
        {"cylinder against crossing cylinders", SNAP_UNREACHABLE,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             // The fixed axes run along x and y, and no cylinder can be parallel to both.
             return s.rot_cylinder_two_cylinders(leaning, axis_x, above_y, out);
         }},
        {"true cone against two cylinders", SNAP_UNREACHABLE,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             return s.rot_cylinder_two_cylinders(true_cone, axis_x, beside, out);
         }},
        {"cylinder against three planes with coplanar normals", SNAP_MOVED,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             return s.rot_cylinder_three_planes(leaning, pz, py, pyz, out);
         },
         [=](const ZM_Trans& out) { return line_angle(moved(leaning, out).direction(), x_axis); },
         angle_tol},
        {"cylinder against three planes in general position", SNAP_UNREACHABLE,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             // With three independent normals no direction is perpendicular to them all.
             return s.rot_cylinder_three_planes(leaning, px, py, pz, out);
         }},
        {"cylinder against three parallel planes", SNAP_UNREACHABLE,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             // Parallel normals single out no axis direction. Two such planes are accepted by the
             // two-plane case, but three are refused here.
             return s.rot_cylinder_three_planes(leaning, pz, pz_high, pz, out);
         }},
        {"true cone against three planes", SNAP_UNREACHABLE,
         [=](const ZM_Snap_Solver& s, ZM_Trans* out) {
             // The planes are those of the row that succeeds, so the refusal comes from the cone's
             // nonzero sine.
             return s.rot_cylinder_three_planes(true_cone, pz, py, pyz, out);
         }},
    };
    run_rows(rows);
}

}  // namespace
