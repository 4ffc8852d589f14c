/*
 * Sends records from scope objects to one process-wide sink. Constructors and destructors pass
 * through emit(), which checks an atomic flag first so that the lock is taken only when a sink
 * seems to be installed.
 */
#include "platform/base/timers.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

std::mutex sink_lock;
std::shared_ptr<timer_sink> installed_sink;
std::atomic<bool> sink_present{false};

void emit(const timer_record& record) {
    if (!sink_present.load(std::memory_order_relaxed)) {
        return;
    }
    // Holding a shared_ptr keeps the sink alive if it is replaced during the call, and calling it
    // outside the lock lets it call set_timer_sink() without deadlock.
    std::shared_ptr<timer_sink> sink;
    {
        std::lock_guard guard(sink_lock);
        sink = installed_sink;
    }
    if (sink && *sink) {
        (*sink)(record);
    }
}

}  // namespace

void set_timer_sink(timer_sink sink) {
    std::lock_guard guard(sink_lock);
    installed_sink = sink ? std::make_shared<timer_sink>(std::move(sink)) : nullptr;
    sink_present.store(installed_sink != nullptr);
}

qor_timer::qor_timer(const char* name) : name_(name), start_(std::chrono::steady_clock::now()) {
    emit({timer_record::kind::timer_start, name_, 0.0});
}

qor_timer::~qor_timer() {
    // Skips the clock reading when there is no sink. A timer started before a sink was installed
    // sends a stop without a start.
    if (sink_present.load(std::memory_order_relaxed)) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        emit({timer_record::kind::timer_stop, name_, elapsed.count()});
    }
}

report_sdk_entry_and_exit::report_sdk_entry_and_exit(const char* name) : name_(name) {
    emit({timer_record::kind::entry, name_, 0.0});
}

report_sdk_entry_and_exit::~report_sdk_entry_and_exit() {
    emit({timer_record::kind::exit, name_, 0.0});
}
