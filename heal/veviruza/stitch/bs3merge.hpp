#pragma once
// Joining two bs3 splines that meet at a common point P into one spline: by
// the kernel's connection, else by appending control polygons after matching
// degrees, weights and speeds at the joint; by a short interpolated bridge;
// or by extending the longer curve over a much shorter one.
//
// Splines travel in owners. A function that consumes an input resets its
// owner; a failed search for P ends an operation before anything is
// consumed. No function raises: kernel errors become the result 0 with a
// null output. A joined spline that strays from the curves it joins by more
// than the fit tolerance (see zm_bs3_join_fit_tolerance) is refused.

#include "platform/base/vector_types.hpp"
#include "platform/geom/spline_types.hpp"

// Reverses a when P lies near the same end (by parameter) of both curves, so
// that P ends one and starts the other. Nothing changes when P is not found
// on both within 0.001, or on a tie.
void zm_bs3_orient_curves(bs3_curve_owner& a, bs3_curve_owner& b, const QOR::position& p);

// Orients the curves, puts the one that ends at P first and connects them.
// Consumes a and b unless P is not found on both (then 0, both kept).
int zm_bs3_join_curves(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& out,
                       const QOR::position& p);

// Joins through a cubic bridge between cuts near P: a keeps 90% of its length
// (at least its length less `limit` when limit > 0), b loses a tenth of its
// length (exactly `limit` when 0 < limit <= a tenth). Consumes a and b unless
// P is not found on both.
int zm_bs3_join_curves_with_bridge(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& out,
                                   const QOR::position& p, double limit);

// Extends b (much the longer) so that it reaches the end of a far from P;
// consumes both unless P is not found on a.
int zm_bs3_absorb_curve(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& out,
                        const QOR::position& p);

// The planar bs2 spline of the x and y of a bs3 spline; null when it cannot
// be made. The bs3 spline stays with the caller.
bs2_curve_owner zm_bs3_to_bs2_curve(const bs3_curve_def* bs);

// a ending where b starts: the kernel's connection, else the control-polygon
// merge. A straight joined spline of degree 1 becomes one straight spline.
// Consumes a and b.
int zm_bs3_connect_curves(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& out,
                          const QOR::position& p);

// a ending where b starts: degrees raised to the higher, weights normalised
// at the joint, b reparametrised so that both leave the joint at one speed,
// then the control polygons appended. A curve of no length yields to the
// other. Consumes a and b.
int zm_bs3_merge_curves(bs3_curve_owner& a, bs3_curve_owner& b, bs3_curve_owner& out,
                        const QOR::position& p);

// Rebuilds a and b as rational splines whose weights at the joint (a's last,
// b's first) are 1, and answers the ratios that match the speeds there: W of
// the weights next to the joint, H of the control legs at the joint, K of the
// knot spans at the joint (a's over b's).
void zm_bs3_normalise_join_weights(bs3_curve_owner& a, bs3_curve_owner& b, double& w, double& h,
                                   double& k);

// a and b of one degree, b starting at a's last control point and at its end
// parameter: one rational spline of a's polygon followed by b's, with the
// joint knot lowered by one multiplicity (a knot removal in homogeneous
// coordinates). 0 when the knot span before the joint is empty.
int zm_bs3_append_control_polygon(const bs3_curve_def* a, const bs3_curve_def* b,
                                  bs3_curve_owner& out);

// Moves the end control point nearer the target onto it, and the control
// points after it by a share that falls off over half the polygon. Consumes a.
int zm_bs3_extend_curve_to_point(bs3_curve_owner& a, bs3_curve_owner& out,
                                 const QOR::position& target);

// How far a joined spline may stray from the curves it joins: the tolerance
// at which P is located on each, plus the gap it closes at the joint.
double zm_bs3_join_fit_tolerance(double joint_gap);
