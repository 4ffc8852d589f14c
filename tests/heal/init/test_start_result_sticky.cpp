#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/intersect/intersectors.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/kernel_options.hpp"

namespace {

// One process: once a platform start has failed, every later start answers
// 0, also after a full stop, while the component still counts, makes its
// table and stops normally. Each platform component's failure is injected
// in turn; the sequence goes on after a failure.
TEST(HealStartResult, FailedPlatformStartIsReportedByEveryLaterStart) {
    struct injection {
        const char* component;
        std::function<void(bool)> fail;
    };
    const std::vector<injection> injections = {
        {"kernel", [](bool on) { set_kernel_start_result_for_test(on ? 0 : 1); }},
        {"spline", [](bool on) { set_spline_start_result_for_test(on ? 0 : 1); }},
        {"intersectors", [](bool on) { TEST_fail_intersector_start(on); }},
    };
    EXPECT_EQ(initialize_healing(), 1);
    EXPECT_EQ(terminate_healing(), 1);
    for (const injection& i : injections) {
        SCOPED_TRACE(i.component);
        i.fail(true);
        EXPECT_EQ(initialize_healing(), 0);
        i.fail(false);
        EXPECT_TRUE(heal_thread_ctx_exists());
        EXPECT_EQ(heal_start_count(), 1);
        EXPECT_EQ(initialize_healing(), 0);
        terminate_healing();
        terminate_healing();
        EXPECT_EQ(initialize_healing(), 0);
        EXPECT_TRUE(heal_thread_ctx_exists());
        EXPECT_EQ(terminate_healing(), 1);
        EXPECT_FALSE(heal_thread_ctx_exists());
    }
    const outcome result = api_initialize_healing();
    EXPECT_EQ(result.error_number(), kernel_api_error_code(kernel_api_error::API_FAILED));
    EXPECT_EQ(heal_start_count(), 1);
    EXPECT_EQ(terminate_healing(), 1);
}

}  // namespace
