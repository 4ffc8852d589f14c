/*
 * Gives the selector's virtual destructor its one definition and answers the tolerant-edge repair
 * with a fixed outcome.
 */
#include "platform/repair/edge_repairs.hpp"

#include "platform/toputil/not_performed.hpp"

edge_selector_base::~edge_selector_base() = default;

outcome api_fix_bad_edge(EDGE* edge) {
    return entity_not_performed(edge, "api_fix_bad_edge",
                                "repairing tolerant-coedge geometry is not built");
}
