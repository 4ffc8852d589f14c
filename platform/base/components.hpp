#pragma once
// The component registry: the services a component calls while it starts
// and stops. Their inner working is ours; what matters to callers is the
// order of the calls and their results, which the log lets tests read.

#include <string>
#include <vector>

// The library's own module handle, as an operating system would hand it to
// a library's entry point.
using module_handle = const void*;

struct registrar_entry {
    std::string name;
    int count;
};

// Log of component starts and stops: ("initialize_healing", count), ...
void component_registrar_log(int count, const char* name);
std::vector<registrar_entry> component_registrar_entries();
void clear_component_registrar_entries();

// The thread check made before each start and stop step. A no-op unless a
// test asks it to raise THREAD_NOT_PERMITTED.
void mt_thread_not_permitted();
void set_thread_check_raises_for_test(bool raises);

// Component information: which component modules are started.
void component_info_add(module_handle handle);
void component_info_remove(module_handle handle);
bool component_info_contains(module_handle handle);

// The component manager lets a host start and stop every registered
// component without knowing them.
namespace component_manager {
using start_function = int (*)();
using stop_function = int (*)();
void register_callbacks(start_function start, stop_function stop);
// Runs every registered start (stop); answers the AND of their results.
int start_all();
int stop_all();
int registered_count();
}  // namespace component_manager

// Base library start and stop; idempotent.
int initialize_base();
int terminate_base();
