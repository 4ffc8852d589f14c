/*
 * Checks the runtime services under the platform: behaviour versions, thread indices and contexts,
 * tagged memory, containers, timers and component registration. Much of this state belongs to the
 * process or to a thread and outlives a single test, so the tests compare counters with earlier
 * readings, use scopes, or undo their settings by hand. Several tests start threads and join them
 * before reading what they wrote. The error cases rely on obri_exception unwinding through live
 * scope objects.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/components.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/memory.hpp"
#include "platform/base/threads.hpp"
#include "platform/base/timers.hpp"
#include "platform/base/versions.hpp"

namespace {

// A small stub with one behaviour change at 2130000.
int stub_behaviour() {
    // The answer depends on the version in force on the calling thread: 2120000 is below the
    // threshold and gives 1, while 2140000, or no scope at all, gives 2.
    return version_below(bv::v2130000) ? 1 : 2;
}

TEST(BehaviourVersion, ThresholdsSelectTheOlderForm) {
    EXPECT_EQ(s_num_threads_not_at_latest_version.load(), 0);
    EXPECT_EQ(stub_behaviour(), 2);
    {
        scoped_behaviour_version older(2120000);
        EXPECT_EQ(s_num_threads_not_at_latest_version.load(), 1);
        EXPECT_EQ(stub_behaviour(), 1);
        {
            // Scopes nest: the inner version replaces 2120000 only until this block ends, after
            // which the stub answers 1 again.
            scoped_behaviour_version newer(2140000);
            EXPECT_EQ(stub_behaviour(), 2);
        }
        EXPECT_EQ(stub_behaviour(), 1);
        // Another thread stays at the newest behaviour.
        int other = 0;
        std::thread t([&] { other = stub_behaviour(); });
        t.join();
        EXPECT_EQ(other, 2);
    }
    EXPECT_EQ(s_num_threads_not_at_latest_version.load(), 0);
    EXPECT_TRUE(version_in(bv::v2200000, bv::latest));
}

TEST(Threads, IndicesAreSmallDenseAndStable) {
    const int mine = thread_index();
    EXPECT_EQ(thread_index(), mine);
    // The -1 marks a slot no thread has written, which the check for an index of at least 0 would
    // catch.
    std::vector<int> others(4, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The loop counter is captured by value because it changes while the threads run. Each
        // thread writes only its own element, so no lock is needed.
        threads.emplace_back([&, i] { others[static_cast<size_t>(i)] = thread_index(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int index : others) {
        EXPECT_NE(index, mine);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 64);
    }
    // While this switch is on, a new thread reports index 0 instead of one of its own. The setting
    // outlasts the thread, so it is turned off again below.
    set_skip_tls(true);
    int skipped = -1;
    std::thread t([&] { skipped = thread_index(); });
    t.join();
    EXPECT_EQ(skipped, 0);
    set_skip_tls(false);
}

TEST(Threads, StaleContextIsReplaced) {
    set_thread_context();
    ASSERT_NE(tls_get_context(), nullptr);
    const int index = tls_get_context()->thread_index;
    // A stale context reads as null until set_thread_context() is called again; the thread then
    // gets its earlier index back.
    mark_thread_context_stale_for_test();
    EXPECT_EQ(tls_get_context(), nullptr);
    set_thread_context();
    ASSERT_NE(tls_get_context(), nullptr);
    EXPECT_EQ(tls_get_context()->thread_index, index);
}

struct counting_static : thread_local_static {
    std::vector<int> events;
    void notify(int event) override { events.push_back(event); }
};

TEST(Threads, ThreadLocalStaticsReceiveNotifications) {
    counting_static s;
    register_thread_local_static(&s);
    // The second registration of the same object must have no effect: one notification leaves a
    // single event, with the value 2, not two.
    register_thread_local_static(&s);
    notify_thread_local_statics(thread_local_static_process_exit);
    // One call undoes both registrations, so the second notification adds nothing. It also has to
    // happen before s, a local object, goes out of scope.
    unregister_thread_local_static(&s);
    notify_thread_local_statics(thread_local_static_process_exit);
    EXPECT_EQ(s.events, std::vector<int>{2});
}

struct heap_object : QOR::QOR_heap {
    double payload[4] = {};
};

TEST(Memory, TagsAreRecordedAndBlocksBalanced) {
    // Other code may already hold blocks, so the counters are compared with this reading and not
    // with zero.
    const memory_counters before = get_memory_counters();
    void* located = obri_allocate(8, alloc_tag_new_located, "heal/veviruza/init/initheal", 1);
    void* array = obri_allocate(800, alloc_tag_array_new_located, "heal/veviruza/init/initheal", 2);
    EXPECT_EQ(obri_block_tag(located), alloc_tag_new_located);
    EXPECT_EQ(obri_block_size(array), 800u);
    auto* object = QOR_NEW heap_object;
    EXPECT_EQ(obri_block_tag(object), alloc_tag_class_new_located);
    delete object;
    obri_discard(located, alloc_tag_new);
    obri_discard(array, alloc_tag_array_new);
    char* copy = qor_new_str_from("text");
    EXPECT_STREQ(copy, "text");
    qor_delete_str(copy);
    const memory_counters after = get_memory_counters();
    EXPECT_EQ(after.live_blocks, before.live_blocks);
    // Only the 8-byte block counts under this tag; the array and the object are recorded under
    // tags of their own.
    EXPECT_EQ(after.allocations_by_tag[alloc_tag_new_located],
              before.allocations_by_tag[alloc_tag_new_located] + 1);
}

TEST(Memory, ZeroFillAndExhaustionRaises) {
    auto* block = static_cast<unsigned char*>(obri_allocate(64, alloc_tag_new, nullptr, 0, true));
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(block[i], 0);
    }
    obri_discard(block);
    try {
        // Half the largest size_t is more than any allocator can supply, so the call has to raise;
        // returning normally would reach FAIL().
        obri_allocate(static_cast<size_t>(-1) / 2, alloc_tag_new);
        FAIL();
    } catch (const obri_exception& e) {
        EXPECT_EQ(e.error_number(), unrecoverable_error_number());
    }
}

TEST(VoidList, KeepsEntriesOnceAndIndicesStable) {
    int a = 0, b = 0, c = 0;
    VOID_LIST list;
    EXPECT_EQ(list.add(&a), 0);
    EXPECT_EQ(list.add(&b), 1);
    EXPECT_EQ(list.add(&a), 0);
    EXPECT_EQ(list.add(&c), 2);
    // Removing leaves a null hole at index 1 instead of moving later entries down. So &c stays at
    // 2 and count() still includes the hole, giving 3, while iteration_count() gives 2.
    EXPECT_EQ(list.remove(&b), 1);
    EXPECT_EQ(list.lookup(&c), 2);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.iteration_count(), 2);
    EXPECT_EQ(list[1], nullptr);
    std::vector<void*> seen;
    list.init();
    // next() has to skip the hole, since a null return also ends this loop: handing out the hole
    // would stop it after &a.
    while (void* p = list.next()) {
        seen.push_back(p);
    }
    EXPECT_EQ(seen, (std::vector<void*>{&a, &c}));
    const VOID_LIST copy = list;
    EXPECT_EQ(copy.lookup(&c), 2);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.add(nullptr), -1);
}

// Insertions and erasures in a random order, against the standard map: the
// erase must keep every probe run that passes the freed slot intact.
TEST(PointerIndex, AgreesWithAStandardMapUnderChurn) {
    std::vector<long> storage(5000);
    qstd::pointer_index index;
    std::unordered_map<const void*, int> expected;
    // The fixed seed makes the sequence the same on every run, so a failure can be repeated. The
    // shift by 33 keeps the upper 31 bits of the state.
    std::uint64_t state = 12345;
    auto random = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>(state >> 33);
    };
    for (int step = 0; step < 40000; ++step) {
        // With 40000 steps over 5000 addresses a key comes up about eight times, so keys are
        // inserted, found present, erased and inserted again.
        const void* key = &storage[random() % storage.size()];
        if (random() % 3 == 0) {
            EXPECT_EQ(index.erase(key), expected.erase(key) == 1);
        } else {
            // A key already present keeps its first value: the step is stored only on insertion,
            // and the value returned is the one held.
            const auto [value, inserted] = index.try_insert(key, step);
            const auto [it, std_inserted] = expected.try_emplace(key, step);
            EXPECT_EQ(inserted, std_inserted);
            EXPECT_EQ(value, it->second);
        }
    }
    ASSERT_EQ(index.size(), expected.size());
    // Walks every possible key, not just those present, so an erased key that can still be found
    // shows up as well.
    for (const long& slot : storage) {
        const auto it = expected.find(&slot);
        EXPECT_EQ(index.find(&slot), it == expected.end() ? -1 : it->second);
    }
    EXPECT_EQ(index.find(nullptr), -1);
}

TEST(QorArray, ResizeKeepsPrefixAndInitialisesTheRest) {
    QOR::qor_array<int> array;
    array.resize(3);
    array[0] = 1;
    array[1] = 2;
    array[2] = 3;
    // Growing from 3 to 5 keeps 1, 2, 3 and sets the new elements to 0; shrinking to 1 keeps the
    // first.
    array.resize(5);
    EXPECT_EQ(array.size(), 5u);
    EXPECT_EQ(array[2], 3);
    EXPECT_EQ(array[4], 0);
    array.resize(1);
    EXPECT_EQ(array[0], 1);
}

TEST(Timers, NamesReachTheSinkInOrderAlsoOnError) {
    std::vector<std::string> seen;
    set_timer_sink([&](const timer_record& r) {
        // Stops are left out so that the list shows only the remaining records: the entry, the
        // timer's start and the exit.
        if (r.what != timer_record::kind::timer_stop) {
            seen.push_back(r.name);
        }
    });
    try {
        report_sdk_entry_and_exit scope("TRV_REPAIR::repair");
        QOR_TIMER("api_zm_core_stitch");
        // The raise ends both scopes early. The second TRV_REPAIR::repair in the expected list is
        // the exit, reported by the scope's destructor during unwinding.
        sys_error(base_error_code(0));
    } catch (const obri_exception&) {
    }
    // The sink holds a reference to the local vector, so it must be removed before the test
    // returns.
    set_timer_sink(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"TRV_REPAIR::repair", "api_zm_core_stitch",
                                              "TRV_REPAIR::repair"}));
}

int started = 0;
int start_stub() {
    return ++started > 0 ? 1 : 0;
}
int stop_stub() {
    return 1;
}

TEST(Components, ManagerAndRegistrar) {
    component_manager::register_callbacks(start_stub, stop_stub);
    EXPECT_EQ(component_manager::start_all(), 1);
    EXPECT_EQ(started, 1);
    // Empties the registrar first, so that the size of exactly 1 below does not depend on earlier
    // entries.
    clear_component_registrar_entries();
    component_registrar_log(-1, "terminate_healing");
    ASSERT_EQ(component_registrar_entries().size(), 1u);
    EXPECT_EQ(component_registrar_entries()[0].count, -1);
    int handle = 0;
    component_info_add(&handle);
    EXPECT_TRUE(component_info_contains(&handle));
    component_info_remove(&handle);
    EXPECT_FALSE(component_info_contains(&handle));
    // With this switch on, the check raises; it is turned off again because it would otherwise
    // affect later callers.
    set_thread_check_raises_for_test(true);
    EXPECT_THROW(mt_thread_not_permitted(), obri_exception);
    set_thread_check_raises_for_test(false);
    EXPECT_NO_THROW(mt_thread_not_permitted());
}

}  // namespace
