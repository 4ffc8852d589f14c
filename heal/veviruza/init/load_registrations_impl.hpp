#pragma once
// The component's load-time registrations, made once, in one fixed order,
// by the library's load hook (or by the first caller that needs them).

#include "platform/base/components.hpp"

void register_healing_at_load();
// Records the library's module handle; done by the load hook.
void record_heal_module_handle(module_handle handle);
