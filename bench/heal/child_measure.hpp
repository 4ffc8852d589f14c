#pragma once
// Measuring one piece of work in a process of its own: a forked child loads
// its input, resets the kernel's resident-set peak, runs the work and hands
// its figures back through a pipe. A process's peak can only be read, not
// taken back, so one measurement per child is the only way to see the peak
// of each; and nothing the work leaves behind (freed memory the allocator
// keeps, caches) reaches the next measurement.

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace bench_stitch {

// Time and memory of one stretch of work.
struct work_figures {
    double wall_seconds = 0.0;
    // User and system time of the process, the steadier figure on a busy
    // machine.
    double cpu_seconds = 0.0;
    // Resident set when the work began (the loaded input and the program).
    double loaded_mb = 0.0;
    // Highest resident set while the work ran, all of the process included.
    double peak_mb = 0.0;
};

// Started just before the work: resets the process's resident-set peak to
// its present size (from then on the peak is the work's) and starts the
// clocks.
class work_meter {
  public:
    work_meter();
    work_figures stop() const;

  private:
    double wall_start_;
    double cpu_start_;
    double loaded_mb_;
};

namespace detail {
// Runs `work` in a forked child and answers the bytes it produced; throws
// std::runtime_error with the child's message when the work threw, or with
// how the child ended when it died.
std::string run_in_child(const std::function<std::string()>& work);
}  // namespace detail

// `work` run in a forked child; its answer, a plain record, comes back by
// value. Throws std::runtime_error as detail::run_in_child does.
template <class Record>
Record run_in_child(const std::function<Record()>& work) {
    static_assert(std::is_trivially_copyable_v<Record>);
    const std::string bytes = detail::run_in_child([&work] {
        const Record r = work();
        return std::string(reinterpret_cast<const char*>(&r), sizeof r);
    });
    if (bytes.size() != sizeof(Record)) {
        throw std::runtime_error("the measuring child answered " + std::to_string(bytes.size()) +
                                 " bytes");
    }
    Record r;
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

}  // namespace bench_stitch
