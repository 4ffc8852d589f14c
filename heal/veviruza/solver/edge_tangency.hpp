#pragma once
// Whether an edge between analytic faces is already tangent as the solver
// sees it, whether its tangency is acceptable as it stands, and the same
// question for every tangential analytic edge of a body.

class BODY;
class EDGE;
class SURFACE;

// 1 when the two-face solve of the faces of the edge's first coedge and of
// its partner answers that the relation already holds, else 0; 0 too for a
// null edge or a first coedge without partner (or its own partner). The
// solve works on copies of the surface equations, so no geometry changes;
// the solver context is made for the first face's body (the settings of
// its analytic aggregate, or the defaults without one) and writes its
// counters back to that aggregate when it ends, also when the solve raises.
int zm_edge_faces_already_tangent(EDGE* e);

// Whether the edge's two faces may keep their relation as it stands: 0
// without a distinct partner coedge or without a surface on either face;
// 1 with a spline on either side, for an edge that is not tangential, or
// when the solver finds the faces already tangent; otherwise the answer of
// zm_cone_axes_tangent_apart on the two current surfaces.
int zm_analytic_edge_tangency_ok(EDGE* edge);

// For two surfaces met tangentially: 1 for two planes; for two cones
// (cylinders included) 1 when their axis lines lie as far apart as their
// base radii differ, within resabs (parallel axes measured directly); 0
// for anything else, a spline or a null surface included.
int zm_cone_axes_tangent_apart(SURFACE* s1, SURFACE* s2);

// 0 when some tangential analytic edge of the body still needs healing,
// is not found already tangent by the solver, or is not G1 within resnor
// along it; 1 otherwise (also for a null body). The analytic aggregate
// asks it before it runs the solver stages.
int zm_is_analytic_tangency_good(BODY* body);
