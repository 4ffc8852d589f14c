#pragma once
// Sliver faces: faces thinner than a width.
//
// Width and area are measured on planar faces: the area from the polygon of
// points along the face's loops (8 per edge), the width as 2 x area /
// perimeter, which is the width of a long strip and half the side of a
// square. Faces on other surfaces are never reported as slivers and their
// area is not computed (false), which keeps callers conservative.
//
// Removal takes out a free sliver face (no edge shared with another face)
// with the edges and vertices nothing else uses. Closing the neighbours over
// a sliver that shares edges is not built yet: such a face is left, with the
// answer 0 and the model unchanged. None of these calls
// remove_sliver_callback.

#include "platform/base/errors.hpp"
#include "platform/base/optional.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

// Appends the faces of the entity narrower than `width` to `slivers`; the
// model is unchanged and `others` is left as given.
outcome api_detect_sliver_faces(ENTITY* entity, ENTITY_LIST& slivers, ENTITY_LIST& others,
                                double max_tol, double width, int flag1, int flag2,
                                double pcurve_tol = -1.0);

// Non-zero after removing the face; 0 with the model unchanged otherwise
// (not a sliver at `width`, not planar, or sharing edges). The other
// arguments are accepted as callers pass them.
int remove_sliver_face(FACE* face, double max_tol, double width, int flag1, int flag2, int flag3,
                       QOR::optional<int> changed = QOR::optional<int>(), double pcurve_tol = -1.0);

// Whether the area can be computed (a planar face whose edges carry curves);
// `area` receives it when it can.
bool calculate_area_topt(FACE* face, double& area);
