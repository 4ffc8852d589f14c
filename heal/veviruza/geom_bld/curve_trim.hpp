#pragma once
// Cutting curves built by fitting, intersecting or joining back to the
// edges and coedges they serve.
//
// Kernel evaluations are trapped: a failure answers 0 and leaves the
// geometry as it was. A pcurve trim never removes a pcurve.

#include <memory>

#include "platform/base/vector_types.hpp"
#include "platform/geom/spline_types.hpp"

class COEDGE;
class EDGE;
class ENTITY;
class intcurve;
class pcurve;

// out = the part of b from the foot of a to the foot of b_end (forward set)
// or from the foot of b_end to the foot of a (forward 0), in b's own
// parameters. On a closed curve an interval given in reverse parameter order
// runs across the seam (the far end shifted by the period where the range
// holds it); on an open curve it answers 0. unchanged, when given, is set to
// 1 first and to 0 once a subset is taken. 1 with out set; 0 with out empty.
int zm_bs3_curve_between_points(const bs3_curve_def* b, const QOR::position& a,
                                const QOR::position& b_end, int forward, bs3_curve_owner& out,
                                int* unchanged = nullptr);

// Replaces the edge's intcurve by its part between the edge's vertices, with
// the same fitting tolerance, surfaces and reversal. An edge whose vertices
// coincide, and a surface-intersection curve that carries both of its
// surfaces, are left alone. 1 when the curve was replaced.
int zm_trim_intcurve_to_vertices(EDGE* edge);

// out = a new intcurve over the part of c between a and b (forward as
// zm_bs3_curve_between_points), keeping c's fitting tolerance, surfaces and
// reversal. 0 with out empty when a and b coincide or the cut fails.
int zm_trim_intcurve_between_points(const intcurve& c, const QOR::position& a,
                                    const QOR::position& b, int forward,
                                    std::unique_ptr<intcurve>& out);

// Trims the pcurve of every coedge under the entity to its vertices
// (zm_trim_pcurve_to_vertices), setting the trimmed pcurve, or an
// equivalent copy when it could not be trimmed, as a new PCURVE.
void zm_trim_pcurves_to_vertices(ENTITY* entity);

// out = the part of p between the coedge's vertices, running over the
// coedge's parameter range (the edge's, negated for a reversed coedge). A
// pcurve that already runs in the coedge's parameter is cut at that range;
// another is cut at the parameters of the vertices on it and reparametrised
// to the range. 1 when a trimmed pcurve was made. 0 with a copy of p in out
// when the vertices coincide or nothing lies beyond them; 0 with out empty
// when the vertex parameters cannot be found. A periodic pcurve is not
// trimmed: 1 with out empty.
int zm_trim_pcurve_to_vertices(const pcurve& p, COEDGE* coedge, std::unique_ptr<pcurve>& out);
