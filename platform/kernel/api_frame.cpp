/*
 * Runs the body of an API function so that errors come back as an outcome and a failed body's
 * model changes are undone. run_body turns exceptions into a caught_error, and run_api_frame then
 * settles the bulletin board, restores the error mark and either returns or raises again.
 * Interrupt requests are kept per thread: one thread's request is not seen by another's poll.
 */
#include "platform/kernel/api_frame.hpp"

#include <new>
#include <optional>

#include "platform/base/error_trap.hpp"
#include "platform/kernel/kernel_errors.hpp"

namespace {

struct caught_error {
    err_mess_type number = 0;
    error_info_ptr info;
    bool raised_while_handling = false;
};

// Reports floating-point errors again after a caught error; should that
// raise, the frame must raise instead of returning.
void report_again(caught_error& caught) {
    // A second error replaces the info but not the number, which stays that of the first error.
    try {
        fpe_report_error();
    } catch (const obri_exception& second) {
        caught.info = second.info();
        caught.raised_while_handling = true;
    }
}

void run_body(QOR::function_ref<void(outcome&)> body, outcome& result, caught_error& caught) {
    try {
        body(result);
        if (result.ok()) {
            // Still inside the try, so a floating-point error left by a successful body fails the
            // frame and rolls the board back.
            fpe_report_error();
        }
    } catch (const obri_exception& e) {
        caught.number = e.error_number();
        caught.info = e.info();
        report_again(caught);
    } catch (const std::bad_alloc&) {
        caught.number = unrecoverable_error_number();
    } catch (const std::exception& e) {
        caught.number = base_error_code(base_error::UNEXPECTED_EXCEPTION);
        caught.info = std::make_shared<error_info>(e.what());
        report_again(caught);
    } catch (...) {
        caught.number = base_error_code(base_error::UNEXPECTED_EXCEPTION);
        report_again(caught);
    }
}

struct interrupt_state {
    bool requested = false;
    int interruptible_depth = 0;
};

interrupt_state& interrupts() {
    thread_local interrupt_state state;
    return state;
}

}  // namespace

outcome run_api_frame(bb_type type, QOR::function_ref<void(outcome&)> body) {
    outcome result;
    fpe_block fp_block;
    error_context_mark mark;
    caught_error caught;
    {
        // The inner scope closes the board before the error mark is restored and before anything
        // is raised again.
        std::optional<api_bb_save> board;
        if (type != bb_type::none) {
            board.emplace(type);
        }
        run_body(body, result, caught);
        // Zero means nothing was caught, and an outcome that the body itself set to failed is
        // kept.
        if (caught.number != 0) {
            result = outcome(caught.number, caught.info);
        }
        if (board) {
            if (result.ok()) {
                board->update_from_bb();
            } else {
                board->roll_back();
            }
        }
    }
    mark.restore_mark();
    if (caught.number != 0 && (caught.raised_while_handling || error_passes_traps(caught.number))) {
        sys_error(caught.number, caught.info);
    }
    set_pending_error(no_pending_error);
    return result;
}

void check_outcome(const outcome& result) {
    if (!result.ok()) {
        sys_error(result.error_number(), result.get_error_info());
    }
}

bool is_sdk_interrupt(const outcome& result) {
    return is_interrupt_error(result.error_number());
}

void sdk_poll_interrupt(bool raise) {
    interrupt_state& state = interrupts();
    if (raise && state.requested) {
        // Cleared before raising, so one request interrupts once and polls made during clean-up or
        // a retry pass.
        state.requested = false;
        sys_error(interrupt_error_number(), "interrupted");
    }
}

void request_sdk_interrupt() {
    interrupts().requested = true;
}
void clear_sdk_interrupt_request() {
    interrupts().requested = false;
}
bool sdk_interrupt_requested() {
    return interrupts().requested;
}

// The flag is remembered so that the destructor lowers the depth only if this object raised it.
// Polling does not look at the depth.
scoped_interruptible::scoped_interruptible(bool on) : on_(on) {
    if (on_) {
        ++interrupts().interruptible_depth;
    }
}
scoped_interruptible::~scoped_interruptible() {
    if (on_) {
        --interrupts().interruptible_depth;
    }
}
int scoped_interruptible::depth() {
    return interrupts().interruptible_depth;
}
