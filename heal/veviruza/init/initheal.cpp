/*
 * Starts and stops the healing component around one start count. The first start brings up the
 * platform components, then the per-thread table, then the callbacks; the last stop removes the
 * table before the platform components go down. The API forms run the same two functions in a
 * frame, and the callbacks read the same count to decide whether they may work.
 */
#include "heal/veviruza/init/initheal.hpp"

#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/init/install_callbacks.hpp"
#include "heal/veviruza/init/load_registrations_impl.hpp"
#include "platform/base/debug.hpp"
#include "platform/base/memory.hpp"
#include "platform/intersect/intersectors.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/kernel_options.hpp"

namespace {

// The component's state: one instance, no lock (start and stop are
// single-threaded by contract).
struct component_state {
    int start_count = 0;
    // Begins at 1 because results are ANDed into it; a single 0 then sticks.
    int start_result = 1;
};

component_state state;

// A stop result as 0 or 1.
int as_flag(int result) {
    return result != 0 ? 1 : 0;
}

// The API frame of the start and stop wrappers: no bulletin board and no
// journal; the trace lines read the kernel's API debug module.
outcome run_component_frame(const char* name, int (*call)()) {
    // Read once, before the call, so both trace lines follow the same level. Level 10 prints the
    // entry line alone, level 20 both.
    const int level = api_module_header().level();
    if (level > 9) {
        debug_printf("calling %s\n", name);
    }
    outcome result = api_frame(bb_type::none, [call](outcome& out) {
        // A stop without a matching start answers 0, so api_terminate_healing reports it as a
        // failure.
        if (call() == 0) {
            out = outcome(kernel_api_error_code(kernel_api_error::API_FAILED));
        }
    });
    if (level >= 20) {
        debug_printf("leaving %s: %s\n", name, result.error_identifier());
    }
    return result;
}

constexpr const char* memory_test_file = "heal/veviruza/init/initheal";

}  // namespace

int initialize_healing() {
    component_registrar_log(state.start_count, "initialize_healing");
    mt_thread_not_permitted();
    // The count rises even when the start fails, so a caller that got 0 still owes a stop.
    if (state.start_count++ != 0) {
        return state.start_result;
    }
    component_info_add(heal_module_handle());
    mt_thread_not_permitted();
    // The call stands on the right of &=, so it runs whatever the earlier results were. If the
    // kernel alone answers 0, the result goes 1, 0, 0 and the spline component is still started.
    state.start_result &= as_flag(initialize_intersectors());
    mt_thread_not_permitted();
    state.start_result &= as_flag(initialize_kernel());
    mt_thread_not_permitted();
    state.start_result &= as_flag(start_spline_component());
    initialize_heal_thread_ctx();
    install_heal_callbacks();
    return state.start_result;
}

int terminate_healing() {
    component_registrar_log(state.start_count - 1, "terminate_healing");
    // Without this return the count would drop to -1, and the next start would not be taken for
    // the first.
    if (state.start_count == 0) {
        return 0;
    }
    mt_thread_not_permitted();
    if (--state.start_count > 0) {
        return 1;
    }
    terminate_heal_thread_ctx();
    // Stored one by one and combined at the end, so a failing stop does not keep the later ones
    // from running.
    const int intersectors = as_flag(terminate_intersectors());
    const int kernel = as_flag(terminate_kernel());
    const int spline = as_flag(stop_spline_component());
    component_info_remove(heal_module_handle());
    return intersectors & kernel & spline;
}

outcome api_initialize_healing() {
    return run_component_frame("api_initialize_healing", initialize_healing);
}

outcome api_terminate_healing() {
    return run_component_frame("api_terminate_healing", terminate_healing);
}

int heal_start_count() {
    return state.start_count;
}

void heal_memory_test() {
    void* located = obri_allocate(8, alloc_tag_new_located, memory_test_file, __LINE__);
    void* located_array =
        obri_allocate(800, alloc_tag_array_new_located, memory_test_file, __LINE__);
    // This pair is released under the plain tags although it was allocated under the located ones;
    // the second pair uses the same tags both times.
    obri_discard(located, alloc_tag_new);
    obri_discard(located_array, alloc_tag_array_new);
    void* plain = obri_allocate(8, alloc_tag_new);
    void* plain_array = obri_allocate(800, alloc_tag_array_new);
    obri_discard(plain, alloc_tag_new);
    obri_discard(plain_array, alloc_tag_array_new);
}
