/*
 * Forks a child to run a piece of work, carries its bytes or its error message back over a pipe,
 * and reads the clocks and memory figures for such work. The parent reads the pipe to its end and
 * only then waits for the child, while the child writes one tagged answer and exits without
 * returning to its caller. A meter takes its starting values when it is built and the differences
 * when it is stopped, so it belongs after the loading of the input and in the process that does
 * the work.
 */
#include "bench/heal/child_measure.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>

namespace bench_stitch {

namespace {

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM"), -1 when the
// system has no such field.
double status_mb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field + ":")) {
            // The value stands in kB after the colon; stod skips the blanks before it and stops at
            // the unit, so "VmRSS:   2048 kB" gives 2.0.
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
        }
    }
    return -1.0;
}

double wall_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpu_now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string read_all(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means that no write end is open any more, which is how the end of the answer shows.
        // An error ends the reading too, with the bytes that came before it.
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// The child's answer: 'o' and the work's bytes, or 'e' and a message.
[[noreturn]] void answer_and_exit(int fd, const std::function<std::string()>& work) {
    std::string answer;
    try {
        answer = "o" + work();
    } catch (const std::exception& e) {
        answer = std::string("e") + e.what();
    } catch (...) {
        answer = "ean error that is no std::exception";
    }
    write_all(fd, answer);
    ::close(fd);
    // No exit handlers: they belong to the parent.
    ::_exit(0);
}

std::string how_it_ended(int status) {
    if (WIFSIGNALED(status)) {
        return std::string("the measuring child was killed by ") + strsignal(WTERMSIG(status));
    }
    return "the measuring child exited with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

work_meter::work_meter() {
    // Writing 5 to clear_refs sets the peak back to the present resident
    // set.
    std::ofstream("/proc/self/clear_refs") << "5";
    // The temporary stream above closes at the end of its statement, so the reset is written out
    // before this reading. The clocks start last, which keeps both steps out of the work's time.
    loaded_mb_ = status_mb("VmRSS");
    cpu_start_ = cpu_now();
    wall_start_ = wall_now();
}

work_figures work_meter::stop() const {
    work_figures f;
    // Clocks first, so that reading the status file is not counted as work.
    f.wall_seconds = wall_now() - wall_start_;
    f.cpu_seconds = cpu_now() - cpu_start_;
    f.loaded_mb = loaded_mb_;
    f.peak_mb = status_mb("VmHWM");
    return f;
}

namespace detail {

std::string run_in_child(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error(std::string("no pipe for the measuring child: ") +
                                 std::strerror(errno));
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error(std::string("no measuring child: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::close(fds[0]);
        answer_and_exit(fds[1], work);
    }
    ::close(fds[1]);
    // Read before waiting: an answer larger than the pipe's buffer blocks the child in write, and
    // a parent already in waitpid would then wait for ever.
    const std::string answer = read_all(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Even work that produces no bytes sends its 'o', so an empty answer means that the child
    // never got to answer.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) {
        throw std::runtime_error(how_it_ended(status));
    }
    if (answer[0] != 'o') {
        throw std::runtime_error(answer.substr(1));
    }
    return answer.substr(1);
}

}  // namespace detail

}  // namespace bench_stitch
