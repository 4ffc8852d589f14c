#pragma once
// The per-thread healing context: the little state that must not leak from
// one thread's healing run into another's.
//
// The records live in a table indexed by the platform's thread index, made
// by the first initialize_healing and destroyed by the last
// terminate_healing. A thread reads and writes only its own record, without
// a lock. While the component is stopped there is no table: every accessor
// then raises a kernel error (never dereferences a missing table), so that a
// callback a sibling library still holds fails cleanly inside its frame.

#include "platform/base/options.hpp"

class heal_thread_ctx {
  public:
    heal_thread_ctx();

    // Reserved; nothing in the component reads or writes it.
    int reserved_counter = 0;
    // The maximum stitch tolerance of the last stitch analysis on this
    // thread; -1.0 while there was none.
    double stitch_tolerance = -1.0;
    // The thread's own value of the option "zm_split_tol".
    context_option<double> split_tolerance;
};

// The calling thread's record (the table grows first when needed).
heal_thread_ctx* heal_context();
double heal_thread_ctx_get_stitch_tol();
void heal_thread_ctx_set_stitch_tol(double tolerance);
context_option<double>& get_zm_split_tol();

// Made by the first start and destroyed by the last stop.
void initialize_heal_thread_ctx();
void terminate_heal_thread_ctx();
// Whether the table exists.
bool heal_thread_ctx_exists();
