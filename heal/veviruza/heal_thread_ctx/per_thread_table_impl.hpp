#pragma once
// A table of one record per thread index: 64 records inline, then a chain of
// blocks of 64 records each, grown under one critical section.
//
// A record never moves once made, so a thread keeps using its own record
// without a lock while another thread grows the table. The read path takes
// no lock either: the capacity and the block links are published with
// store-release after a block is complete and read with load-acquire, so a
// reader that sees a capacity also sees every block that covers it.

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/base/memory.hpp"
#include "platform/base/threads.hpp"

namespace heal_internal {

inline constexpr int per_thread_block_size = 64;

// Where the blocks come from.
enum class table_allocation : int { tracked = 0, plain_malloc = 1 };

template <class Record>
class per_thread_table {
  public:
    per_thread_table() = default;
    ~per_thread_table() { free_blocks(); }
    per_thread_table(const per_thread_table&) = delete;
    per_thread_table& operator=(const per_thread_table&) = delete;

    // New blocks copy `record` instead of taking the defaults.
    void set_default_record(const Record& record) {
        default_record_ = record;
        has_default_ = true;
    }
    void set_allocation(table_allocation mode) { mode_ = mode; }
    table_allocation allocation() const { return mode_; }

    int capacity() const { return capacity_.load(std::memory_order_acquire); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }

    // The record of a thread index, growing the table first when needed.
    // Growing a finished table raises the extendable-vector error.
    Record& at(int index) {
        if (index >= capacity()) {
            grow_to_cover(index);
        }
        return find(index);
    }

    // No further growth: a later request beyond the capacity raises.
    void finish() { finished_.store(true, std::memory_order_release); }

    // Frees the chained blocks and goes back to the inline records; the
    // table stays usable unless it is finished.
    void free_blocks() {
        critical_section_lock hold(growth_lock_);
        capacity_.store(per_thread_block_size, std::memory_order_release);
        block* b = first_block_.exchange(nullptr, std::memory_order_acq_rel);
        while (b != nullptr) {
            block* next = b->next.load(std::memory_order_acquire);
            destroy_block(b);
            b = next;
        }
    }

  private:
    struct block {
        Record records[per_thread_block_size];
        std::atomic<block*> next{nullptr};
        table_allocation mode;
        explicit block(table_allocation m) : mode(m) {}
        block(table_allocation m, const Record& r) : mode(m) {
            for (Record& each : records) {
                each = r;
            }
        }
    };

    Record& find(int index) {
        if (index < per_thread_block_size) {
            return inline_[index];
        }
        const int chain_position = (index - per_thread_block_size) / per_thread_block_size;
        block* b = first_block_.load(std::memory_order_acquire);
        for (int i = 0; i < chain_position; ++i) {
            b = b->next.load(std::memory_order_acquire);
        }
        return b->records[(index - per_thread_block_size) % per_thread_block_size];
    }

    void grow_to_cover(int index) {
        if (finished()) {
            mt_extendable_vector_error();
        }
        critical_section_lock hold(growth_lock_);
        const int blocks_needed = (index + 1) / per_thread_block_size;
        std::atomic<block*>* link = &first_block_;
        for (int i = 0; i < blocks_needed; ++i) {
            block* b = link->load(std::memory_order_acquire);
            if (b == nullptr) {
                b = make_block();
                link->store(b, std::memory_order_release);
            }
            link = &b->next;
        }
        capacity_.store(count_capacity(), std::memory_order_release);
    }

    int count_capacity() const {
        int capacity = per_thread_block_size;
        for (block* b = first_block_.load(std::memory_order_acquire); b != nullptr;
             b = b->next.load(std::memory_order_acquire)) {
            capacity += per_thread_block_size;
        }
        return capacity;
    }

    block* make_block() {
        void* memory = mode_ == table_allocation::plain_malloc
                           ? std::malloc(sizeof(block))
                           : obri_allocate(sizeof(block), alloc_tag_extendable_vector);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        try {
            return has_default_ ? new (memory) block(mode_, default_record_)
                                : new (memory) block(mode_);
        } catch (...) {
            release_memory(memory, mode_);
            throw;
        }
    }

    static void destroy_block(block* b) {
        const table_allocation mode = b->mode;
        b->~block();
        release_memory(b, mode);
    }

    static void release_memory(void* memory, table_allocation mode) {
        if (mode == table_allocation::plain_malloc) {
            std::free(memory);
        } else {
            obri_discard(memory, alloc_tag_extendable_vector);
        }
    }

    Record inline_[per_thread_block_size]{};
    std::atomic<block*> first_block_{nullptr};
    table_allocation mode_ = table_allocation::tracked;
    std::atomic<int> capacity_{per_thread_block_size};
    Record default_record_{};
    bool has_default_ = false;
    critical_section growth_lock_;
    std::atomic<bool> finished_{false};
};

// The calling thread's index in the per-thread tables: 0 for every thread
// while thread-local storage is skipped (single-threaded use only), else
// the index of the thread's context, set up first when it has none or it
// went stale.
inline int calling_thread_table_index() {
    if (skip_tls()) {
        return 0;
    }
    thread_context* context = tls_get_context();
    if (context == nullptr) {
        set_thread_context();
        context = tls_get_context();
    }
    return context->thread_index;
}

}  // namespace heal_internal
