#pragma once
// Errors, outcomes and the error state of a thread.
//
// A kernel error is raised with sys_error and travels as an obri_exception to
// the nearest trap or API frame (error_trap.hpp, and the kernel's frame), so
// C++ destructors run on the way. Each thread keeps a pending error, an
// interrupted state and a stack of error marks.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/message_module.hpp"

// Extra data carried by a raised error. Higher layers derive from it (an
// error that names entities, for example).
class error_info {
  public:
    error_info() = default;
    explicit error_info(std::string message) : message_(std::move(message)) {}
    virtual ~error_info();
    error_info(const error_info&) = default;
    error_info& operator=(const error_info&) = default;

    const std::string& message() const { return message_; }

  private:
    std::string message_;
};

using error_info_ptr = std::shared_ptr<error_info>;

class obri_exception : public std::exception {
  public:
    obri_exception(err_mess_type number, error_info_ptr info);
    err_mess_type error_number() const noexcept { return number_; }
    const error_info_ptr& info() const noexcept { return info_; }
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    err_mess_type number_;
    error_info_ptr info_;
    std::string what_;
};

// Raises the error; sets the thread's pending error first. Never returns.
[[noreturn]] void sys_error(err_mess_type number, error_info_ptr info = nullptr);
// Convenience: an error_info with a message.
[[noreturn]] void sys_error(err_mess_type number, std::string message);

// The result of an API function or trial frame: 0 means success.
class outcome {
  public:
    outcome() = default;
    explicit outcome(err_mess_type number, error_info_ptr info = nullptr)
        : number_(number), info_(std::move(info)) {}

    bool ok() const { return number_ == 0; }
    err_mess_type error_number() const { return number_; }
    const error_info_ptr& get_error_info() const { return info_; }
    void set_error_info(error_info_ptr info) { info_ = std::move(info); }
    // "NO_ERROR" for success, else the identifier of the error's message.
    const char* error_identifier() const { return find_err_ident(number_); }
    // The message text of the error, or of its error_info when it has one.
    std::string message() const;

  private:
    err_mess_type number_ = 0;
    error_info_ptr info_;
};

// -------- the thread's error state --------

constexpr err_mess_type no_pending_error = -1;
// With -1 (no_pending_error) it clears the thread's pending error.
void set_pending_error(err_mess_type number);
err_mess_type get_pending_error();

// An error context with a save mark: construction creates the context and
// begins the mark, restore_mark() puts the thread's error state (pending
// error, floating-point flags) back as it was at the mark, destruction ends
// the context.
class error_context_mark {
  public:
    error_context_mark();
    ~error_context_mark();
    error_context_mark(const error_context_mark&) = delete;
    error_context_mark& operator=(const error_context_mark&) = delete;
    void restore_mark();

  private:
    err_mess_type saved_pending_;
    int saved_fp_flags_;
};

// -------- floating point --------

// Clears the floating-point flags when it opens and puts the outer flags back
// when it closes.
class fpe_block {
  public:
    fpe_block();
    ~fpe_block();
    fpe_block(const fpe_block&) = delete;
    fpe_block& operator=(const fpe_block&) = delete;

  private:
    int outer_flags_;
};

// Raises the base error FLOATING_POINT_ERROR when checking is on and an
// invalid operation, division by zero or overflow is flagged, and clears the
// flags. Checking is off by default because geometry engines may leave flags
// set for results they handle themselves; while it is off, blocks, marks and
// reports leave the flags alone (touching them is costly on hot paths).
void fpe_report_error();
void set_fpe_checking(bool on);
bool fpe_checking();

// -------- interrupts and unrecoverable errors --------

bool thread_interrupted();
void set_thread_interrupted(bool interrupted);
err_mess_type interrupt_error_number();      // base error 13
err_mess_type unrecoverable_error_number();  // base error 34
bool is_interrupt_error(err_mess_type number);
bool is_unrecoverable_error(err_mess_type number);

// -------- the base library's error module --------

// Positions of the base library's error-base module.
namespace base_error {
inline constexpr int INVALID_CONSTRUCTION = 0;  // degenerate construction input
inline constexpr int FLOATING_POINT_ERROR = 1;
inline constexpr int NULL_ARGUMENT = 2;
inline constexpr int INDEX_OUT_OF_RANGE = 3;
inline constexpr int THREAD_NOT_PERMITTED = 4;
inline constexpr int EXTENDABLE_VECTOR_ERROR = 5;
inline constexpr int UNKNOWN_OPTION = 6;
inline constexpr int OPTION_TYPE_MISMATCH = 7;
inline constexpr int UNEXPECTED_EXCEPTION = 8;
inline constexpr int ZERO_AXIS = 9;
inline constexpr int INTERRUPTED = 13;
inline constexpr int UNRECOVERABLE = 34;
}  // namespace base_error

const message_module& get_baseutil_errorbase_errmod();
err_mess_type base_error_code(int position);

// -------- test hook --------

// Records a text for tests; raises nothing.
void TEST_set_error(const char* text);
std::vector<std::string> TEST_recorded_errors();
void TEST_clear_recorded_errors();
