#pragma once
// The tolerance an edge carries: a tolerant edge's own, 0 for an exact one.

#include <algorithm>

#include "platform/kernel/tolerant_topology.hpp"

namespace kernel_internal {

inline double stored_edge_tolerance(const EDGE* edge) {
    if (is_entity_type(edge, 2, TEDGE_TYPE)) {
        return std::max(0.0, static_cast<const TEDGE*>(edge)->get_tolerance());
    }
    return 0.0;
}

}  // namespace kernel_internal
