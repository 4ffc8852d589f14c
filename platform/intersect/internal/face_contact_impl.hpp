#pragma once
// Where two engine faces meet other than along crossing curves: the area
// they share when they lie on one surface, the edges along which they only
// touch, and the points at which they only touch. One general intersection
// of the two faces answers all three, so that touches the curve sampling
// cannot see (a corner on a face, two tangent spheres) are found exactly.
// The answers become our geometry here; nothing engine-made stays in the
// model.

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>

#include <vector>

#include "platform/base/vector_types.hpp"

class FACE;
class WIRE;

namespace intersect_internal {

struct face_contact {
    // The regions common to both faces, each wider than the tolerance
    // somewhere (a strip narrower than that is a touch).
    std::vector<TopoDS_Face> overlap;
    // Where the faces' intersection runs along edges.
    std::vector<TopoDS_Edge> edges;
    // Where they meet at points that lie on none of those edges.
    std::vector<QOR::position> points;
};

// Raises an intersector error for an engine failure.
face_contact engine_face_contact(const TopoDS_Face& a, const TopoDS_Face& b, double tol);

// The point halfway along the engine edge's parameter range.
QOR::position edge_middle(const TopoDS_Edge& edge);

// A new face of our model over the engine face, on a copy of the surface of
// `carrier` (the face the engine face was cut from) and with its sense.
// Its edges are new: lines as straights, every other curve as a spline
// through the same points.
FACE* model_face_of(const TopoDS_Face& face, FACE* carrier);

// A new wire of one new edge along the engine edge.
WIRE* model_wire_of(const TopoDS_Edge& edge);

}  // namespace intersect_internal
