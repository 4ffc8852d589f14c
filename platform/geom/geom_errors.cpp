/*
 * Turns an error position into a kernel error code and message text through one shared message
 * module, then raises it. The table rows follow the order of the geom_error constants, 0 to 5, and
 * must keep doing so.
 */
#include "platform/geom/geom_errors.hpp"

#include <string>

namespace {

const message_pair geom_messages[] = {
    {"GEOM_EVALUATION_FAILED", "evaluation failed"},
    {"GEOM_PROJECTION_FAILED", "projection failed"},
    {"GEOM_CONSTRUCTION_FAILED", "construction failed"},
    {"GEOM_INVALID_ARGUMENT", "invalid argument"},
    {"GEOM_NO_SPLINE_DATA", "no spline data"},
    {"GEOM_OPERATION_FAILED", "operation failed"},
    {nullptr, nullptr},
};

// Registered at load so that the numbers do not depend on first use.
[[maybe_unused]] const message_module& geom_module_at_load = get_geom_errmod();

}  // namespace

const message_module& get_geom_errmod() {
    static const message_module module("geom/values", geom_messages);
    return module;
}

err_mess_type geom_error_code(int position) {
    return get_geom_errmod().message_code(position);
}

void geom_raise(int position, const char* where, const char* detail) {
    std::string message = std::string(get_geom_errmod().text(position)) + " in " + where;
    // A null or empty detail adds nothing. Otherwise position 1, "f" and "x" give "projection
    // failed in f: x".
    if (detail != nullptr && *detail != '\0') {
        message += ": ";
        message += detail;
    }
    sys_error(geom_error_code(position), std::move(message));
}
