#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"

#include <atomic>
#include <new>

#include "heal/veviruza/heal_thread_ctx/per_thread_table_impl.hpp"
#include "heal/veviruza/init/heal_options.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/memory.hpp"
#include "platform/base/threads.hpp"
#include "platform/kernel/kernel_errors.hpp"

heal_thread_ctx::heal_thread_ctx() : split_tolerance(zm_split_tol_option()) {}

namespace {

using context_table = heal_internal::per_thread_table<heal_thread_ctx>;

constexpr const char* table_source_file = "heal/veviruza/heal_thread_ctx";

// Start and stop are single-threaded, but other threads read the pointer
// while the component runs.
std::atomic<context_table*> the_table{nullptr};

context_table& table_or_raise() {
    context_table* table = the_table.load(std::memory_order_acquire);
    if (table == nullptr) {
        sys_error(kernel_api_error_code(kernel_api_error::API_FAILED),
                  "heal_context: the healing component is not started "
                  "(initialize_healing was not called, or terminate_healing ended it)");
    }
    return *table;
}

}  // namespace

heal_thread_ctx* heal_context() {
    return &table_or_raise().at(heal_internal::calling_thread_table_index());
}

double heal_thread_ctx_get_stitch_tol() {
    return heal_context()->stitch_tolerance;
}

void heal_thread_ctx_set_stitch_tol(double tolerance) {
    heal_context()->stitch_tolerance = tolerance;
}

context_option<double>& get_zm_split_tol() {
    return heal_context()->split_tolerance;
}

void initialize_heal_thread_ctx() {
    // The starting thread sets up its context, so the process counts as
    // running from here on: the table is not refused at a normal stop.
    (void)thread_index();
    if (the_table.load(std::memory_order_acquire) != nullptr) {
        return;
    }
    void* memory =
        obri_allocate(sizeof(context_table), alloc_tag_new_located, table_source_file, __LINE__);
    the_table.store(new (memory) context_table, std::memory_order_release);
}

void terminate_heal_thread_ctx() {
    context_table* table = the_table.exchange(nullptr, std::memory_order_acq_rel);
    if (table == nullptr) {
        return;
    }
    // Destroying an unfinished tracked table while the process is still
    // starting or already shutting down is refused, but only after the
    // table's memory is given back, so that the raise loses nothing.
    const bool refused = in_static_init_or_shutdown() && !table->finished() &&
                         table->allocation() == heal_internal::table_allocation::tracked;
    table->~context_table();
    obri_discard(table, alloc_tag_new_located);
    if (refused) {
        mt_extendable_vector_error();
    }
}

bool heal_thread_ctx_exists() {
    return the_table.load(std::memory_order_acquire) != nullptr;
}
