/*
 * Turns positions in one message table into error numbers, which the raising functions pass to
 * sys_error with the caller's place in the text, and which kernel_api_failure wraps in an outcome
 * instead.
 */
#include "platform/kernel/kernel_errors.hpp"

#include <string>

#include "platform/kernel/entity.hpp"

namespace {

// The order must match the constants of kernel_api_error: NO_GEOMETRY is 4, so its pair stands
// fifth. A new pair goes before the closing null pair.
const message_pair kernel_api_messages[] = {
    {"API_FAILED", "The operation failed"},    {"BAD_ENTITY", "Entity of the wrong kind"},
    {"NULL_ENTITY", "Null entity given"},      {"LOST_ENTITY", "Entity has been lost"},
    {"NO_GEOMETRY", "Entity has no geometry"}, {nullptr, nullptr},
};

}  // namespace

const message_module& get_kernel_api_errmod() {
    static const message_module module("kernel/api", kernel_api_messages);
    return module;
}

err_mess_type kernel_api_error_code(int position) {
    return get_kernel_api_errmod().message_code(position);
}

outcome kernel_api_failure() {
    return outcome(kernel_api_error_code(kernel_api_error::API_FAILED));
}

void raise_bad_entity(const char* where, const char* expected) {
    sys_error(kernel_api_error_code(kernel_api_error::BAD_ENTITY),
              std::string(where) + ": expected " + expected);
}

void check_entity_usable(const ENTITY* entity, const char* where) {
    if (entity == nullptr) {
        sys_error(kernel_api_error_code(kernel_api_error::NULL_ENTITY),
                  std::string(where) + ": null entity");
    }
    // Reached only with a non-null entity, since sys_error does not return; is_lost needs a real
    // object to be called on.
    if (entity->is_lost()) {
        sys_error(kernel_api_error_code(kernel_api_error::LOST_ENTITY),
                  std::string(where) + ": " + entity->type_name() + " has been lost");
    }
}

module_debug& api_module_header() {
    static module_debug module("api");
    return module;
}
