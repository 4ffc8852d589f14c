#pragma once
// Scoped timers and entry-and-exit report scopes, named after operations.
// They cost nothing unless a sink is installed; tests install one to read
// the names in order.

#include <chrono>
#include <functional>
#include <string>

struct timer_record {
    enum class kind { timer_start, timer_stop, entry, exit } what;
    std::string name;
    double seconds;  // for timer_stop
};

using timer_sink = std::function<void(const timer_record&)>;
// Installs a sink for the calling process; an empty sink removes it.
void set_timer_sink(timer_sink sink);

class qor_timer {
  public:
    explicit qor_timer(const char* name);
    ~qor_timer();
    qor_timer(const qor_timer&) = delete;
    qor_timer& operator=(const qor_timer&) = delete;

  private:
    const char* name_;
    std::chrono::steady_clock::time_point start_;
};

class report_sdk_entry_and_exit {
  public:
    explicit report_sdk_entry_and_exit(const char* name);
    ~report_sdk_entry_and_exit();
    report_sdk_entry_and_exit(const report_sdk_entry_and_exit&) = delete;
    report_sdk_entry_and_exit& operator=(const report_sdk_entry_and_exit&) = delete;

  private:
    const char* name_;
};

#define QOR_TIMER_CONCAT_(a, b) a##b
#define QOR_TIMER_CONCAT(a, b) QOR_TIMER_CONCAT_(a, b)
#define QOR_TIMER(name) ::qor_timer QOR_TIMER_CONCAT(qor_timer_, __LINE__)(name)
