/*
 * Holds the kernel's options and the started flags of the kernel and the spline component. An
 * option's header is one static for the process, while callers read and override it through a
 * context_option that each thread builds on that header. Start and stop work on process-wide
 * atomics: a start records whether it succeeded, and a stop clears that record.
 */
#include "platform/kernel/kernel_options.hpp"

#include <atomic>

namespace {

// Registered at first use, so that no load order matters.
option_header& tolmod_tol_option() {
    static option_header option("tolmod_tol", 1e-5);
    return option;
}
option_header& tolmod_max_tol_option() {
    static option_header option("tolmod_max_tol", 1e-3);
    return option;
}
option_header& zm_max_stitch_tol_option() {
    static option_header option("zm_max_stitch_tol", -1.0);
    return option;
}
option_header& ntq_max_stitch_tol_option() {
    static option_header option("ntq_max_stitch_tol", -1.0);
    return option;
}
option_header& check_tol_after_face_split_option() {
    static option_header option("check_tol_after_face_split", 0);
    return option;
}
option_header& healer_special_option() {
    static option_header option("healer_special", 0);
    return option;
}
option_header& pcurve_bound_new_option() {
    static option_header option("pcurve_bound_new", 0);
    return option;
}

// Registers every option at load too, so that they can be found by name
// before their first read.
[[maybe_unused]] const bool options_registered = [] {
    tolmod_tol_option();
    tolmod_max_tol_option();
    zm_max_stitch_tol_option();
    ntq_max_stitch_tol_option();
    check_tol_after_face_split_option();
    healer_special_option();
    pcurve_bound_new_option();
    return true;
}();

// The calling thread's context option of a registered option.
template <class T, option_header& (*Option)()>
context_option<T>& thread_option() {
    // Option is a template argument so that each option has its own instantiation and so its own
    // thread_local. With T alone, tolmod_tol and tolmod_max_tol, both double, would share one
    // object.
    thread_local context_option<T> option(Option());
    return option;
}

std::atomic<int> kernel_start_result{1};
std::atomic<int> spline_start_result{1};
std::atomic<bool> kernel_is_started{false};
std::atomic<bool> spline_is_started{false};

}  // namespace

context_option<double>& get_tolmod_tol() {
    return thread_option<double, tolmod_tol_option>();
}
context_option<double>& get_tolmod_max_tol() {
    return thread_option<double, tolmod_max_tol_option>();
}
context_option<double>& get_zm_max_stitch_tol() {
    return thread_option<double, zm_max_stitch_tol_option>();
}
context_option<double>& get_ntq_max_stitch_tol() {
    return thread_option<double, ntq_max_stitch_tol_option>();
}
context_option<int>& get_check_tol_after_face_split() {
    return thread_option<int, check_tol_after_face_split_option>();
}
context_option<int>& get_healer_special() {
    return thread_option<int, healer_special_option>();
}
context_option<int>& opt_pcurve_bound_new() {
    return thread_option<int, pcurve_bound_new_option>();
}

// Each call takes the start result afresh, so a call made after the result was set to 0 also
// clears the started flag.
int initialize_kernel() {
    const int result = kernel_start_result.load();
    kernel_is_started = result != 0;
    return result;
}
int terminate_kernel() {
    kernel_is_started = false;
    return 1;
}
int start_spline_component() {
    // Tested before the started flag: a hook value of 0 makes the call answer 0 even when the
    // component is already started, and leaves that flag as it is.
    if (spline_start_result.load() == 0) {
        return 0;
    }
    if (spline_is_started.load()) {
        return 1;
    }
    const int result = initialize_spline();
    spline_is_started = result != 0;
    return result;
}
int stop_spline_component() {
    // The exchange reads and clears the flag in one step, so of two threads stopping at once only
    // one calls terminate_spline. Without an earlier successful start the answer is 1.
    if (spline_is_started.exchange(false)) {
        return terminate_spline();
    }
    return 1;
}
bool kernel_started() {
    return kernel_is_started;
}
bool spline_started() {
    return spline_is_started;
}
void set_kernel_start_result_for_test(int result) {
    kernel_start_result = result;
}
// Only 0 changes what start_spline_component does; after any other value the answer comes from the
// started flag or initialize_spline.
void set_spline_start_result_for_test(int result) {
    spline_start_result = result;
}
