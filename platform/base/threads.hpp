#pragma once
// Threads: a small dense index per thread, the thread context, thread-local
// statics that receive notifications, critical sections.
//
// A thread's index is assigned from an atomic counter the first time the
// thread sets up its context, so indices are small, dense and stable for the
// thread's life. With the skip-TLS flag set, every thread uses index 0.

#include <mutex>

struct thread_context {
    int thread_index = 0;
    bool stale = false;
};

// The calling thread's context, or null when it has none or it is stale.
thread_context* tls_get_context();
// Sets up a fresh context for the calling thread (keeping its index).
void set_thread_context();
// The calling thread's index (sets up the context when needed).
int thread_index();
// Test hook: marks the calling thread's context stale.
void mark_thread_context_stale_for_test();

void set_skip_tls(bool skip);
bool skip_tls();

// An object that registers itself as a thread-local static receives
// numbered notifications; 2 is sent once at process exit.
class thread_local_static {
  public:
    virtual ~thread_local_static();
    virtual void notify(int event) = 0;
};

inline constexpr int thread_local_static_process_exit = 2;

void register_thread_local_static(thread_local_static* object);
void unregister_thread_local_static(thread_local_static* object);
void notify_thread_local_statics(int event);

// Whether the process is still in static initialisation (before the base
// library is started or the first thread context is set up) or already in
// its shutdown (after the exit hook ran).
bool in_static_init_or_shutdown();
// Called by the base library start; the process is then past its static
// initialisation.
void mark_process_running();

// Raised when a finished extendable table is asked to grow, or destroyed at
// the wrong moment.
[[noreturn]] void mt_extendable_vector_error();

// A critical section: one lock, taken through critical_section_lock.
class critical_section {
  public:
    void enter() { mutex_.lock(); }
    void leave() { mutex_.unlock(); }

  private:
    std::mutex mutex_;
};

class critical_section_lock {
  public:
    explicit critical_section_lock(critical_section& section) : section_(section) {
        section_.enter();
    }
    ~critical_section_lock() { section_.leave(); }
    critical_section_lock(const critical_section_lock&) = delete;
    critical_section_lock& operator=(const critical_section_lock&) = delete;

  private:
    critical_section& section_;
};
