#pragma once
// Merging adjacent faces that lie on the same surface, and splitting edges
// at surface poles.
//
// Neither is built yet: each answers "not performed" as
// toputil/not_performed.hpp describes, with the model unchanged and the
// count grown by 0; a stitch calling them then keeps every face it made.

#include "platform/base/errors.hpp"
#include "platform/base/optional.hpp"
#include "platform/kernel/topology.hpp"

class merge_edge_callback;

// `policy` null means the default policy: merge wherever the two faces share
// a surface and the edge is not a seam.
outcome api_merge_faces(BODY* body, QOR::optional<int> count = QOR::optional<int>(),
                        merge_edge_callback* policy = nullptr, int flag = 1,
                        double pcurve_tol = -1.0);

outcome api_split_edges_at_poles(ENTITY* entity, double pcurve_tol = -1.0);
