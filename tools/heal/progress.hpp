#pragma once
// A progress bar on standard error, drawn only when standard error is a
// terminal and only once the work has taken more than a second, so that
// short runs and redirected output stay clean.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace heal_cli {

// Where and when a bar draws.
struct progress_output {
    std::FILE* stream = stderr;
    // Whether the stream is a terminal; nothing is drawn otherwise.
    bool terminal = false;
    // Work that ends sooner is never drawn.
    std::chrono::milliseconds quiet_period{1000};

    // Standard error, asking the system whether it is a terminal.
    static progress_output standard_error();
};

class progress_bar {
  public:
    // `steps` units of work in all.
    progress_bar(std::string title, int steps,
                 progress_output output = progress_output::standard_error());
    ~progress_bar();
    progress_bar(const progress_bar&) = delete;
    progress_bar& operator=(const progress_bar&) = delete;

    void advance() { done_.fetch_add(1); }
    // Whether the bar has been drawn yet.
    bool shown();

  private:
    void draw_loop();
    void draw(bool final_line);

    std::string title_;
    int steps_;
    std::atomic<int> done_{0};
    progress_output output_;
    bool drawn_ = false;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread drawer_;
};

}  // namespace heal_cli
