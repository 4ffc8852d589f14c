#include "platform/repair/edge_repairs.hpp"

#include "platform/toputil/not_performed.hpp"

edge_selector_base::~edge_selector_base() = default;

outcome api_heal_edge_edge_intersection(ENTITY_LIST&, double, int&, double) {
    return not_performed("api_heal_edge_edge_intersection",
                         "resolving crossing edges is not built");
}

outcome api_fix_bad_edge(EDGE* edge) {
    return entity_not_performed(edge, "api_fix_bad_edge",
                                "repairing tolerant-coedge geometry is not built");
}
