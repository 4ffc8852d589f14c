/*
 * Keeps the process-wide component registry: a log of starts and stops, the modules now started,
 * and the start and stop callbacks. All three lists sit in one state object behind one mutex, and
 * readers get copies or plain values. Callbacks start in the order they were registered and stop
 * in reverse.
 */
#include "platform/base/components.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "platform/base/errors.hpp"
#include "platform/base/threads.hpp"

namespace {

struct component_state {
    std::mutex lock;
    std::vector<registrar_entry> log;
    std::vector<module_handle> started;
    std::vector<std::pair<component_manager::start_function, component_manager::stop_function>>
        callbacks;
};

component_state& state() {
    // Built on first use, so a registration made during static initialisation in another file
    // finds it ready.
    static component_state s;
    return s;
}

std::atomic<bool> thread_check_raises{false};

}  // namespace

void component_registrar_log(int count, const char* name) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    // A null name is logged as empty text, since a std::string cannot be built from null.
    s.log.push_back({name != nullptr ? name : "", count});
}

std::vector<registrar_entry> component_registrar_entries() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    return s.log;
}

void clear_component_registrar_entries() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.log.clear();
}

void mt_thread_not_permitted() {
    // Relaxed order is enough because the flag guards no other data.
    if (thread_check_raises.load(std::memory_order_relaxed)) {
        sys_error(base_error_code(base_error::THREAD_NOT_PERMITTED));
    }
}

void set_thread_check_raises_for_test(bool raises) {
    thread_check_raises.store(raises);
}

void component_info_add(module_handle handle) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.started.push_back(handle);
}

void component_info_remove(module_handle handle) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    // Removes one entry per call. Handles are added without a duplicate check, so one added twice
    // is still contained after a single remove.
    auto it = std::find(s.started.begin(), s.started.end(), handle);
    if (it != s.started.end()) {
        s.started.erase(it);
    }
}

bool component_info_contains(module_handle handle) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    return std::find(s.started.begin(), s.started.end(), handle) != s.started.end();
}

namespace component_manager {

namespace {
// A copy taken under the lock, so that callbacks run without holding it.
auto registered_callbacks() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    return s.callbacks;
}
}  // namespace

void register_callbacks(start_function start, stop_function stop) {
    auto& s = state();
    std::lock_guard guard(s.lock);
    s.callbacks.emplace_back(start, stop);
}

int start_all() {
    // Works on a snapshot: a callback may register another component without deadlocking on the
    // mutex, but the newcomer is not run in this pass.
    const auto callbacks = registered_callbacks();
    int result = 1;
    for (auto& [start, stop] : callbacks) {
        // Each result is reduced to 0 or 1 before the AND, as 1 & 2 would give 0 for a success of
        // 2. A failure or null start turns the answer to 0, yet the remaining callbacks still run.
        result &= (start != nullptr && start() != 0) ? 1 : 0;
    }
    return result;
}

int stop_all() {
    const auto callbacks = registered_callbacks();
    int result = 1;
    // Backwards, so a component stops before those registered ahead of it.
    for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) {
        result &= (it->second != nullptr && it->second() != 0) ? 1 : 0;
    }
    return result;
}

int registered_count() {
    auto& s = state();
    std::lock_guard guard(s.lock);
    return static_cast<int>(s.callbacks.size());
}

}  // namespace component_manager

int initialize_base() {
    mark_process_running();
    return 1;
}
// Leaves the running mark from initialize_base in place.
int terminate_base() {
    return 1;
}
