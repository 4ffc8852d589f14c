// The translation cases of a torus between two neighbours: the result code,
// and on 2 both contacts the case promises, measured after the torus is
// moved by the output.

#include "tests/heal/solver/case_test_support.hpp"

namespace {

using namespace case_test;

// The measure is the distance left between the torus centre and p, so it is zero when the solver
// puts the centre exactly there. It suits rows where the contacts fix the whole centre; rows that
// leave the centre some freedom measure the contacts themselves instead.
std::function<double(const torus&)> centre_at(const position& p) {
    // The capture copies the point behind the reference p. Callers pass temporaries such as
    // position(0, 0, 2), and the measure is called only after those are gone.
    return [=](const torus& t) { return QOR::distance(t.centre(), p); };
}

// Sizes are chosen so that a torus of spine radius 5 and tube 1 centred at the origin fits its
// neighbours exactly. The moved rows start a few thousandths away from that fit or, for the
// stacked ring, from its own target at height 2.
TEST(TorusBetweenNeighbours, ConesAndPlanes) {
    // An elbow of tube 1 joining two unit pipes whose axes meet at (5, 5, 0).
    const cone pipe_y = cylinder(position(5, 0, 0), y_axis, 1.0);
    // The spine circle of radius 5 around the origin passes (5, 0, 0) running along y and (0, 5,
    // 0) running along x. It is therefore tangent to both pipe axes, and the equal radii of 1 make
    // tube and pipes join smoothly.
    const cone pipe_x = cylinder(position(0, 5, 0), x_axis, 1.0);
    const cone far_pipe = cylinder(position(0, 7, 0), x_axis, 1.0);
    // Radius 4 is the spine radius 5 less the tube 1, so a coaxial ring touches the core all round
    // its inner side.
    const cone core = cylinder(origin, z_axis, 4.0);
    // A ring of tube 1 lying flat with its centre at height 0 reaches down to -1 and just touches
    // this plane.
    const plane below = plane_through(position(0, 0, -1), z_axis);
    // The start is about 0.0036 from the origin, a small error that the solver is expected to
    // close.
    const torus elbow(position(0.003, 0.002, 0), z_axis, 5.0, 1.0);
    const torus ring(origin, z_axis, 5.0, 1.0);
    // Each row gives the expected code, the solver method, a measure that is zero at the promised
    // contact, the moving torus and then its neighbours. Rows that hold or are refused pass
    // nullptr because they promise no move to measure. In the missing-axes row the pipes lie at
    // heights 0 and 3, so one flat spine cannot be tangent to both axes.
    const std::vector<case_row> rows = {
        method_row("elbow already joining both pipes", SNAP_HOLDS,
                   &ZM_Snap_Solver::translate_torus_cone_cone, nullptr, ring, pipe_y, pipe_x),
        method_row("elbow near both pipes whose axes meet", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_cone_cone, centre_at(origin), elbow, pipe_y,
                   pipe_x),
        // Kept as the construction gives it: the second pipe is out of reach,
        // yet the combination answers 2, moving only by what the first wants.
        method_row("elbow on the first pipe, the second out of reach", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_cone_cone, centre_at(origin), ring, pipe_y,
                   cylinder(position(0, 5.5, 0.0), x_axis, 1.0)),
        method_row("ring between two parallel pipes: seated on the first", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_cone_cone,
                   std::function<double(const torus&)>([=](const torus& t) {
                       // Only the first pipe is measured: the centre must end 5 from its axis,
                       // while the start at x = 0.003 is 4.997 away. Sliding along y keeps that
                       // distance, so comparing with a fixed centre would demand more than the
                       // contact does.
                       return std::abs(distance_to_line(t.centre(), pipe_y.root_point(), y_axis) -
                                       5.0);
                   }),
                   elbow, pipe_y, cylinder(position(-5, 0, 0), y_axis, 1.0)),
        method_row("elbow against pipes whose axes miss each other", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_torus_cone_cone, nullptr, elbow, pipe_y,
                   cylinder(position(0, 5, 3), x_axis, 1.0)),
        method_row("ring on a core resting on a floor", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_cone_plane,
                   std::function<double(const torus&)>([=](const torus& t) {
                       // Taking the larger of the two errors makes both contacts count: the centre
                       // on the core's axis, and one tube radius above the floor at -1, which is
                       // height 0. The start misses by 0.003 sideways and 0.004 upwards, so
                       // correcting one alone still leaves an error.
                       return std::max(distance_to_line(t.centre(), origin, z_axis),
                                       std::abs(distance_to_plane(t.centre(), below) - 1.0));
                   }),
                   torus(position(0.003, 0, 0.004), z_axis, 5.0, 1.0), core, below),
        method_row("ring far off its core", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_torus_cone_plane, nullptr,
                   torus(position(0.5, 0, 0), z_axis, 5.0, 1.0), core, below),
        method_row("ring on a core around a sphere", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_cone_sphere, centre_at(origin),
                   torus(position(0.003, 0, 0), z_axis, 5.0, 1.0), core, sphere(origin, 4.0)),
        method_row("pipe plugged by a sphere off its axis", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_torus_cone_sphere, nullptr, elbow, pipe_y,
                   sphere(position(5, 0, 0.5), 1.0)),
        method_row("ring on a core stacked on a second ring", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_cone_torus, centre_at(position(0, 0, 2)),
                   torus(position(0.003, 0, 2.004), z_axis, 5.0, 1.0), core, ring),
        method_row("ring across its core", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_torus_cone_torus, nullptr,
                   torus(origin, x_axis, 5.0, 1.0), core, ring),
    };
    run_rows(rows);
}

TEST(TorusBetweenNeighbours, SpheresAndTori) {
    const plane floor_plane = plane_through(origin, z_axis);
    const torus ring(origin, z_axis, 5.0, 1.0);
    // Radius 3 plus the tube of 1 puts the spine of a touching torus 4 from the origin, the
    // distance that the sphere-and-torus row measures.
    const sphere in_hole(origin, 3.0);
    // A torus of tube 1 around the sphere of radius 3 in the ring's hole:
    // centred on the axis at the height where its tube touches the sphere.
    const double major = 4.0 * (16.0 + 25.0 - 4.0) / (2.0 * 4.0 * 5.0);
    // The height follows from major² + height² = 16, the spine being 4 from the origin. The
    // formula above gives major = 3.7, so the height is the root of 2.31, about 1.52. The two
    // spines are then the root of 1.3² + 2.31 = 2 apart, exactly two tubes of 1, so the torus
    // touches the ring as well.
    const double touching_height = std::sqrt(16.0 - major * major);
    // The refused sphere pairs each break one condition: centres 10.4 apart exceed the spine
    // diameter of 10, and spheres of radius 2 do not match a tube of 1. In the last row tubes of 1
    // and 2 stacked on one axis touch when the centres are 3 apart, hence the expected height 3.
    const std::vector<case_row> rows = {
        method_row("ring resting on a floor under a sphere", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_sphere_plane, centre_at(position(0, 0, 1)),
                   torus(position(0.003, 0, 1.002), z_axis, 3.0, 1.0),
                   sphere(position(0, 0, 5), 2.0), floor_plane),
        method_row("sphere centred on the floor", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_torus_sphere_plane, nullptr, ring,
                   sphere(origin, 2.0), floor_plane),
        method_row("both spheres on the spine", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_sphere_sphere,
                   std::function<double(const torus&)>([](const torus& t) {
                       // With centres at x = -3 and 3 and a spine radius of 5, the torus centre
                       // belongs at y = 4 by the 3-4-5 triangle. Measuring the spine distance of
                       // both sphere centres checks this without naming the point, and the larger
                       // error decides.
                       return std::max(distance_to_spine(position(-3, 0, 0), t),
                                       distance_to_spine(position(3, 0, 0), t));
                   }),
                   torus(position(0.003, 4.002, 0), z_axis, 5.0, 1.0),
                   sphere(position(-3, 0, 0), 1.0), sphere(position(3, 0, 0), 1.0)),
        method_row("spheres farther apart than the spine's diameter", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_torus_sphere_sphere, nullptr,
                   torus(position(0, 0.003, 0), z_axis, 5.0, 1.0),
                   sphere(position(-5.2, 0, 0), 1.0), sphere(position(5.2, 0, 0), 1.0)),
        method_row("spheres of another size than the tube", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_torus_sphere_sphere, nullptr, ring,
                   sphere(position(-3, 0, 0), 2.0), sphere(position(3, 0, 0), 2.0)),
        method_row("torus around a sphere that sits in a ring", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_sphere_torus,
                   std::function<double(const torus&)>([=](const torus& t) {
                       // The spine distance alone could also be met by a torus shifted off the
                       // axis, so the centre's distance from the axis is checked with it. Together
                       // with the chosen major radius they place the torus against the ring too.
                       return std::max(std::abs(distance_to_spine(origin, t) - 4.0),
                                       distance_to_line(t.centre(), origin, z_axis));
                   }),
                   torus(position(0.003, 0, touching_height + 0.004), z_axis, major, 1.0), in_hole,
                   ring),
        method_row("three tori of one tube size: the middle on the spines", SNAP_MOVED,
                   &ZM_Snap_Solver::translate_torus_torus_torus,
                   std::function<double(const torus&)>([](const torus& t) {
                       // Spines of radii 1 and 5 in one plane touch from outside when their
                       // centres are 6 apart. The neighbours' centres are 10 apart, so the middle
                       // one sits at x = 5 and y = the root of 36 - 25, about 3.317.
                       return std::max(
                           std::abs(QOR::distance(t.centre(), origin) - 6.0),
                           std::abs(QOR::distance(t.centre(), position(10, 0, 0)) - 6.0));
                   }),
                   torus(position(5.003, std::sqrt(11.0) + 0.002, 0), z_axis, 1.0, 1.0), ring,
                   torus(position(10, 0, 0), z_axis, 5.0, 1.0)),
        method_row("three tori, the tube fitting only the first: solved against the second",
                   SNAP_MOVED, &ZM_Snap_Solver::translate_torus_torus_torus,
                   centre_at(position(0, 0, 3)), torus(position(0, 0, 3.004), z_axis, 5.0, 1.0),
                   torus(position(30, 0, 0), z_axis, 5.0, 1.0), torus(origin, z_axis, 5.0, 2.0)),
    };
    run_rows(rows);
}

// A torus whose tube or spine has shrunk to nothing (a zero scale can do
// that) gets a refusal, never a division by its radius.
TEST(TorusBetweenNeighbours, DegenerateToriAreRefused) {
    // Both degenerate tori are built with valid radii and then have one radius set to zero. The
    // other radius stays usable, so a refusal can be traced to the one that vanished.
    torus no_tube(origin, z_axis, 5.0, 1.0);
    no_tube.set_minor_radius(0.0);
    torus no_spine(origin, z_axis, 5.0, 1.0);
    // The tube stays at 1, equal to the tubes and spheres used against this torus below. The sizes
    // therefore match, and only the missing spine radius stands in the way.
    no_spine.set_major_radius(0.0);
    const torus ring(position(10, 0, 0), z_axis, 5.0, 1.0);
    const plane floor_plane = plane_through(position(0, 0, -1), z_axis);
    // The first two rows scale rather than translate: a zero tube stays zero under every factor,
    // so no scale can bring it into contact. The others ask for a translation that depends on a
    // spine of radius zero.
    const std::vector<case_row> rows = {
        method_row("no tube resting on a plane against a sphere", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::scale_torus_sphere_plane, nullptr, no_tube,
                   sphere(position(0, 0, 5), 4.0), floor_plane),
        method_row("no tube inside a cone", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::scale_torus_cone_plane, nullptr, no_tube,
                   cone_from_apex(position(0, 0, -8), z_axis, 0.3, 2.0), floor_plane),
        method_row("no spine through the other centre", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_torus_torus_spine_through_centre, nullptr, no_spine,
                   ring),
        method_row("no spine among three tori", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_torus_torus_torus, nullptr, no_spine, ring,
                   torus(position(-10, 0, 0), z_axis, 5.0, 1.0)),
        method_row("no spine at the crossing of two tubes", SNAP_UNREACHABLE,
                   &ZM_Snap_Solver::translate_torus_sphere_sphere, nullptr, no_spine,
                   sphere(position(-3, 0, 0), 1.0), sphere(position(3, 0, 0), 1.0)),
    };
    run_rows(rows);
}

}  // namespace
