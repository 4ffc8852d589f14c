/*
 * Gives each thread an index and a context, keeps the list of objects that want notifications, and
 * tracks the phase of the process. A thread's slot holds its context; thread_index() creates or
 * refreshes it on demand through set_thread_context(), which also moves the phase on from static
 * initialisation. At exit the hook notifies the registered objects and then marks the shutdown.
 */
#include "platform/base/threads.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/base/errors.hpp"

namespace {

std::atomic<int> next_thread_index{0};
std::atomic<bool> skip_tls_flag{false};

enum class process_phase { static_init, running, shutdown };
std::atomic<process_phase> phase{process_phase::static_init};

struct thread_slot {
    thread_context context;
    bool has_context = false;
    // Kept apart from the context so that a refreshed context gets the same index again; -1 means
    // none has been drawn yet.
    int assigned_index = -1;
};

thread_slot& slot() {
    thread_local thread_slot s;
    return s;
}

struct statics_registry {
    std::mutex lock;
    std::vector<thread_local_static*> objects;
};

statics_registry& statics() {
    static statics_registry r;
    return r;
}

void process_exit_hook() {
    // The phase still has its earlier value while the objects are notified.
    notify_thread_local_statics(thread_local_static_process_exit);
    phase.store(process_phase::shutdown);
}

// Registers the exit hook when the library loads.
[[maybe_unused]] const bool exit_hook_registered = [] {
    std::atexit(process_exit_hook);
    return true;
}();

}  // namespace

thread_context* tls_get_context() {
    thread_slot& s = slot();
    if (!s.has_context || s.context.stale) {
        return nullptr;
    }
    // The flag may have been set after this context was made, so the stored index is brought to 0
    // here. assigned_index is left alone, and set_thread_context() can restore the index from it.
    if (skip_tls_flag.load(std::memory_order_relaxed)) {
        s.context.thread_index = 0;
    }
    return &s.context;
}

void set_thread_context() {
    thread_slot& s = slot();
    if (s.assigned_index < 0) {
        s.assigned_index = next_thread_index.fetch_add(1);
    }
    s.context.thread_index = skip_tls_flag.load(std::memory_order_relaxed) ? 0 : s.assigned_index;
    s.context.stale = false;
    s.has_context = true;
    // The exchange succeeds only from static_init, so a context set up during shutdown can't turn
    // the phase back to running.
    process_phase expected = process_phase::static_init;
    phase.compare_exchange_strong(expected, process_phase::running);
}

int thread_index() {
    thread_context* c = tls_get_context();
    if (c == nullptr) {
        set_thread_context();
        // The context is now present and not stale, so this second call can't return null.
        c = tls_get_context();
    }
    return c->thread_index;
}

void mark_thread_context_stale_for_test() {
    slot().context.stale = true;
}

void set_skip_tls(bool skip) {
    skip_tls_flag.store(skip);
}
bool skip_tls() {
    return skip_tls_flag.load();
}

thread_local_static::~thread_local_static() = default;

void register_thread_local_static(thread_local_static* object) {
    auto& r = statics();
    std::lock_guard guard(r.lock);
    // Registering an object twice keeps one entry, so it is notified once per event.
    if (std::find(r.objects.begin(), r.objects.end(), object) == r.objects.end()) {
        r.objects.push_back(object);
    }
}

void unregister_thread_local_static(thread_local_static* object) {
    auto& r = statics();
    std::lock_guard guard(r.lock);
    r.objects.erase(std::remove(r.objects.begin(), r.objects.end(), object), r.objects.end());
}

void notify_thread_local_statics(int event) {
    // The list is copied and the lock released before the calls, because notify() may register or
    // unregister objects and the mutex is not recursive. An object unregistered meanwhile is still
    // called from the copy, so it must stay alive until the loop ends.
    std::vector<thread_local_static*> objects;
    {
        auto& r = statics();
        std::lock_guard guard(r.lock);
        objects = r.objects;
    }
    for (thread_local_static* o : objects) {
        o->notify(event);
    }
}

bool in_static_init_or_shutdown() {
    return phase.load() != process_phase::running;
}

void mark_process_running() {
    process_phase expected = process_phase::static_init;
    phase.compare_exchange_strong(expected, process_phase::running);
}

void mt_extendable_vector_error() {
    sys_error(base_error_code(base_error::EXTENDABLE_VECTOR_ERROR));
}
