#pragma once
// A progress bar on standard error, drawn only when standard error is a
// terminal and only once the work has taken more than a second, so that
// short runs and redirected output stay clean.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace heal_cli {

class progress_bar {
  public:
    // `steps` units of work in all.
    progress_bar(std::string title, int steps);
    ~progress_bar();
    progress_bar(const progress_bar&) = delete;
    progress_bar& operator=(const progress_bar&) = delete;

    void advance() { done_.fetch_add(1); }

  private:
    void draw_loop();
    void draw(bool final_line);

    std::string title_;
    int steps_;
    std::atomic<int> done_{0};
    bool enabled_;
    bool drawn_ = false;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread drawer_;
};

}  // namespace heal_cli
