#include "platform/toputil/edge_convexity.hpp"

#include "platform/kernel/kernel_errors.hpp"

outcome api_fix_edge_convexity(ENTITY* entity, double, ENTITY_LIST*, ENTITY_LIST*, double, int, int,
                               double, double) {
    if (entity == nullptr || entity->is_lost()) {
        return outcome(kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    }
    return outcome();
}
