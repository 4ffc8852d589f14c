/*
 * Reports an unusable entity through the returned outcome; null is tested first because is_lost
 * needs an entity to ask.
 */
#include "platform/repair/repair_checks.hpp"

#include "platform/kernel/kernel_errors.hpp"

outcome usable_entity_outcome(const ENTITY* entity) {
    if (entity == nullptr) {
        return outcome(kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    }
    if (entity->is_lost()) {
        return outcome(kernel_api_error_code(kernel_api_error::LOST_ENTITY));
    }
    return outcome();
}
