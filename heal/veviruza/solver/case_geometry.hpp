#pragma once
// What the solver's rotation, scale and translation cases read off their
// surfaces (radii as lengths, half-angles, axis lines, spine circles and
// mid-planes of tori), the trapped feet of points, and the direction and
// radius comparisons the cases share. Private to the solver.

#include <initializer_list>

#include "heal/veviruza/solver/constructions.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/solver_numeric.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/torus.hpp"

// The base radius of a cone: the length of its base ellipse's major axis.
double zm_cone_radius(const cone& k);
// The half-angle atan2(|sine|, |cosine|); raises the base library's
// construction error when sine and cosine are both 0.
double zm_cone_half_angle(const cone& k);
// The tube radius of a torus and the radius of a sphere, as lengths.
double zm_tube_radius(const torus& t);
double zm_sphere_radius(const sphere& s);

straight zm_axis_line(const cone& k);
straight zm_axis_line(const torus& t);
// The plane through the torus centre with the axis as normal.
plane zm_mid_plane(const torus& t);
// The circle of tube centres: centre and normal of the torus, radius |R|,
// major axis along zm_perpendicular_unit_vector of the axis. False when the
// major radius is too small to carry a circle.
bool zm_spine_circle(const torus& t, ellipse& spine);

// Feet of a point by the trapped projections: false when the projection
// failed, and the foot then means nothing.
bool zm_foot_on_curve(const curve& c, const QOR::position& p, QOR::position& foot);
bool zm_foot_on_surface(const surface& s, const QOR::position& p, QOR::position& foot);

// The gap between the point's feet on the two surfaces over the sine of the
// angle between their normals there: near a line where the surfaces cross,
// about the point's distance from it. 0 where both pass through the point
// (or a foot cannot be had); the largest double where they are apart there
// and parallel.
double zm_gap_over_angle(const surface& s1, const surface& s2, const QOR::position& p);

// Directions parallel (either sense) and perpendicular within resnor.
bool zm_directions_parallel(const QOR::unit_vector& u, const QOR::vector& v);
bool zm_directions_perpendicular(const QOR::unit_vector& u, const QOR::vector& v);
// Two radii equal as lengths within the machine resolution.
bool zm_radii_equal(double a, double b);

// The unit vector of v, or false when v is not longer than tol and so gives
// no direction (a case then refuses instead of working with a zero vector).
bool zm_unit_direction(const QOR::vector& v, double tol, QOR::unit_vector& u);

// One candidate of a choice between alternative solves.
struct zm_solve_candidate {
    snap result;
    ZM_Trans trans;
};
// zm_pick_solve_result folded over the candidates in order: the first 2
// with its transform, else 1 when any is 1, else 3.
snap zm_pick_first_found(std::initializer_list<zm_solve_candidate> candidates, ZM_Trans* out);

// Moves the point p of a moving surface onto the axis line of the fixed
// torus, then along the axis to the torus centre; when the centre is out of
// reach, to the first reachable of two distances from it, given as squares
// (a square that is not positive gives no candidate). The second move is
// measured from the foot on the axis, so the two compose without repeating
// the first. Both moves must hold.
snap zm_onto_torus_axis(const ZM_Snap_Solver& solver, const QOR::position& p, const torus& fixed,
                        double first_square, double second_square, ZM_Trans* out);

// The centre of the circle in the cone's cross-section (the plane through
// its base centre normal to its axis) that touches the three planes' traces,
// choosing the pair of corners nearest the base centre. first_trace is the
// trace of p. False when a trace, the corners or the centre cannot be made.
bool zm_cross_section_incircle(const cone& k, const plane& p, const plane& q, const plane& r,
                               QOR::position& centre, straight& first_trace);
