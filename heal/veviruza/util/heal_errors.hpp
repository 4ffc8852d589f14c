#pragma once
// The component's message module "veviruza/util". The error number of an
// entry is message_code(position) of the module.

#include "platform/base/message_module.hpp"

namespace veviruza_error {
inline constexpr int WIRE_BODY_NOT_SUPPORTED = 0;
inline constexpr int STITCHING_FAILED = 1;
inline constexpr int UNACCEPTABLE_MODEL = 2;
// Returned by the repair of self-intersections, never raised.
inline constexpr int INPUT_FAILED_CHECK = 3;
}  // namespace veviruza_error

// The module, made the first time it is asked for (the load-time
// registration asks in the component's fixed order).
const message_module& get_veviruza_healer_errmod();
// The module under its exported name.
extern const message_module& veviruza_healer_errmod;

// The error number of a position of the module.
err_mess_type veviruza_error_code(int position);
