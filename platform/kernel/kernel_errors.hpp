#pragma once
// The kernel API message module and the kernel's API debug module.

#include "platform/base/debug.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/message_module.hpp"

// Positions in the kernel API module.
namespace kernel_api_error {
// The general failure: built into outcomes to report a failure and to force
// a frame to roll back.
inline constexpr int API_FAILED = 0;
// An index or pointer leads to an entity of the wrong kind.
inline constexpr int BAD_ENTITY = 1;
// A null entity where one is needed.
inline constexpr int NULL_ENTITY = 2;
// An entity that has been lost.
inline constexpr int LOST_ENTITY = 3;
// A geometry entity without the value asked for.
inline constexpr int NO_GEOMETRY = 4;
}  // namespace kernel_api_error

const message_module& get_kernel_api_errmod();
// The error number of a position in the kernel API module.
err_mess_type kernel_api_error_code(int position);
// A failed outcome with the kernel's general failure.
outcome kernel_api_failure();

// Raises the bad-entity error naming what was expected and where.
[[noreturn]] void raise_bad_entity(const char* where, const char* expected);
// Raises NULL_ENTITY (or LOST_ENTITY) unless the entity is usable.
class ENTITY;
void check_entity_usable(const ENTITY* entity, const char* where);

// The kernel's API debug module ("api").
module_debug& api_module_header();
