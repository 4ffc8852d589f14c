#pragma once
// The API frame, interrupts and check_outcome.
//
// Every API function is a thin shell over api_frame:
//
//     outcome api_something(BODY* body) {
//         return api_frame(bb_type::api, [&] { ... raise on failure ... });
//     }
//
// The frame runs, in this order: an outcome set to success; a floating-point
// block; an error context with a save mark; a bulletin-board save of the
// given type; the body; on success the changes stay (update_from_bb) and
// floating-point errors are reported. A raised error is stored with its
// error_info in the outcome and the board is rolled back; it is rolled back
// too when the body leaves the outcome failed without raising. Types 1 and 4
// roll back whatever the outcome. At the end the frame raises the stored
// error again when it is an interrupt, the unrecoverable error, or an error
// raised while a caught one was being handled; otherwise it clears the
// pending error and returns the outcome. The trace line and the timer
// belong to the caller, whose names they carry.
//
// A nested trial frame is api_frame(bb_type::trial, ...) whose outcome the
// caller drops: only that step is undone.

#include <type_traits>

#include "platform/base/errors.hpp"
#include "platform/base/function_ref.hpp"
#include "platform/kernel/bulletin_board.hpp"

outcome run_api_frame(bb_type type, QOR::function_ref<void(outcome&)> body);

// The body is callable as void() or as void(outcome&) (to fail without
// raising).
template <class Body>
outcome api_frame(bb_type type, Body&& body) {
    if constexpr (std::is_invocable_v<Body&, outcome&>) {
        return run_api_frame(type, body);
    } else {
        return run_api_frame(type, [&body](outcome&) { body(); });
    }
}

// Raises the outcome's error when it failed.
void check_outcome(const outcome& result);

// -------- interrupts --------

// Whether the outcome reports an interrupt.
bool is_sdk_interrupt(const outcome& result);
// Raises the interrupt error when an interrupt was requested on this thread,
// consuming the request. Callers pass true.
void sdk_poll_interrupt(bool raise = true);
// The host's (or a test's) request to interrupt the calling thread's work at
// its next poll.
void request_sdk_interrupt();
void clear_sdk_interrupt_request();
bool sdk_interrupt_requested();

// Marks a long operation interruptible for its scope; only counts nesting.
class scoped_interruptible {
  public:
    explicit scoped_interruptible(bool on = true);
    ~scoped_interruptible();
    scoped_interruptible(const scoped_interruptible&) = delete;
    scoped_interruptible& operator=(const scoped_interruptible&) = delete;
    // Open interruptible scopes on the calling thread.
    static int depth();

  private:
    bool on_;
};
