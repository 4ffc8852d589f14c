/*
 * Runs a callable, turns a caught exception into an error number with optional info, and then
 * either raises that error again or returns it as an outcome. The floating-point block opens
 * before the mark, so the mark saves flags already cleared, and the block's destructor puts the
 * caller's flags back last.
 */
#include "platform/base/error_trap.hpp"

#include <new>

namespace {

struct caught_error {
    err_mess_type number = 0;
    error_info_ptr info;
    bool second_report_raised = false;
};

void report_again_after_error(caught_error& caught) {
    try {
        fpe_report_error();
    } catch (const obri_exception& second) {
        // The number of the first error stays; only its info is replaced.
        caught.info = second.info();
        caught.second_report_raised = true;
    }
}

}  // namespace

bool error_passes_traps(err_mess_type number) {
    return thread_interrupted() || is_interrupt_error(number) || is_unrecoverable_error(number);
}

outcome error_trap(QOR::function_ref<void()> work) {
    fpe_block fp_block;
    error_context_mark mark;
    caught_error caught;
    try {
        work();
        fpe_report_error();
    } catch (const obri_exception& e) {
        caught.number = e.error_number();
        caught.info = e.info();
        report_again_after_error(caught);
    } catch (const std::bad_alloc&) {
        // No second report is needed: this number passes every trap, so it is raised again below.
        caught.number = unrecoverable_error_number();
    } catch (const std::exception& e) {
        caught.number = base_error_code(base_error::UNEXPECTED_EXCEPTION);
        caught.info = std::make_shared<error_info>(e.what());
        report_again_after_error(caught);
    }
    mark.restore_mark();
    if (caught.number != 0 && (caught.second_report_raised || error_passes_traps(caught.number))) {
        sys_error(caught.number, caught.info);
    }
    set_pending_error(no_pending_error);
    return outcome(caught.number, caught.info);
}
