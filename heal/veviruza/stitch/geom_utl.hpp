#pragma once
// The geometric edit operations of the stitcher and the spline utilities
// other engines borrow.
//
// Topology edits go through the kernel's setters, which back every change
// up, so that the caller's frame can roll them back; geometry is read and
// written through the geometry accessors. The stitch edge attribute's
// recorded ends and cached length follow every split and absorption. The
// only error raised here is UNACCEPTABLE_MODEL of the component's message
// module, and it is raised before anything has changed.

#include <memory>

#include "platform/base/containers.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/geom/spline_types.hpp"

class COEDGE;
class CURVE;
class EDGE;
class INTCURVE;
class VERTEX;
class curve;
class intcurve;
class pcurve;

// -------- topology edits at a vertex --------

// Splits e at v, a vertex lying on e away from its ends and not yet
// attached: e keeps its start and its first coedge and ends at v; out is the
// new edge from v to e's old end (the edge of the coedge that follows e's
// first coedge in the edge direction). Both edges' pcurves are refitted to
// their ranges, the recorded ends of their stitch attributes meet at v with
// their cached lengths reset, and the vertex links around both are repaired.
// 1 on success; 0 with out null and nothing changed when v does not lie on
// e's interior.
int zm_split_edge_at_vertex(EDGE* e, VERTEX* v, EDGE*& out);

// Removes e and extends e2 over it to e's far vertex; v is the vertex they
// share. e2's curve must already cover e (the same line or circle, or a
// joined curve); it is only freed of a subset limit here. The coedges of e
// are bypassed in their loops and wires, e's attributes merge into e2 and
// its coedges', e2's stitch attribute takes e's recorded end and the sum of
// the cached lengths, and v goes when no other edge is left at it. Raises
// UNACCEPTABLE_MODEL, with nothing changed, when e's coedge is alone in a
// face loop, and when the two edges do not meet at v coedge by coedge (each
// coedge of e2 followed or preceded at v by one of e's, all of e's used).
// Answers 1.
int zm_absorb_edge_at_vertex(EDGE* e, EDGE* e2, VERTEX* v);

// Merges e into e2 at v when v has only these two edges (or e is closed):
// on the same line or circle e is absorbed directly; two intcurves are first
// joined into one curve for e2, and when that fails the platform's two-edge
// join is tried instead; other pairs are not merged. Intcurves are unlimited
// and both edges trimmed to their ranges before the tests, and those changes
// stay when the answer is 0. The merged edge's curve is limited to it again
// and its coedges' pcurves are made again over it. Raises UNACCEPTABLE_MODEL
// where the absorption would (before any further change). 1 when e was
// merged into e2.
int zm_merge_edges_at_vertex(EDGE* e, EDGE* e2, VERTEX* v, int force);

// Gives e2 the joined curve of e's intcurve c1 and e2's intcurve c2 at v: a
// much longer spline absorbs a much shorter one that lies within its edge's
// movement tolerance (always with force), otherwise the two are joined
// through a bridge; limit, when positive, caps the movement tolerances and
// the bridge. The new curve must pass the curve checks and stay within
// resabs + 0.001 of both old curves; a joined curve that fails is never
// installed. 1 when e2 got the joined curve; 0 with nothing changed
// otherwise.
int zm_join_edge_intcurves(VERTEX* v, EDGE* e, EDGE* e2, const intcurve& c1, const intcurve& c2,
                           int force, double limit);

// 1 when the two curves are one object, or are the same straight line or
// the same ellipse (a circle whatever its start direction). 0 for curves of
// different kinds, and for kinds this test does not compare.
int zm_same_line_or_circle(const curve& c1, const curve& c2);

// Frees the edge's curve of its limit and, when the edge's parameters can
// be found, limits it to them again (a periodic curve on a closed edge
// stays unlimited). Intcurve edges are left alone.
void zm_limit_edge_curve_to_edge(EDGE* e);

// The platform's two-edge join at v, keeping e2, at a tolerance from the two
// edges' movement tolerances and the stitch tolerance, between resabs and
// 0.001, and an angle of 5 degrees. 1 when the edges were joined.
int zm_optimize_two_edge_vertex(VERTEX* v, EDGE* e, EDGE* e2);

// Splits a nearly closed edge that is not small at its middle
// (zm_insert_mid_vertex). 1 when the edge was split.
int zm_split_edge_at_mid(EDGE* e, EDGE*& out, double tol);

// Splits the edge at a new vertex at the middle of its curve's range (for a
// periodic curve, half a period on from the start), marked in its
// geometry-building attribute as made by a closed-edge split. 1 when the
// edge was split; 0 with out null when the middle cannot be found or does
// not lie on the edge.
int zm_insert_mid_vertex(EDGE* e, EDGE*& out);

// -------- curve entities --------

// A new STRAIGHT, ELLIPSE or INTCURVE entity on a copy of the curve; null
// for any other kind.
CURVE* zm_make_curve_entity(const curve& c);

// Replaces an intcurve edge curve by an intcurve on a copy of its spline
// alone (no surfaces or pcurves), negated when the old one is reversed.
void zm_make_plain_intcurve(EDGE* e);

// out = a new INTCURVE of the edge's curve: a copy of an intcurve, else a
// spline fitted over the edge's parameters (a whole period on from the start
// for a closed edge). Null when nothing was made.
void zm_edge_curve_as_intcurve(EDGE* e, INTCURVE*& out);

// Replaces a curve that is not an intcurve by zm_edge_curve_as_intcurve's,
// when one was made.
void zm_make_edge_curve_intcurve(EDGE* e);

// -------- pcurves and spline surfaces --------

// Joins two pcurves at the parameter point q = (u, v, 0): p1 cut from its
// start to q, p2 from q to its end; mode 1 extends the second over the
// first, -1 the first over the second, any other mode joins them at q. q is
// moved to the joint actually used. out = a new pcurve on p1's surface with
// p1's fit tolerance. 1 on success; 0 with out empty.
int zm_merge_pcurves(const pcurve& p1, const pcurve& p2, QOR::position& q, int mode,
                     std::unique_ptr<pcurve>& out);

// The full-multiplicity interior knots at which the surface only bends
// slightly (every row of control points turns by at most angle_tol there,
// not all of them straight), for u when u_wanted > 0 and the surface is not
// rational in u, and for v likewise; each direction's knot values are
// appended to ku or kv. Where a row strays more than dist_tol from its
// chord, knots are inserted into the surface beside the bend knot, inside
// the surface's domain only.
void zm_bs3_surface_bend_knots(bs3_surface surface, int u_wanted, int v_wanted,
                               qstd::qor_vector<double>& ku, qstd::qor_vector<double>& kv,
                               double dist_tol, double angle_tol);

// Respaces the knot vectors at the bend knots so that the surface becomes
// smooth there: the intervals after such a knot are scaled by the geometric
// mean of the rows' control-leg ratios. out is a new surface (owned by the
// caller) only when a knot vector changed, else null.
void zm_bs3_surface_respace_bend_knots(const bs3_surf_def* surface, bs3_surface_owner& out,
                                       double angle_tol, int u_wanted, int v_wanted);
