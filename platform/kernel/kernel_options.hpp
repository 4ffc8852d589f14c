#pragma once
// The kernel's tolerance and context options, and its start and stop.
//
// Each getter answers the calling thread's context_option of a registered
// option: read it with get_value(), override it for a scope with
// context_option_saver (which restores the earlier local value, or its
// absence, also while an error unwinds).
//
// Defaults: "tolmod_tol" 1e-5 and "tolmod_max_tol" 1e-3 (the floor of the
// finishing tolerance and the "large tolerance" of quality checks);
// "zm_max_stitch_tol" -1.0 (no override) and "ntq_max_stitch_tol" -1.0 (no
// cap); "check_tol_after_face_split" and "healer_special" off;
// "pcurve_bound_new" 0, below 4, so the pcurve's bound over the edge's range
// serves every behaviour version unless a test asks for more.

#include "platform/base/options.hpp"
#include "platform/geom/spline_types.hpp"

context_option<double>& get_tolmod_tol();
context_option<double>& get_tolmod_max_tol();
context_option<double>& get_zm_max_stitch_tol();
context_option<double>& get_ntq_max_stitch_tol();
context_option<int>& get_check_tol_after_face_split();
context_option<int>& get_healer_special();
context_option<int>& opt_pcurve_bound_new();

// Start and stop of the kernel: idempotent, 1 on success. The kernel's start
// of the spline component goes through start_spline_component, which asks
// the geometry's initialize_spline (spline_types.hpp) unless a test hook
// makes it answer 0 (until the hook is reset to 1).
int initialize_kernel();
int terminate_kernel();
int start_spline_component();
int stop_spline_component();
bool kernel_started();
bool spline_started();
void set_kernel_start_result_for_test(int result);
void set_spline_start_result_for_test(int result);
