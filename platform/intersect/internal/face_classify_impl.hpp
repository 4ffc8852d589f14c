#pragma once
// Whether a point lies on an engine face within its boundary (on the
// boundary counts), the point being within tol of the face's surface.

#include <TopoDS_Face.hxx>

#include "platform/base/vector_types.hpp"

namespace intersect_internal {

bool point_on_face(const TopoDS_Face& face, const QOR::position& p, double tol);

}  // namespace intersect_internal
