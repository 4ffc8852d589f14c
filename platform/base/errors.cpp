/*
 * Raises errors as exceptions and keeps a pending error and an interrupted state for each thread.
 * sys_error records the number as pending and then throws; marks and floating-point blocks save
 * the earlier state in local objects, so they nest with the call stack. The switch for
 * floating-point checking is shared by all threads, and while it is off the flags are neither read
 * nor changed. The base error numbers are looked up by position in the message table.
 */
#include "platform/base/errors.hpp"

#include <atomic>
#include <cfenv>
#include <mutex>

error_info::~error_info() = default;

namespace {

// Entries 10 to 12 and 14 to 33 are reserved so that the interrupt keeps
// code 13 and the unrecoverable error code 34.
constexpr message_pair base_messages[] = {
    {"INVALID_CONSTRUCTION", "geometry construction from degenerate input"},
    {"FLOATING_POINT_ERROR", "floating point exception"},
    {"NULL_ARGUMENT", "null argument"},
    {"INDEX_OUT_OF_RANGE", "index out of range"},
    {"THREAD_NOT_PERMITTED", "operation not permitted on this thread"},
    {"EXTENDABLE_VECTOR_ERROR", "extendable vector used after it was finished"},
    {"UNKNOWN_OPTION", "no option of that name"},
    {"OPTION_TYPE_MISMATCH", "option value of the wrong type"},
    {"UNEXPECTED_EXCEPTION", "unexpected exception"},
    {"ZERO_AXIS", "rotation about a zero axis"},
    {"BASE_RESERVED_10", "reserved"},
    {"BASE_RESERVED_11", "reserved"},
    {"BASE_RESERVED_12", "reserved"},
    {"INTERRUPTED", "operation interrupted"},
    {"BASE_RESERVED_14", "reserved"},
    {"BASE_RESERVED_15", "reserved"},
    {"BASE_RESERVED_16", "reserved"},
    {"BASE_RESERVED_17", "reserved"},
    {"BASE_RESERVED_18", "reserved"},
    {"BASE_RESERVED_19", "reserved"},
    {"BASE_RESERVED_20", "reserved"},
    {"BASE_RESERVED_21", "reserved"},
    {"BASE_RESERVED_22", "reserved"},
    {"BASE_RESERVED_23", "reserved"},
    {"BASE_RESERVED_24", "reserved"},
    {"BASE_RESERVED_25", "reserved"},
    {"BASE_RESERVED_26", "reserved"},
    {"BASE_RESERVED_27", "reserved"},
    {"BASE_RESERVED_28", "reserved"},
    {"BASE_RESERVED_29", "reserved"},
    {"BASE_RESERVED_30", "reserved"},
    {"BASE_RESERVED_31", "reserved"},
    {"BASE_RESERVED_32", "reserved"},
    {"BASE_RESERVED_33", "reserved"},
    {"UNRECOVERABLE", "unrecoverable error (resources exhausted)"},
    {nullptr, nullptr},
};

struct thread_error_state {
    err_mess_type pending = no_pending_error;
    bool interrupted = false;
};

// Each thread gets its own state on its first call, starting with nothing pending and not
// interrupted, so no lock is needed.
thread_error_state& error_state() {
    thread_local thread_error_state state;
    return state;
}

// Inexact and underflow are left out: ordinary rounding, as in 1.0 / 3.0, already flags inexact.
constexpr int checked_fp_flags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
std::atomic<bool> fpe_checking_on{false};

std::mutex test_errors_lock;
std::vector<std::string>& test_errors() {
    static std::vector<std::string> texts;
    return texts;
}

// Reading and writing the floating-point status costs tens of nanoseconds,
// and trapped evaluations run millions of times in a stitch, so the flags are
// only kept while checking is on: otherwise nobody reads them.
bool tracking_fp_flags() {
    return fpe_checking_on.load(std::memory_order_relaxed);
}

// Answers 0 both when nothing is flagged and when checking is off.
int current_fp_flags() {
    return tracking_fp_flags() ? std::fetestexcept(FE_ALL_EXCEPT) : 0;
}

void set_fp_flags(int flags) {
    if (!tracking_fp_flags()) {
        return;
    }
    // Raising only adds flags, so the old ones are cleared first; otherwise flags set since the
    // save would survive the restore.
    std::feclearexcept(FE_ALL_EXCEPT);
    if (flags != 0) {
        std::feraiseexcept(flags);
    }
}

}  // namespace

const message_module& get_baseutil_errorbase_errmod() {
    // Built on the first call, so load-time code elsewhere can ask for a base error code before
    // the initialiser below has run.
    static const message_module module("base/errorbase", base_messages);
    return module;
}

// Constructed at load so that the base module keeps the first error numbers.
namespace {
[[maybe_unused]] const message_module& base_module_at_load = get_baseutil_errorbase_errmod();
}

err_mess_type base_error_code(int position) {
    return get_baseutil_errorbase_errmod().message_code(position);
}

obri_exception::obri_exception(err_mess_type number, error_info_ptr info)
    : number_(number), info_(std::move(info)) {
    // The text is built from the members because info has been moved from. Base error 8 with the
    // message "bad" gives "UNEXPECTED_EXCEPTION: unexpected exception (bad)".
    what_ = std::string(find_err_ident(number_)) + ": " + find_err_mess(number_);
    if (info_ && !info_->message().empty()) {
        what_ += " (" + info_->message() + ")";
    }
}

void sys_error(err_mess_type number, error_info_ptr info) {
    // Set before the throw, so the number stays pending while the stack unwinds, until a mark is
    // restored or the pending error is set again.
    error_state().pending = number;
    throw obri_exception(number, std::move(info));
}

void sys_error(err_mess_type number, std::string message) {
    sys_error(number, std::make_shared<error_info>(std::move(message)));
}

std::string outcome::message() const {
    // An info with an empty text counts as no text, and the general message of the number is used
    // instead.
    if (info_ && !info_->message().empty()) {
        return info_->message();
    }
    return find_err_mess(number_);
}

void set_pending_error(err_mess_type number) {
    error_state().pending = number;
}
err_mess_type get_pending_error() {
    return error_state().pending;
}

error_context_mark::error_context_mark()
    : saved_pending_(error_state().pending), saved_fp_flags_(current_fp_flags()) {}

// Destruction restores nothing: without a call to restore_mark the thread keeps the state the work
// left behind.
error_context_mark::~error_context_mark() = default;

void error_context_mark::restore_mark() {
    error_state().pending = saved_pending_;
    set_fp_flags(saved_fp_flags_);
}

// The outer flags are read before they are cleared, so work inside the block is not blamed for an
// earlier operation.
fpe_block::fpe_block() : outer_flags_(current_fp_flags()) {
    if (tracking_fp_flags()) {
        std::feclearexcept(FE_ALL_EXCEPT);
    }
}

fpe_block::~fpe_block() {
    set_fp_flags(outer_flags_);
}

void fpe_report_error() {
    if (!tracking_fp_flags()) {
        return;
    }
    const int flags = std::fetestexcept(checked_fp_flags);
    // All flags are cleared before the raise, so the same fault is reported once. After 1.0 / 0.0
    // the first call raises, and the repeated report in error_trap finds nothing more.
    std::feclearexcept(FE_ALL_EXCEPT);
    if (flags != 0) {
        sys_error(base_error_code(base_error::FLOATING_POINT_ERROR));
    }
}

void set_fpe_checking(bool on) {
    fpe_checking_on.store(on, std::memory_order_relaxed);
}
bool fpe_checking() {
    return fpe_checking_on.load(std::memory_order_relaxed);
}

bool thread_interrupted() {
    return error_state().interrupted;
}
// Changes the state of the calling thread only; one thread cannot interrupt another through it.
void set_thread_interrupted(bool interrupted) {
    error_state().interrupted = interrupted;
}
err_mess_type interrupt_error_number() {
    return base_error_code(base_error::INTERRUPTED);
}
err_mess_type unrecoverable_error_number() {
    return base_error_code(base_error::UNRECOVERABLE);
}
bool is_interrupt_error(err_mess_type number) {
    // Zero means success and is ruled out first, so it never counts as an interrupt.
    return number != 0 && number == interrupt_error_number();
}
bool is_unrecoverable_error(err_mess_type number) {
    return number != 0 && number == unrecoverable_error_number();
}

void TEST_set_error(const char* text) {
    std::lock_guard guard(test_errors_lock);
    // A null text is recorded as an empty one, so the number of records still matches the number
    // of calls.
    test_errors().emplace_back(text != nullptr ? text : "");
}

std::vector<std::string> TEST_recorded_errors() {
    std::lock_guard guard(test_errors_lock);
    // The result is copied while the lock is held, so the caller can read it as other threads
    // record more.
    return test_errors();
}

void TEST_clear_recorded_errors() {
    std::lock_guard guard(test_errors_lock);
    test_errors().clear();
}
