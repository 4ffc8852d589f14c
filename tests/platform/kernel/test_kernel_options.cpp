// Context options around frames, and the kernel's start and stop.

#include <gtest/gtest.h>

#include <thread>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/kernel_options.hpp"

namespace {

TEST(KernelOptions, Defaults) {
    EXPECT_DOUBLE_EQ(get_tolmod_tol().get_value(), 1e-5);
    EXPECT_DOUBLE_EQ(get_tolmod_max_tol().get_value(), 1e-3);
    EXPECT_DOUBLE_EQ(get_zm_max_stitch_tol().get_value(), -1.0);
    EXPECT_DOUBLE_EQ(get_ntq_max_stitch_tol().get_value(), -1.0);
    EXPECT_EQ(get_check_tol_after_face_split().get_value(), 0);
    EXPECT_EQ(get_healer_special().get_value(), 0);
    EXPECT_LT(opt_pcurve_bound_new().get_value(), 4);
    EXPECT_NE(find_option("zm_max_stitch_tol"), nullptr);
}

TEST(KernelOptions, OverrideIsRestoredWhenAFrameRaises) {
    // Runs once over an unset option and once over one that already holds a local value, since the
    // saver has to bring back either state.
    for (bool had_local : {false, true}) {
        context_option<double>& option = get_zm_max_stitch_tol();
        if (had_local) {
            option.set(0.5);
        } else {
            option.unset();
        }
        const outcome result = api_frame(bb_type::api, [&] {
            // The error below leaves the lambda by a throw, so the saver's destructor is what
            // undoes 0.02. The frame turns the error into a failing outcome.
            context_option_saver<double> saver(option, 0.02);
            EXPECT_DOUBLE_EQ(option.get_value(), 0.02);
            sys_error(kernel_api_error_code(kernel_api_error::API_FAILED), "forced");
        });
        EXPECT_FALSE(result.ok());
        // Comparing values alone would miss an option left set to its own default of -1.0.
        EXPECT_EQ(option.is_set(), had_local);
        EXPECT_DOUBLE_EQ(option.get_value(), had_local ? 0.5 : -1.0);
        // Clears the value so that later tests on this thread see the default.
        option.unset();
    }
}

TEST(KernelOptions, EachThreadHasItsOwnValue) {
    get_ntq_max_stitch_tol().set(0.1);
    double seen_elsewhere = 0.0;
    std::thread other([&] { seen_elsewhere = get_ntq_max_stitch_tol().get_value(); });
    // The join makes the other thread's write visible here. The start value 0.0 differs from the
    // default -1.0, so the check also proves that the thread read the option.
    other.join();
    EXPECT_DOUBLE_EQ(seen_elsewhere, -1.0);
    get_ntq_max_stitch_tol().unset();
}

TEST(KernelStart, IdempotentWithAFailingHook) {
    EXPECT_EQ(initialize_kernel(), 1);
    EXPECT_EQ(initialize_kernel(), 1);
    EXPECT_TRUE(kernel_started());
    // Forces the next start to fail. A failed start must leave the component stopped and still
    // able to start later.
    set_spline_start_result_for_test(0);
    EXPECT_EQ(start_spline_component(), 0);
    EXPECT_FALSE(spline_started());
    set_spline_start_result_for_test(1);
    EXPECT_EQ(start_spline_component(), 1);
    EXPECT_TRUE(spline_started());
    EXPECT_EQ(stop_spline_component(), 1);
    EXPECT_FALSE(spline_started());
    EXPECT_EQ(terminate_kernel(), 1);
    EXPECT_FALSE(kernel_started());
}

TEST(Interrupts, PollRaisesOnlyWhenRequestedAndScopesCount) {
    EXPECT_NO_THROW(sdk_poll_interrupt(true));
    request_sdk_interrupt();
    // The interrupt may come out as a failing outcome or as an exception through the frame; both
    // are brought to one outcome for the check.
    const outcome result = [] {
        try {
            return api_frame(bb_type::api, [] { sdk_poll_interrupt(true); });
        } catch (const obri_exception& e) {
            return outcome(e.error_number());
        }
    }();
    EXPECT_TRUE(is_sdk_interrupt(result));
    {
        scoped_interruptible outer(true);
        scoped_interruptible inner(true);
        // Scopes nest by counting: two open ones give 2, and both must be closed before the depth
        // is 0 again.
        EXPECT_EQ(scoped_interruptible::depth(), 2);
    }
    EXPECT_EQ(scoped_interruptible::depth(), 0);
}

}  // namespace
