#pragma once
// The intersector layer's message module. Every failure of an intersection,
// extension or check in this layer, including those the geometry engine
// underneath reports, is raised as one of these kernel errors.

#include "platform/base/errors.hpp"

namespace intersect_error {
inline constexpr int INVALID_ARGUMENT = 0;
inline constexpr int INTERSECTION_FAILED = 1;
inline constexpr int UNSUPPORTED_GEOMETRY = 2;
inline constexpr int EXTENSION_FAILED = 3;
inline constexpr int CURVE_BUILD_FAILED = 4;
inline constexpr int CHECK_FAILED = 5;
inline constexpr int ENGINE_FAILURE = 6;
}  // namespace intersect_error

// The module "intersect/intersectors".
const message_module& get_intersct_errmod();
err_mess_type intersect_error_code(int position);

// Raises an intersector error whose message says what failed and where.
[[noreturn]] void intersect_raise(int position, const char* where, const char* detail = nullptr);
// The same for an error of another of this layer's modules.
[[noreturn]] void module_raise(const message_module& module, int position, const char* where,
                               const char* detail);

// Raises the interrupt error when the thread has been interrupted or the
// host asked for an interrupt; long loops of this layer call it so that an
// interrupt is never swallowed.
void intersect_poll_interrupt();
