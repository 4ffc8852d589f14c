#pragma once
// Removing bends (creases where a spline's knot has the multiplicity of its
// degree and the control polygon turns) from edge curves and face surfaces
// of translated models.
//
// Control grids are in the kernel's array form: num_u x num_v points with
// the v index varying fastest (point (iu, iv) at iu * num_v + iv), weights in
// the same order. Every step that cannot make geometry answers 0 and leaves
// the entity as it was; nothing is raised.

#include <memory>

#include "platform/base/containers.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/geom/spline_types.hpp"

class EDGE;
class FACE;
class intcurve;
class spline;
class surface;

// The direction arguments of the straightness test.
inline constexpr int bend_dir_u = 0;
inline constexpr int bend_dir_v = 1;

// Gives the face its surface without bend knots (ntq_remove_spline_bends);
// every coedge of the face then loses its pcurve. A surface that would lie
// farther from one of the face's edges than the old one and than the edge's
// tolerance is not set. 1 when the face got a new surface.
int ntq_remove_face_bends(FACE* face, double angle_tol, double dist_tol);

// Gives the edge its intcurve refitted smooth (ntq_remove_intcurve_bends);
// every coedge of the edge then loses its pcurve. The tolerances are not
// used. 1 when the edge got a new curve.
int ntq_remove_edge_bends(EDGE* edge, double angle_tol, double dist_tol);

// out = a new spline surface from s without its bend knots: degree-1
// directions that are not straight are raised to degree 2, the knot vectors
// are respaced at the bends, and the knots that then only bend slightly are
// removed with one control row each. 0 when s is rational in both
// directions, is bilinear and straight, has no bends, or the respacing
// changed nothing.
int ntq_remove_spline_bends(const spline& s, std::unique_ptr<surface>& out, double angle_tol,
                            double dist_tol);

// out = c refitted as one smooth interpolating curve over the same range,
// with no surfaces, when c is an open, non-rational intcurve whose first
// derivative jumps somewhere. 0 when the curve needs 500 facets or more.
// The tolerances are not used.
int ntq_remove_intcurve_bends(const intcurve& c, std::unique_ptr<intcurve>& out, double angle_tol,
                              double dist_tol);

// Counts the interior knots of full multiplicity (equal to the degree) of
// each direction not skipped; a skipped direction's count is left as it is.
void ntq_count_surface_bends(const bs3_surf_def* s, int& u_bends, int skip_u, int& v_bends,
                             int skip_v);

// 1 when every control polyline running in the direction (bend_dir_u or
// bend_dir_v) is straight.
int ntq_is_straight_direction(const bs3_surf_def* s, int dir);

// 1 when each of `rows` consecutive runs of `count` points is straight (no
// two successive legs turn by more than resnor); runs shorter than three
// points are straight.
int ntq_are_control_rows_straight(int count, int rows, const QOR::position* points);

// out = s rebuilt without the given u and v knot values: for each value the
// first interior knot equal to it goes with the control row before it. A
// value without an equal knot changes nothing.
void ntq_remove_surface_knots(const bs3_surf_def* s, const double* u_knots, int num_u_knots,
                              const double* v_knots, int num_v_knots, bs3_surface_owner& out);

// Drops the control points (and weights, when there are any) of v index
// index - 1 from a num_u x num_v grid.
void ntq_remove_control_column(qstd::qor_vector<QOR::position>& points, int index, int num_u,
                               int num_v, qstd::qor_vector<double>& weights);

// Raises the u (v) degree of s by k, replacing it; s is unchanged on 0.
int zm_raise_surface_degree_u(bs3_surface_owner& s, int k);
int zm_raise_surface_degree_v(bs3_surface_owner& s, int k);
