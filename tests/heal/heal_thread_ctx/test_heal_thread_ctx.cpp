/*
 * Checks that healing settings kept per thread stay separate, keep their address and last while
 * the component is started. The context tests go through the accessors, which find the calling
 * thread's record in a table that is usable between the first start and the last stop. The table
 * tests drive the template directly: blocks of 64 records are added on demand, and a finished
 * table raises an exception instead of growing. Tests that provoke such errors reset the pending
 * error before they end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/heal_thread_ctx/per_thread_table_impl.hpp"
#include "heal/veviruza/init/heal_options.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/util/entity_list_table_impl.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/threads.hpp"
#include "platform/kernel/kernel_errors.hpp"

namespace {

// Each test runs inside one start, balanced by one stop. The skip flag is cleared here so that a
// test that turned it on, even one that failed halfway, does not pass it to the next.
class HealThreadContext : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override {
        set_skip_tls(false);
        terminate_healing();
    }
};

TEST_F(HealThreadContext, NewRecordHasItsDefaults) {
    heal_thread_ctx* ctx = heal_context();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->reserved_counter, 0);
    EXPECT_EQ(ctx->stitch_tolerance, -1.0);
    EXPECT_FALSE(get_zm_split_tol().is_set());
    EXPECT_EQ(get_zm_split_tol().get_value(), -1.0);
    EXPECT_EQ(&get_zm_split_tol().option(), &zm_split_tol);
}

TEST_F(HealThreadContext, TwoThreadsKeepTheirOwnValues) {
    std::atomic<int> ready{0};
    double seen[2] = {0.0, 0.0};
    bool split_set[2] = {true, true};
    auto work = [&](int which, double tolerance) {
        heal_thread_ctx_set_stitch_tol(tolerance);
        if (which == 0) {
            get_zm_split_tol().set(0.25);
        }
        // Both threads write before either reads. Without this wait one could write and read back
        // before the other wrote, and the tolerance checks could pass with a single shared record.
        ++ready;
        while (ready.load() < 2) {
            std::this_thread::yield();
        }
        seen[which] = heal_thread_ctx_get_stitch_tol();
        split_set[which] = get_zm_split_tol().is_set();
    };
    std::thread first(work, 0, 0.5);
    std::thread second(work, 1, 0.75);
    first.join();
    second.join();
    EXPECT_EQ(seen[0], 0.5);
    EXPECT_EQ(seen[1], 0.75);
    EXPECT_TRUE(split_set[0]);
    EXPECT_FALSE(split_set[1]);
    EXPECT_EQ(heal_thread_ctx_get_stitch_tol(), -1.0);
}

// Enough threads, one after the other, that their indices pass 64 and 128:
// each finds a record of its own with the defaults, and the records stay
// where they were while the table grows.
TEST_F(HealThreadContext, ManyThreadsGrowTheTablePast128) {
    heal_thread_ctx* mine = heal_context();
    std::vector<heal_thread_ctx*> records;
    std::vector<int> indices;
    // Each thread is joined before the next starts, so the vectors need no lock. The index still
    // passes 128 because finished threads do not hand theirs on to later ones.
    for (int i = 0; i < 140; ++i) {
        std::thread t([&records, &indices, i] {
            heal_thread_ctx* ctx = heal_context();
            EXPECT_EQ(ctx->stitch_tolerance, -1.0);
            ctx->stitch_tolerance = i;
            records.push_back(ctx);
            indices.push_back(thread_index());
        });
        t.join();
    }
    EXPECT_GT(indices.back(), 128);
    EXPECT_EQ(heal_context(), mine);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->stitch_tolerance, static_cast<double>(i));
        for (std::size_t j = 0; j < i; ++j) {
            ASSERT_NE(records[i], records[j]);
        }
    }
}

TEST_F(HealThreadContext, SkippingThreadLocalStorageSharesRecordZero) {
    set_skip_tls(true);
    heal_thread_ctx_set_stitch_tol(0.125);
    double other = 0.0;
    std::thread t([&] { other = heal_thread_ctx_get_stitch_tol(); });
    t.join();
    EXPECT_EQ(other, 0.125);
    heal_thread_ctx_set_stitch_tol(-1.0);
}

// The fixture has already started the component, so the pair inside is a second start and its
// stop. The count never reaches zero and the record keeps its 0.01.
TEST_F(HealThreadContext, RecordsAreNotResetBetweenRunsOfTheSameStart) {
    heal_thread_ctx_set_stitch_tol(0.01);
    EXPECT_EQ(initialize_healing(), 1);
    EXPECT_EQ(terminate_healing(), 1);
    EXPECT_EQ(heal_thread_ctx_get_stitch_tol(), 0.01);
}

TEST(HealThreadContextStopped, AccessAfterTheLastStopRaisesAKernelError) {
    ASSERT_EQ(initialize_healing(), 1);
    ASSERT_EQ(terminate_healing(), 1);
    for (auto access :
         {+[] { heal_context(); }, +[] { heal_thread_ctx_set_stitch_tol(1.0); },
          +[] { (void)heal_thread_ctx_get_stitch_tol(); }, +[] { (void)get_zm_split_tol(); }}) {
        try {
            access();
            ADD_FAILURE() << "no error raised";
        } catch (const obri_exception& e) {
            EXPECT_EQ(e.error_number(), kernel_api_error_code(kernel_api_error::API_FAILED));
        }
    }
    set_pending_error(no_pending_error);
}

struct growth_case {
    int index;
    int capacity;
};

// Each index asked of a new table: the chain grows to (index + 1) / 64
// blocks.
TEST(PerThreadTable, GrowsInBlocksOf64) {
    // An index below 64 fits the first block and adds nothing. Beyond it, (index + 1) / 64 blocks
    // join the first: 64 adds one and gives 128, while 127 already adds two and gives 192.
    const std::vector<growth_case> cases = {{0, 64},    {63, 64},   {64, 128},
                                            {127, 192}, {128, 192}, {200, 256}};
    for (const growth_case& c : cases) {
        SCOPED_TRACE(c.index);
        heal_internal::per_thread_table<heal_thread_ctx> table;
        heal_thread_ctx& record = table.at(c.index);
        EXPECT_EQ(table.capacity(), c.capacity);
        EXPECT_EQ(record.stitch_tolerance, -1.0);
        record.stitch_tolerance = c.index;
        EXPECT_EQ(table.at(c.index).stitch_tolerance, c.index);
        // For index 0 the neighbour is clamped to the record itself, so the value just written is
        // expected. The other rows must find the neighbour still at its default.
        EXPECT_EQ(table.at(c.index - 1 < 0 ? 0 : c.index - 1).stitch_tolerance,
                  c.index == 0 ? c.index : -1.0);
    }
}

TEST(PerThreadTable, NewBlocksCopyTheDefaultRecordWhenOneIsSet) {
    heal_internal::per_thread_table<int*> table;
    int marker = 0;
    // The default reaches only blocks added after this call: index 10 lies in the first block and
    // stays null, while 70 lies in an added one and gets the marker.
    table.set_default_record(&marker);
    EXPECT_EQ(table.at(10), nullptr);
    EXPECT_EQ(table.at(70), &marker);
}

TEST(PerThreadTable, PlainMallocBlocksAreFreedByTheirAllocator) {
    heal_internal::per_thread_table<int> table;
    table.set_allocation(heal_internal::table_allocation::plain_malloc);
    table.at(300) = 7;
    EXPECT_EQ(table.capacity(), 320);
    EXPECT_EQ(table.at(300), 7);
}

// Records keep their address while other threads grow the table.
TEST(PerThreadTable, ConcurrentGrowthKeepsRecordsInPlace) {
    heal_internal::per_thread_table<heal_thread_ctx> table;
    heal_thread_ctx* first = &table.at(5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&table, t] {
            // Thread t takes t, t + 8, t + 16 and so on, so no two threads write the same record
            // and only the growth is contended.
            for (int i = t; i < 600; i += 8) {
                table.at(i).reserved_counter = i;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(&table.at(5), first);
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(table.at(i).reserved_counter, i);
    }
}

TEST(PerThreadTable, FinishedTableRefusesToGrowAndReleasesTheLock) {
    heal_internal::per_thread_table<int> table;
    table.at(100) = 1;
    table.free_blocks();
    table.finish();
    EXPECT_EQ(table.capacity(), 64);
    EXPECT_NO_THROW(table.at(63));
    EXPECT_THROW(table.at(64), obri_exception);
    // The second refusal is the lock check: had the first throw left the lock held, this call
    // would block or fail differently instead of raising the same exception.
    EXPECT_THROW(table.at(64), obri_exception);
    set_pending_error(no_pending_error);
}

// The list slots of get_entities_of_type react to the process-exit
// notification like the table above; a fresh object stands in for the
// library's own, which must keep working for the other tests.
TEST(EntityListSlots, ProcessExitNotificationFinishesTheTable) {
    heal_entity_list_slots slots;
    // Index 100 grows the table to 128, so the capacity of 64 after the notification shows that
    // the added block was released.
    slots.table().at(100) = nullptr;
    slots.notify(thread_local_static_process_exit);
    EXPECT_TRUE(slots.table().finished());
    EXPECT_EQ(slots.table().capacity(), 64);
    EXPECT_THROW(slots.table().at(64), obri_exception);
    set_pending_error(no_pending_error);
}

}  // namespace
