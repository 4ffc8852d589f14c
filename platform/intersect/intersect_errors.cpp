/*
 * Keeps the messages of the intersector errors and turns a position among them into a raised
 * kernel error whose text names the failing operation. intersect_raise goes through module_raise,
 * which also serves other modules, while the interrupt poll raises an error number of its own.
 */
#include "platform/intersect/intersect_errors.hpp"

#include <string>

#include "platform/kernel/api_frame.hpp"

namespace {

// Rows follow the order of the intersect_error constants: position 2 reads "geometry not
// supported", so moving a row alone would change the message of existing raises.
const message_pair intersect_messages[] = {
    {"INTR_INVALID_ARGUMENT", "invalid argument"},
    {"INTR_INTERSECTION_FAILED", "intersection failed"},
    {"INTR_UNSUPPORTED_GEOMETRY", "geometry not supported"},
    {"INTR_EXTENSION_FAILED", "curve extension failed"},
    {"INTR_CURVE_BUILD_FAILED", "curve building failed"},
    {"INTR_CHECK_FAILED", "check could not be made"},
    {"INTR_ENGINE_FAILURE", "geometry engine failure"},
    {nullptr, nullptr},
};

// Registered at load so that the numbers do not depend on first use.
[[maybe_unused]] const message_module& intersect_module_at_load = get_intersct_errmod();

}  // namespace

const message_module& get_intersct_errmod() {
    static const message_module module("intersect/intersectors", intersect_messages);
    return module;
}

err_mess_type intersect_error_code(int position) {
    return get_intersct_errmod().message_code(position);
}

void module_raise(const message_module& module, int position, const char* where,
                  const char* detail) {
    std::string message = std::string(module.text(position)) + " in " + where;
    // A null or empty detail leaves out the colon: "invalid argument in ray" against "invalid
    // argument in ray: zero direction".
    if (detail != nullptr && *detail != '\0') {
        message += ": ";
        message += detail;
    }
    sys_error(module.message_code(position), std::move(message));
}

void intersect_raise(int position, const char* where, const char* detail) {
    module_raise(get_intersct_errmod(), position, where, detail);
}

void intersect_poll_interrupt() {
    if (thread_interrupted()) {
        sys_error(interrupt_error_number(), "interrupted during an intersector operation");
    }
    sdk_poll_interrupt(true);
}
