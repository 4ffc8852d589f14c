// The translation cases against one neighbour: the result code of each
// case, and on 2 the contact the case promises (coincidence, tangency at the
// right distance, a centre on an axis or a spine), measured after the moving
// surface is moved by the output.

#include "tests/heal/solver/case_test_support.hpp"

namespace {

using namespace case_test;

plane plane_at(double height) {
    return plane_through(position(0, 0, height), z_axis);
}

// The plane's distance from a point must be `wanted`.
std::function<double(const plane&)> plane_at_distance(const position& p, double wanted) {
    // Returns an error measure, zero when the contact is met. The point and the distance are
    // captured by value, since the function is called after this one has returned.
    return [=](const plane& pl) { return std::abs(distance_to_plane(p, pl) - wanted); };
}

TEST(TranslationCases, PlaneAgainstOne) {
    const plane flat = plane_at(0.0);
    const cone axis_x = cylinder(origin, x_axis, 1.0);
    const cone cone_z = cone_from_apex(origin, z_axis, 0.3, 2.0);
    // Normal to the cone's generator in the xz-plane: the generator runs along (sin 0.3, 0, cos
    // 0.3), and its dot product with this vector is zero.
    const QOR::unit_vector outward(std::cos(0.3), 0.0, -std::sin(0.3));
    // Spine radius 5 and tube radius 1, so the outer equator has radius 6, the hole radius 4, and
    // the top lies at height 1.
    const torus ring(origin, z_axis, 5.0, 1.0);
    // Rows that hold or are unreachable carry no measure, as there is no move to judge. The limit
    // on the move is exclusive: 0.0099 is still moved, 0.01 is already refused. A plane through
    // the cylinder's axis would have to travel the whole radius of 1 to become tangent, far beyond
    // that limit.
    const std::vector<case_row> rows = {
        method_row("coincident planes", SNAP_HOLDS, &ZM_Snap_Solver::translate_plane_plane, nullptr,
                   plane_at(0.0), flat),
        method_row("parallel planes 0.005 apart", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_plane_plane, plane_at_distance(origin, 0.0),
                   plane_at(0.005), flat),
        method_row("parallel planes just inside the maximum move", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_plane_plane, plane_at_distance(origin, 0.0),
                   plane_at(0.0099), flat),
        method_row("parallel planes exactly the maximum move apart", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_plane_plane, nullptr, plane_at(0.01), flat),
        method_row("parallel planes just outside the maximum move", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_plane_plane, nullptr, plane_at(0.0101), flat),
        method_row("parallel planes 0.02 apart", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_plane_plane, nullptr, plane_at(0.02), flat),
        method_row("plane onto a cylinder", SNAP_MOVED, &ZM_Snap_Solver::translate_plane_cone,
                   plane_at_distance(origin, 1.0), plane_at(1.005), axis_x),
        method_row("plane through a cylinder's axis", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_plane_cone, nullptr, plane_at(0.0), axis_x),
        // A plane tangent to a cone passes through its apex.
        method_row("plane onto a cone along a generator", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_plane_cone, plane_at_distance(origin, 0.0),
                   plane_through(origin + outward * 0.004, outward), cone_z),
        method_row("plane onto the top of a torus", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_plane_torus, plane_at_distance(origin, 1.0),
                   plane_at(1.004), ring),
    };
    run_rows(rows);
}

TEST(TranslationCases, ConeAgainstOne) {
    const torus ring(origin, z_axis, 5.0, 1.0);
    const cone cone_z = cone_from_apex(origin, z_axis, 0.3, 2.0);
    // A second cone sharing the generator of cone_z in the xz-plane, pushed
    // 0.004 off it along the common tangent plane's normal.
    const QOR::unit_vector outward(std::cos(0.3), 0.0, -std::sin(0.3));
    // The axis leans 0.6 from z and the half-angle is 0.3, so the generator nearest to z leans 0.6
    // - 0.3 = 0.3, the same as that of cone_z.
    const cone leaning =
        cone_from_apex(origin + outward * 0.004, tilted(z_axis, x_axis, 0.6), 0.3, 2.0);
    // A point of cone_z 1.5 along the shared generator, away from the apex, where a distance to
    // the surface would say little about tangency.
    const position on_generator = position(0, 0, 0) + tilted(z_axis, x_axis, 0.3) * 1.5;
    // The cone around a torus whose generators touch the tube from outside.
    const double apex_height = (1.0 / std::cos(0.3) + 5.0) / std::tan(0.3);
    // In the torus's mid-plane this cone has radius 5 + 1 / cos 0.3, about 6.047. The gap of 1.047
    // to the spine, taken square to the generator, is 1.047 * cos 0.3 = 1, the tube radius. The
    // start is 0.003 off the axis and 0.004 too low, a move of 0.005.
    const cone around =
        cone_from_apex(position(0.003, 0, -apex_height - 0.004), z_axis, 0.3, apex_height);
    const position spine_point(5, 0, 0);
    // Takes the larger of offset and angle, because an axis through the right point may still be
    // tilted.
    auto axis_on = [](const position& root, const QOR::unit_vector& dir) {
        return std::function<double(const cone&)>([=](const cone& k) {
            return std::max(distance_to_line(root, k.root_point(), k.direction()),
                            line_angle(dir, k.direction()));
        });
    };
    // Crossed axes at half-angles of 0.3 leave at least pi / 2 - 0.6, about 0.97 radians, between
    // generators, hence no contact along one. The cylinder of radius 6 fits the outer equator of
    // the ring once coaxial. The last row is refused although its axis meets the mid-plane only
    // 0.004 from the spine, because it runs parallel to the torus axis.
    const std::vector<case_row> rows = {
        method_row("parallel cylinders of radii 1 and 2 a little over 3 apart", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cone_cone,
                   std::function<double(const cone&)>([](const cone& k) {
                       // Outside tangency of parallel cylinders: the axes end 1 + 2 = 3 apart,
                       // from 3.005.
                       return std::abs(axis_distance(k, cylinder(origin, z_axis, 2.0)) - 3.0);
                   }),
                   cylinder(position(3.005, 0, 0), z_axis, 1.0), cylinder(origin, z_axis, 2.0)),
        method_row("parallel cylinders far apart", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_cone_cone, nullptr,
                   cylinder(position(3.5, 0, 0), z_axis, 1.0), cylinder(origin, z_axis, 2.0)),
        method_row("crossing cylinders a little over 2 apart", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cone_cone,
                   std::function<double(const cone&)>([](const cone& k) {
                       return std::abs(
                           axis_distance(k, cylinder(position(0, 0, 2.006), y_axis, 1.0)) - 2.0);
                   }),
                   cylinder(origin, x_axis, 1.0), cylinder(position(0, 0, 2.006), y_axis, 1.0)),
        method_row("coaxial cones give no side to look to", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_cone_cone, nullptr, cone_z,
                   cone_from_apex(position(0, 0, 5), z_axis, 0.3, 2.0)),
        method_row("cones without nearly parallel generators", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_cone_cone, nullptr, cone_z,
                   cone_from_apex(position(5, 0, 0), x_axis, 0.3, 2.0)),
        method_row("cones brought together along a generator", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cone_cone,
                   std::function<double(const cone&)>([=](const cone& k) {
                       // The solver only translates, so the generator point travels with the apex
                       // and its new place follows from the apex's shift.
                       const vector shift = k.root_point() - cone_z.root_point();
                       return distance_to_surface(on_generator + shift, leaning);
                   }),
                   cone_z, leaning),
        method_row("cylinder nearly coaxial with a torus", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cone_torus_coaxial, axis_on(origin, z_axis),
                   cylinder(position(0.003, 0.004, 0), z_axis, 6.0), ring),
        method_row("cone around a torus at its tangent height", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cone_torus,
                   std::function<double(const cone&)>([=](const cone& k) {
                       // Tangency at one spine point says nothing about the rest of the ring; with
                       // the axis through the torus centre it holds all round.
                       return std::max(std::abs(distance_to_surface(spine_point, k) - 1.0),
                                       distance_to_line(origin, k.root_point(), k.direction()));
                   }),
                   around, ring),
        method_row("cylinder across the torus near its spine", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cone_torus,
                   std::function<double(const cone&)>([=](const cone& k) {
                       // The cylinder's radius equals the tube's, so contact means its axis passes
                       // through the spine point.
                       return distance_to_line(spine_point, k.root_point(), k.direction());
                   }),
                   cylinder(position(5.004, 0, 0), y_axis, 1.0), ring),
        method_row("cylinder slanting through the mid-plane near the spine", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_cylinder_through_torus_spine,
                   std::function<double(const cone&)>([=](const cone& k) {
                       return distance_to_line(spine_point, k.root_point(), k.direction());
                   }),
                   cylinder(position(5.004, 0, 0), tilted(y_axis, z_axis, 0.5), 1.0), ring),
        method_row("cylinder parallel to the torus axis does not cross the spine", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_cylinder_through_torus_spine, nullptr,
                   cylinder(position(5.004, 0, 0), z_axis, 1.0), ring),
    };
    run_rows(rows);
}

TEST(TranslationCases, SphereAgainstOne) {
    const torus ring(origin, z_axis, 5.0, 1.0);
    const cone cone_z = cone_from_apex(origin, z_axis, 0.3, 2.0);
    // A sphere of radius 5 touching the tube from outside has its centre 5 + 1 = 6 from the spine;
    // on the axis its height is sqrt(36 - 25) = sqrt(11), about 3.317.
    const double hole_height = std::sqrt(11.0);
    auto centre_at = [](const position& p) {
        return std::function<double(const sphere&)>(
            [=](const sphere& s) { return QOR::distance(s.centre(), p); });
    };
    // The sphere of radius 2 at the torus centre touches nothing, as the hole has radius 4: there
    // the contact is the shared centre alone. Off the cylinder's axis only the offset (0.003,
    // 0.004), of length 0.005, is removed, and the position along the axis stays at 2.
    const std::vector<case_row> rows = {
        method_row("sphere centred on a cylinder's axis", SNAP_HOLDS,
                   &ZM_Snap_Solver::translate_sphere_cone, nullptr, sphere(position(2, 0, 0), 1.0),
                   cylinder(origin, x_axis, 1.0)),
        method_row("sphere just off a cylinder's axis", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_sphere_cone, centre_at(position(2, 0, 0)),
                   sphere(position(2, 0.003, 0.004), 1.0), cylinder(origin, x_axis, 1.0)),
        method_row("sphere inscribed in a cone", SNAP_MOVED, &ZM_Snap_Solver::translate_sphere_cone,
                   std::function<double(const sphere&)>([=](const sphere& s) {
                       // A sphere of radius 1 fits the cone with its centre 1 / sin 0.3, about
                       // 3.384, above the apex. Both the distance to the wall and the place on the
                       // axis are measured, as either alone allows other centres.
                       return std::max(std::abs(distance_to_surface(s.centre(), cone_z) - 1.0),
                                       distance_to_line(s.centre(), origin, z_axis));
                   }),
                   sphere(position(0.002, 0, 1.0 / std::sin(0.3) + 0.004), 1.0), cone_z),
        method_row("sphere at the torus centre", SNAP_HOLDS,
                   &ZM_Snap_Solver::translate_sphere_torus, nullptr, sphere(origin, 2.0), ring),
        method_row("sphere near the torus centre and off its axis", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_sphere_torus, centre_at(origin),
                   sphere(position(0.003, 0, 0.004), 2.0), ring),
        method_row("sphere filling the tube", SNAP_MOVED, &ZM_Snap_Solver::translate_sphere_torus,
                   std::function<double(const sphere&)>(
                       [=](const sphere& s) { return distance_to_spine(s.centre(), ring); }),
                   sphere(position(5.003, 0, 0.004), 1.0), ring),
        method_row("sphere resting in the hole", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_sphere_torus_on_axis,
                   std::function<double(const sphere&)>([=](const sphere& s) {
                       return std::max(std::abs(distance_to_spine(s.centre(), ring) - 6.0),
                                       distance_to_line(s.centre(), origin, z_axis));
                   }),
                   sphere(position(0.003, 0, hole_height + 0.004), 5.0), ring),
        method_row("sphere far from the torus", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_sphere_torus, nullptr,
                   sphere(position(0.5, 0, 3), 2.0), ring),
    };
    run_rows(rows);
}

TEST(TranslationCases, TorusAgainstTorus) {
    const torus ring(origin, z_axis, 5.0, 1.0);
    // Equal coaxial tori touch when their centres are 1 + 1 = 2 apart along the axis. Side by
    // side, the measure is the meeting of the spines, at 5 + 5 = 10, not of the tubes. The small
    // torus has a spine of radius 2 around a centre at 2.003, so it misses the origin by 0.003.
    const std::vector<case_row> rows = {
        method_row("coaxial tori whose tubes touch", SNAP_HOLDS,
                   &ZM_Snap_Solver::translate_torus_torus_coaxial, nullptr,
                   torus(position(0, 0, 2), z_axis, 5.0, 1.0), ring),
        method_row("stacked tori nearly touching, slightly off the axis", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_torus,
                   std::function<double(const torus&)>([](const torus& t) {
                       return std::max(distance_to_line(t.centre(), origin, z_axis),
                                       std::abs(QOR::distance(t.centre(), origin) - 2.0));
                   }),
                   torus(position(0.003, 0, 2.004), z_axis, 5.0, 1.0), ring),
        method_row("tori side by side whose spines nearly touch", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_torus,
                   std::function<double(const torus&)>([](const torus& t) {
                       return std::abs(QOR::distance(t.centre(), origin) - 10.0);
                   }),
                   torus(position(10.004, 0, 0), z_axis, 5.0, 1.0), ring),
        method_row("a small torus whose spine nearly passes through the other centre", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_torus_spine_through_centre,
                   std::function<double(const torus&)>(
                       [](const torus& t) { return distance_to_spine(origin, t); }),
                   torus(position(2.003, 0, 0), y_axis, 2.0, 0.5), ring),
        method_row("crossing tori: the moving spine through both crossing points", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_torus_spines,
                   std::function<double(const torus&)>([](const torus& t) {
                       // The points (5, 0, 0) and (-5, 0, 0) lie on the fixed spine. They are 10
                       // apart, the diameter of the moving spine, so passing through both forces
                       // its centre to the origin; one point alone would leave it free to shift.
                       return std::max(distance_to_spine(position(5, 0, 0), t),
                                       distance_to_spine(position(-5, 0, 0), t));
                   }),
                   torus(position(0.003, 0, 0), y_axis, 5.0, 1.0), ring),
        method_row("tori far apart", SNAP_UNREACHABLE, &ZM_Snap_Solver::translate_torus_torus,
                   nullptr, torus(position(30, 0, 0), y_axis, 2.0, 0.5), ring),
    };
    run_rows(rows);
}

}  // namespace
