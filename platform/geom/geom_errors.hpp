#pragma once
// The geometry layer's message module. Every failure of an evaluation,
// projection or construction in this layer, including those the geometry
// engine underneath reports, is raised as one of these kernel errors.

#include "platform/base/errors.hpp"

namespace geom_error {
inline constexpr int EVALUATION_FAILED = 0;
inline constexpr int PROJECTION_FAILED = 1;
inline constexpr int CONSTRUCTION_FAILED = 2;
inline constexpr int INVALID_ARGUMENT = 3;
inline constexpr int NO_SPLINE_DATA = 4;
inline constexpr int OPERATION_FAILED = 5;
}  // namespace geom_error

// The module "geom/values".
const message_module& get_geom_errmod();
err_mess_type geom_error_code(int position);

// Raises a geometry error whose message says what failed and where.
[[noreturn]] void geom_raise(int position, const char* where, const char* detail = nullptr);
