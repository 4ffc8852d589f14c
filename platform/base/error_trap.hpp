#pragma once
// The error trap: runs one piece of work so that an ordinary kernel error
// becomes a failed outcome instead of unwinding the caller.
//
// Steps: open a floating-point block; begin an error mark; run the work;
// report floating-point errors. A caught error is stored and the
// floating-point report is made again; should that raise, the trap raises
// again instead of clearing. The mark is restored. The caught error is raised
// again when the second report raised, when the thread is interrupted, or when
// it is an interrupt or the unrecoverable error; otherwise the pending error
// is cleared. There is no bulletin board here: nothing is rolled back.

#include "platform/base/errors.hpp"
#include "platform/base/function_ref.hpp"

// Returns the outcome of the work: success, or the ordinary error it raised.
outcome error_trap(QOR::function_ref<void()> work);

// The 1-or-0 form the trapped evaluations answer.
inline int trapped_call(QOR::function_ref<void()> work) {
    return error_trap(work).ok() ? 1 : 0;
}

// Whether a caught error must pass every trap and frame.
bool error_passes_traps(err_mess_type number);
