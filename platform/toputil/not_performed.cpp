/*
 * Builds and recognises the answer of an operation that did no work: a success whose error info is
 * an operation_not_performed record, told apart from a plain success by its dynamic type.
 */
#include "platform/toputil/not_performed.hpp"

#include <memory>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"

operation_not_performed::operation_not_performed(std::string operation, std::string reason)
    : error_info(operation + ": not performed (" + reason + ")"),
      operation_(std::move(operation)),
      reason_(std::move(reason)) {}

outcome not_performed(const char* operation, const char* reason) {
    return outcome(0, std::make_shared<operation_not_performed>(operation, reason));
}

bool is_not_performed(const outcome& result) {
    return result.ok() &&
           dynamic_cast<const operation_not_performed*>(result.get_error_info().get()) != nullptr;
}

outcome entity_not_performed(const ENTITY* entity, const char* operation, const char* reason) {
    return api_frame(bb_type::none, [&](outcome& result) {
        // The check comes first so that an unusable entity gives a failed outcome and not a
        // not-performed success.
        check_entity_usable(entity, operation);
        result = not_performed(operation, reason);
    });
}
