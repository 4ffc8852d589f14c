#pragma once
// Start and stop of the healing component.
//
// initialize_healing and terminate_healing are reference counted and
// single-threaded by contract. The first start adds the component to the
// platform's component information, starts the intersector, kernel and
// spline components (a failing start does not stop the sequence) and makes
// the per-thread context table; later starts only count. The start result
// is the AND of every first start's platform results since load and is
// never reset. The last stop destroys the table, stops the three platform
// components and removes the component again.

#include "platform/base/components.hpp"
#include "platform/base/errors.hpp"

// 1 when every platform start since load succeeded, else 0.
int initialize_healing();
// 0 without a matching start; 1 while starts remain; on the last stop the
// AND of the three platform stops.
int terminate_healing();

// API forms: the kernel's general failure when the call answers 0.
outcome api_initialize_healing();
outcome api_terminate_healing();

// Allocator self-test: allocates and frees a few blocks through the tracked
// allocator with several tags; checks nothing.
void heal_memory_test();

// The library's entry point: records the module handle it is given on
// process attach, ignores every other reason, and always answers success.
int heal_library_entry(module_handle handle, int reason, void* reserved);
// The component library's own module handle, recorded when it was loaded.
module_handle heal_module_handle();
// Starts not yet matched by a stop.
int heal_start_count();
