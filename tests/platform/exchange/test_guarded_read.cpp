// The guard around reading: whatever the read does in its child process
// (crash, loop, exit, raise), the caller gets an error naming the file, the
// step the read was at and what ended it, within the deadline, and an
// interrupt request stops the read.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "platform/base/options.hpp"
#include "platform/exchange/exchange_errors.hpp"
#include "platform/exchange/internal/guarded_read_impl.hpp"
#include "platform/kernel/api_frame.hpp"
#include "tests/platform/exchange/engine_fixtures.hpp"

namespace {

using exchange_internal::read_step_note;
using clock_type = std::chrono::steady_clock;

// The tests here never create this file. The work they pass to the guard takes the place of
// reading it, and the path serves as the name to look for in messages.
const char* const guarded_file = "/tmp/guarded.step";

// The error the guarded read raises, or nothing when it reads.
std::optional<obri_exception> guarded_error(
    const std::function<ENTITY_LIST(exchange_read_report&, read_step_note)>& work) {
    // The caller's report is set up here and thrown away with any bodies read, so work passed
    // through this helper returns an empty list or does not return.
    exchange_read_report report;
    report.file = guarded_file;
    try {
        exchange_internal::read_guarded(
            guarded_file, report,
            [&](exchange_read_report& r, read_step_note note) { return work(r, note); });
    } catch (const obri_exception& e) {
        // Returned by value, so the error outlives the handler and the test can look into it after
        // the guard is done.
        return e;
    }
    return std::nullopt;
}

std::string message_of(const obri_exception& e) {
    return e.info() ? e.info()->message() : "";
}

// pause() sleeps until a signal has been handled, so the loop takes no processor time, and it goes
// back to sleep after each handled signal. Being noreturn, it can end a lambda that should return
// an ENTITY_LIST.
[[noreturn]] void loop_for_ever() {
    for (;;) {
        pause();
    }
}

struct ending_case {
    const char* name;
    // Runs inside the guarded read, where it ends the work in the way the case is named for.
    std::function<void()> end;
    int error;
    const char* how;
};

// Found by the test library through the argument's namespace; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const ending_case& c, std::ostream* out) {
    *out << c.name;
}

class GuardedReadEnding : public testing::TestWithParam<ending_case> {};

TEST_P(GuardedReadEnding, NamesTheFileTheStepAndHowItEnded) {
    const std::optional<obri_exception> error =
        guarded_error([](exchange_read_report&, read_step_note note) -> ENTITY_LIST {
            // The step is noted before the ending, because a process that has crashed or exited
            // can tell nothing more.
            note("reading the test's file");
            GetParam().end();
            return {};
        });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->error_number(), exchange_error_code(GetParam().error));
    const std::string message = message_of(*error);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the file's name.
    EXPECT_EQ(message.rfind(guarded_file, 0), 0u) << message;
    EXPECT_NE(message.find("while reading the test's file"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().how), std::string::npos) << message;
}

// The cases cover death by a signal, an exit that no signal caused and a thrown int, which no
// handler for an exception class would catch.
INSTANTIATE_TEST_SUITE_P(
    Exchange, GuardedReadEnding,
    testing::Values(ending_case{"segmentation_fault", [] { std::raise(SIGSEGV); },
                                exchange_error::ENGINE_FAILURE, "SIGSEGV"},
                    ending_case{"abort", [] { std::abort(); }, exchange_error::ENGINE_FAILURE,
                                "SIGABRT"},
                    ending_case{"exit", [] { _exit(3); }, exchange_error::ENGINE_FAILURE,
                                "exited with status 3"},
                    ending_case{"foreign_exception", [] { throw 42; },
                                exchange_error::ENGINE_FAILURE, "exception nobody caught"}),
    [](const testing::TestParamInfo<ending_case>& c) { return std::string(c.param.name); });

// The whole message is compared, "/tmp/guarded.step: no shape in it", so a step or an ending added
// by the guard, as for a crash, would fail here.
TEST(GuardedRead, AnErrorOfTheReadReachesTheCallerAsItWasRaised) {
    const std::optional<obri_exception> error =
        guarded_error([](exchange_read_report&, read_step_note) -> ENTITY_LIST {
            exchange_raise(exchange_error::TRANSLATION_FAILED, guarded_file, "no shape in it");
        });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->error_number(), exchange_error_code(exchange_error::TRANSLATION_FAILED));
    EXPECT_EQ(message_of(*error), std::string(guarded_file) + ": no shape in it");
}

TEST(GuardedRead, TheReportComesBackWithTheBodies) {
    exchange_test::read_result box(exchange_test::box_file("guarded_box.brep"));
    ASSERT_EQ(box.bodies.count(), 1);
    exchange_read_report report;
    const ENTITY_LIST bodies = exchange_internal::read_guarded(
        guarded_file, report, [&](exchange_read_report& r, read_step_note) {
            // These changes are made to the child's memory, so the caller sees them only if the
            // guard carries the report back along with the bodies.
            r.skipped.push_back("one part");
            r.copied_edges = 7;
            return box.bodies;
        });
    ASSERT_EQ(bodies.count(), 1);
    // A copy made in the child, not the caller's own body.
    EXPECT_NE(bodies[0], box.bodies[0]);
    EXPECT_EQ(report.skipped, std::vector<std::string>{"one part"});
    EXPECT_EQ(report.copied_edges, 7);
    // Handed to the box's list, whose bodies are deleted at the end of the test.
    box.bodies.add(bodies[0]);
}

// A host may ignore SIGCHLD (its children are then reaped unseen) or reap
// every child itself: the answer alone then says how the read went.
TEST(GuardedRead, AHostThatIgnoresItsChildrenStillGetsTheAnswer) {
    struct sigaction ignore {};
    // With SIGCHLD ignored the system discards a child's exit status, so waiting for it cannot
    // tell that SIGSEGV ended it. The check below therefore asks for "failed hard" and not for the
    // signal's name.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    exchange_test::read_result box(exchange_test::box_file("ignored_children_box.brep"));
    const std::optional<obri_exception> crash =
        guarded_error([](exchange_read_report&, read_step_note) -> ENTITY_LIST {
            std::raise(SIGSEGV);
            return {};
        });
    // Put back before the assertions, since a failed ASSERT returns at once and would leave the
    // signal ignored for later tests.
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(box.bodies.count(), 1);
    ASSERT_TRUE(crash.has_value());
    EXPECT_EQ(crash->error_number(), exchange_error_code(exchange_error::ENGINE_FAILURE));
    EXPECT_NE(message_of(*crash).find("failed hard"), std::string::npos) << message_of(*crash);
}

TEST(GuardedRead, ALoopingReadStopsAtTheDeadline) {
    const option_saver limit(*find_option("exchange_read_time_limit"), 0.3);
    const clock_type::time_point start = clock_type::now();
    const std::optional<obri_exception> error =
        guarded_error([](exchange_read_report&, read_step_note note) -> ENTITY_LIST {
            note("reading the test's file");
            loop_for_ever();
        });
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->error_number(), exchange_error_code(exchange_error::READ_TIME_LIMIT));
    EXPECT_NE(message_of(*error).find("while reading the test's file"), std::string::npos)
        << message_of(*error);
    EXPECT_NE(message_of(*error).find("exchange_read_time_limit"), std::string::npos);
    // Far above the 0.3 second limit, so a slow machine passes while a read that is never stopped
    // does not.
    EXPECT_LT(seconds, 5.0);
}

// A megabyte counts as 1,000,000 bytes: 20 + 3 x 10 = 50 seconds. A base limit of 0 gives 0
// whatever the size, not the 30 that the size alone would add.
TEST(GuardedRead, TheDeadlineGrowsWithTheFile) {
    const option_saver limit(*find_option("exchange_read_time_limit"), 20.0);
    const option_saver per_mb(*find_option("exchange_read_time_per_mb"), 10.0);
    EXPECT_DOUBLE_EQ(exchange_internal::read_time_limit(0), 20.0);
    EXPECT_DOUBLE_EQ(exchange_internal::read_time_limit(3'000'000), 50.0);
    const option_saver none(*find_option("exchange_read_time_limit"), 0.0);
    EXPECT_EQ(exchange_internal::read_time_limit(3'000'000), 0.0);
}

void request_interrupt_on_signal(int) {
    request_sdk_interrupt();
}

TEST(GuardedRead, AnInterruptRequestStopsTheRead) {
    struct sigaction action {};
    // The zeroed flags leave out SA_RESTART, so a blocking call that can be interrupted returns
    // when the signal arrives instead of being resumed.
    action.sa_handler = request_interrupt_on_signal;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    // Taken here because inside the lambda pthread_self() would name the host thread. The signal
    // must go to the thread that waits for the read, where a signal sent to the process could land
    // on another.
    const pthread_t reader = pthread_self();
    std::thread host([reader] {
        // Gives the read time to start and note its step, which the message is checked for below.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pthread_kill(reader, SIGUSR1);
    });
    const std::optional<obri_exception> error =
        guarded_error([](exchange_read_report&, read_step_note note) -> ENTITY_LIST {
            note("reading the test's file");
            loop_for_ever();
        });
    // Joined before the old action returns, because a late SIGUSR1 would by default end the
    // process, and before the assertions, because destroying a thread not yet joined terminates
    // the program.
    host.join();
    sigaction(SIGUSR1, &previous, nullptr);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(is_interrupt_error(error->error_number()));
    EXPECT_NE(message_of(*error).find("interrupted while reading the test's file"),
              std::string::npos)
        << message_of(*error);
    // The request is consumed: the next read runs.
    EXPECT_FALSE(sdk_interrupt_requested());
}

// The work never ends by itself, so without the earlier request only the deadline could stop it,
// and that is a different error. The request must also be used up, or it would stop the next read
// too.
TEST(GuardedRead, ARequestMadeBeforeStopsTheReadAtOnce) {
    request_sdk_interrupt();
    const std::optional<obri_exception> error = guarded_error(
        [](exchange_read_report&, read_step_note) -> ENTITY_LIST { loop_for_ever(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(is_interrupt_error(error->error_number()));
    EXPECT_FALSE(sdk_interrupt_requested());
}

TEST(GuardedRead, ReadsInThisProcessWhenAskedTo) {
    const option_saver here(*find_option("exchange_read_in_child"), 0);
    const pid_t caller = ::getpid();
    pid_t reader = 0;
    guarded_error([&](exchange_read_report&, read_step_note) -> ENTITY_LIST {
        // In a child this would change the child's copy and leave the caller's at 0, so the two
        // ids agree only if the work ran in this process.
        reader = ::getpid();
        return {};
    });
    EXPECT_EQ(reader, caller);
}

}  // namespace
