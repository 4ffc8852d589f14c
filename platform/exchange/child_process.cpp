#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/exchange/internal/child_process_impl.hpp"

namespace exchange_internal {

namespace {

// How often collecting looks at the stop request while the child is silent.
constexpr std::chrono::milliseconds stop_poll_slice{50};

// Exit status of a child whose work ended in an exception it did not catch.
constexpr int uncaught_exit_status = 70;

// The host's handlers are for the host: a crash reporter would report the
// host as crashed, a shutdown handler would save its documents a second time.
void reset_signal_handling() {
    const int signals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,
                           SIGSYS,  SIGPIPE, SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                           SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM};
    for (const int sig : signals) {
        std::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Should memory run out, the system's out-of-memory killer takes the child
// before the host.
void volunteer_for_out_of_memory_kill() {
    const int fd = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        const char most[] = "1000";
        [[maybe_unused]] const ssize_t written = write(fd, most, sizeof most - 1);
        close(fd);
    }
}

// What the work has to say comes through the pipe; whatever it prints would
// land in the host's output (a JSON report among it).
void silence_standard_output() {
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
}

// A child whose caller is gone (killed with its process) would otherwise
// loop on a damaged file for ever.
void die_with_the_caller(pid_t caller) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != caller) {
        _exit(1);
    }
}

[[noreturn]] void run_child(pid_t caller, int read_fd, int write_fd,
                            QOR::function_ref<void(int)> work) {
    die_with_the_caller(caller);
    close(read_fd);
    reset_signal_handling();
    volunteer_for_out_of_memory_kill();
    silence_standard_output();
    int status = 0;
    try {
        work(write_fd);
    } catch (...) {
        status = uncaught_exit_status;
    }
    close(write_fd);
    _exit(status);
}

std::string describe_signal(int sig) {
    const char* abbreviation = sigabbrev_np(sig);
    const char* description = strsignal(sig);
    std::string text = abbreviation != nullptr ? std::string("SIG") + abbreviation
                                               : "signal " + std::to_string(sig);
    if (description != nullptr && *description != '\0') {
        std::string lower(description);
        lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
        text += " (" + lower + ")";
    }
    return text;
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code == 0) {
            return {};
        }
        if (code == uncaught_exit_status) {
            return "it ended on an exception nobody caught";
        }
        return "it exited with status " + std::to_string(code);
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        std::string text = "it was killed by " + describe_signal(sig);
        if (sig == SIGKILL) {
            text += ", perhaps by the system for want of memory";
        }
        return text;
    }
    return "it ended in an unknown way";
}

}  // namespace

child_process::child_process(QOR::function_ref<void(int)> work) {
    int fds[2];
    // Close-on-exec, so that a program another thread starts meanwhile does
    // not hold the pipe open and keep the end of the output from being seen.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        start_error_ = errno;
        return;
    }
    const pid_t caller = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        run_child(caller, fds[0], fds[1], work);
    }
    close(fds[1]);
    if (pid < 0) {
        start_error_ = errno;
        close(fds[0]);
        return;
    }
    pid_ = pid;
    read_fd_ = fds[0];
}

child_process::~child_process() {
    if (pid_ > 0) {
        finish(true);
    }
    if (read_fd_ >= 0) {
        close(read_fd_);
    }
}

child_collect child_process::collect(std::string& output,
                                     std::chrono::steady_clock::time_point deadline,
                                     QOR::function_ref<bool()> stop) {
    using clock = std::chrono::steady_clock;
    char buffer[1 << 16];
    for (;;) {
        if (stop()) {
            return child_collect::stop_requested;
        }
        const clock::time_point now = clock::now();
        if (now >= deadline) {
            return child_collect::past_deadline;
        }
        const auto wait = std::min<clock::duration>(deadline - now, stop_poll_slice);
        const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        pollfd watched{read_fd_, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(wait_ms));
        if (ready <= 0) {
            // A time-out or a signal: look at the deadline and the stop
            // request again.
            continue;
        }
        const ssize_t got = read(read_fd_, buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return child_collect::finished;
        }
    }
}

std::string child_process::finish(bool kill_first) {
    if (pid_ <= 0) {
        return {};
    }
    const pid_t pid = pid_;
    pid_ = -1;
    if (kill_first) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid) {
        // The host reaps its children itself (or ignores SIGCHLD): how the
        // child ended is lost, and the output has to say it all.
        return "how it ended is not known";
    }
    return describe_status(status);
}

}  // namespace exchange_internal
