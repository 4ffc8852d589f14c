/*
 * Keeps a behaviour version per thread and a shared count of threads below the latest. A scope
 * touches the count only when its thread crosses that boundary, so nested older scopes count once.
 * Scopes must close in reverse order on their own thread, since each restores the version it
 * found.
 */
#include "platform/base/versions.hpp"

std::atomic<int> s_num_threads_not_at_latest_version{0};

namespace {
int& thread_version() {
    thread_local int version = bv::latest;
    return version;
}
}  // namespace

int get_global_version() {
    return thread_version();
}

scoped_behaviour_version::scoped_behaviour_version(int version) : previous_(thread_version()) {
    const bool was_behind = previous_ < bv::latest;
    const bool now_behind = version < bv::latest;
    thread_version() = version;
    if (now_behind && !was_behind) {
        s_num_threads_not_at_latest_version.fetch_add(1);
    } else if (!now_behind && was_behind) {
        s_num_threads_not_at_latest_version.fetch_sub(1);
    }
}

scoped_behaviour_version::~scoped_behaviour_version() {
    // Undoes the constructor's step by comparing the version now in force with the one about to
    // return.
    const bool behind = thread_version() < bv::latest;
    const bool was_behind = previous_ < bv::latest;
    thread_version() = previous_;
    if (behind && !was_behind) {
        s_num_threads_not_at_latest_version.fetch_sub(1);
    } else if (!behind && was_behind) {
        s_num_threads_not_at_latest_version.fetch_add(1);
    }
}
