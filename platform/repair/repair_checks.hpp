#pragma once
// Argument checks shared by the repair operations.

#include "platform/base/errors.hpp"
#include "platform/kernel/entity.hpp"

// Success for a usable entity; a failed outcome naming null or lost input.
outcome usable_entity_outcome(const ENTITY* entity);
