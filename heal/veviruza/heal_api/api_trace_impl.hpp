#pragma once
// The trace lines of the component's API functions: "calling" above level
// 9 of the file's debug module, "leaving" with the result's error
// identifier from level 20.

#include "heal/veviruza/init/heal_debug_modules.hpp"
#include "platform/base/debug.hpp"
#include "platform/base/errors.hpp"

template <class Call>
outcome traced_api_call(heal_debug module, const char* name, Call&& call) {
    const int level = heal_debug_module(module).level();
    if (level > 9) {
        debug_printf("calling %s\n", name);
    }
    outcome result = call();
    if (level >= 20) {
        debug_printf("leaving %s: %s\n", name, result.error_identifier());
    }
    return result;
}
