#pragma once
// Sliver faces: faces thinner than a width.
//
// Minimal versions: a face's width and area need the kernel's geometry
// entities. Until they can be evaluated, detection finds no sliver (the
// lists stay as given, so no stitch pair is refused), removal answers 0 with
// the model unchanged, and the area cannot be computed (false), which keeps
// a refused pair refused. None of them calls remove_sliver_callback.

#include "platform/base/errors.hpp"
#include "platform/base/optional.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

outcome api_detect_sliver_faces(ENTITY* entity, ENTITY_LIST& slivers, ENTITY_LIST& others,
                                double max_tol, double width, int flag1, int flag2,
                                double pcurve_tol = -1.0);

// Non-zero after removing the face.
int remove_sliver_face(FACE* face, double max_tol, double width, int flag1, int flag2, int flag3,
                       QOR::optional<int> changed = QOR::optional<int>(), double pcurve_tol = -1.0);

// Whether the area can be computed; `area` receives it when it can.
bool calculate_area_topt(FACE* face, double& area);
