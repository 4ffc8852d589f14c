/*
 * A second thread repaints the line while the working thread only raises an atomic count. The
 * mutex guards the stop and drawn flags, and the condition variable lets the destructor cut the
 * thread's waits short.
 */
#include "tools/heal/progress.hpp"

#include <unistd.h>

namespace heal_cli {

namespace {

constexpr auto redraw_period = std::chrono::milliseconds(100);
constexpr int bar_width = 30;

}  // namespace

progress_output progress_output::standard_error() {
    progress_output output;
    output.terminal = isatty(STDERR_FILENO) != 0;
    return output;
}

// At least one step, because draw divides by steps_.
progress_bar::progress_bar(std::string title, int steps, progress_output output)
    : title_(std::move(title)), steps_(steps > 0 ? steps : 1), output_(output) {
    if (output_.terminal) {
        drawer_ = std::thread([this] { draw_loop(); });
    }
}

progress_bar::~progress_bar() {
    if (!output_.terminal) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    drawer_.join();
    // After the join nobody else draws, so no lock is needed here.
    if (drawn_) {
        draw(true);
    }
}

bool progress_bar::shown() {
    std::lock_guard<std::mutex> lock(mutex_);
    return drawn_;
}

void progress_bar::draw_loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    // True means the work ended within the quiet period: drawn_ stays false and the destructor
    // prints no final line.
    if (wake_.wait_for(lock, output_.quiet_period, [this] { return stop_; })) {
        return;
    }
    while (!stop_) {
        draw(false);
        drawn_ = true;
        wake_.wait_for(lock, redraw_period, [this] { return stop_; });
    }
}

void progress_bar::draw(bool final_line) {
    const int done = final_line ? steps_ : std::min(done_.load(), steps_);
    // With done capped at steps_, the fill stays within the bar: 3 of 4 steps give 90 / 4 = 22
    // marks.
    const int filled = done * bar_width / steps_;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(bar_width - filled), ' ');
    std::fprintf(output_.stream, "\r%s [%s] %3d%%%s", title_.c_str(), bar.c_str(),
                 done * 100 / steps_, final_line ? "\n" : "");
    std::fflush(output_.stream);
}

}  // namespace heal_cli
