#pragma once
// Removing a face from its shell and from its neighbours.

#include "platform/base/errors.hpp"
#include "platform/kernel/topology.hpp"

// The face leaves its shell and is lost; each of its coedges leaves its
// partner ring, so the neighbours' coedges become free; edges left without
// coedges are lost, and so are vertices left without edges. A kept vertex
// keeps a link to a kept edge, but its links are not otherwise repaired
// (api_fix_edge_group does that). Runs in its own API frame, so a failure
// changes nothing.
outcome unhook_and_remove_face(FACE* face);
