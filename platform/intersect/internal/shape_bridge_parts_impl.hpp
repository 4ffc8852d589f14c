#pragma once
// What the shape bridge's parts share: the topology conversion
// (shape_bridge.cpp), the face orientation (shape_bridge_orientation.cpp)
// and the pcurve placement (shape_bridge_pcurves.cpp).

#include <Geom_Surface.hxx>
#include <gp_Pnt.hxx>

#include "platform/base/interval.hpp"
#include "platform/base/vector_types.hpp"

class COEDGE;
class EDGE;
class FACE;
class curve;
class pcurve;
class surface;

namespace intersect_internal::bridge {

gp_Pnt engine_point(const QOR::position& p);
// The edge's tolerance, never below the engine's confusion distance.
double edge_tolerance(const EDGE* e);
bool finite(const QOR::interval& r);

// The edge's range in its curve's own parameter (ours runs in -t along a
// reversed edge); a whole period for a closed periodic edge without one.
QOR::interval curve_range_of(const EDGE* e, const curve& c);

// The coedge's pcurve value; null when it has none.
const pcurve* stored_pcurve_value(const COEDGE* c);
// The coedge's parameter range; the pcurve's own where the edge has none.
QOR::interval coedge_range(const COEDGE* c, const pcurve& p);

// The fit tolerance of a stored pcurve: whether it lies on its edge,
// sampled at its ends, quarters and middle, within the largest of twice the
// edge's tolerance, ten times resabs and a thousandth of the edge's length.
// Files hold pcurves a little off their edges, often beyond the edge's
// tolerance; what must not pass is a pcurve off by a fraction of the edge
// (in another period, or moved).
bool pcurve_fits(const COEDGE* c, const pcurve& p, const surface& s);

// Whether the engine face made on `image` must be reversed for its normal to
// be the surface's normal (before the face's own sense is applied).
// `same_parameters`: the image keeps our parameters, so the stored pcurves
// (only those that fit, with `only_fitting_pcurves`) give points of the face.
bool image_against_face(const Handle(Geom_Surface) & image, const surface& s, FACE* face,
                        bool same_parameters, bool only_fitting_pcurves);

}  // namespace intersect_internal::bridge
