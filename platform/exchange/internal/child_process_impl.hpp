#pragma once
// One piece of work run in a forked copy of this process, whose answer comes
// back through a pipe. Whatever the work does to its copy (a crash, an
// endless loop, memory run wild), the caller's process is untouched and the
// caller decides how long to wait.
//
// What it assumes of the process it runs in: fork() is allowed, the work
// needs only the calling thread (the child has no other), and no other thread
// holds a lock the work takes (the child would wait for it for ever, which
// the caller's deadline then ends). The child leaves through _exit, so the
// host's exit handlers and buffered output are never run twice. Its signal
// dispositions are put back to the defaults, so that a host's crash reporter
// or shutdown handler does not run in the copy.

#include <sys/types.h>

#include <chrono>
#include <string>

#include "platform/base/function_ref.hpp"

namespace exchange_internal {

// How collecting a child's output ended.
enum class child_collect { finished, past_deadline, stop_requested };

class child_process {
  public:
    // Forks and runs `work` in the child with the write end of the pipe.
    // started() says whether a child could be made; start_error() then has
    // the errno.
    explicit child_process(QOR::function_ref<void(int output_fd)> work);
    // A child still running is killed and reaped.
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    bool started() const { return pid_ > 0; }
    int start_error() const { return start_error_; }

    // Appends the child's output until the child closes it, the deadline
    // passes, or `stop` (asked a few times a second) answers true.
    child_collect collect(std::string& output, std::chrono::steady_clock::time_point deadline,
                          QOR::function_ref<bool()> stop);

    // Kills the child (if it runs) and waits for it. Answers how it ended:
    // empty for a normal exit with status 0, otherwise a phrase such as
    // "it was killed by SIGSEGV (segmentation fault)".
    std::string finish(bool kill_first);

  private:
    pid_t pid_ = -1;
    int read_fd_ = -1;
    int start_error_ = 0;
};

}  // namespace exchange_internal
