/*
 * Checks what happens to an error raised under a trap: it either comes back as an outcome with
 * nothing pending or leaves as an obri_exception. Further tests cover restoring a marked error
 * state, reporting floating-point faults and recording texts. The pending error, the interrupt
 * flag, the floating-point flags and the checking switch outlive a single call, so the tests that
 * change them mostly put them back through scopes or explicit resets.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <new>
#include <stdexcept>

#include "platform/base/error_trap.hpp"
#include "platform/base/errors.hpp"

namespace {

// The fault-injecting evaluation each row runs under the trap.
struct trap_case {
    const char* name;
    std::function<void()> work;
    // Set on the thread before the work runs. It makes even an ordinary error pass the trap.
    bool interrupted_thread;
    bool expect_reraise;
    err_mess_type expected_error;  // of the outcome, or of the re-raised error
};

err_mess_type ordinary() {
    return base_error_code(base_error::INVALID_CONSTRUCTION);
}

// Turns checking on and gives back the earlier setting at the end of the scope, also when a fatal
// assertion returns early.
class fpe_checking_scope {
  public:
    fpe_checking_scope() : was_(fpe_checking()) { set_fpe_checking(true); }
    ~fpe_checking_scope() { set_fpe_checking(was_); }

  private:
    bool was_;
};

TEST(ErrorTrap, EachRaisedKindIsTrappedOrPassedOn) {
    // Foreign exceptions are given a number first. A bad_alloc becomes the unrecoverable error and
    // so passes, while a runtime_error gets an ordinary number and is trapped.
    const std::vector<trap_case> cases = {
        {"success", [] {}, false, false, 0},
        {"ordinary error", [] { sys_error(ordinary()); }, false, false, ordinary()},
        {"interrupt", [] { sys_error(interrupt_error_number()); }, false, true,
         interrupt_error_number()},
        {"unrecoverable", [] { sys_error(unrecoverable_error_number()); }, false, true,
         unrecoverable_error_number()},
        {"second fp report raises",
         [] {
             std::feraiseexcept(FE_DIVBYZERO);
             sys_error(ordinary());
         },
         false, true, ordinary()},
        {"thread interrupted", [] { sys_error(ordinary()); }, true, true, ordinary()},
        {"allocation failure", [] { throw std::bad_alloc(); }, false, true,
         unrecoverable_error_number()},
        {"foreign exception", [] { throw std::runtime_error("engine failed"); }, false, false,
         base_error_code(base_error::UNEXPECTED_EXCEPTION)},
    };
    // The row with the division flag needs this: with checking off, the flag would raise nothing
    // and its ordinary error would be trapped.
    fpe_checking_scope checking;
    for (const trap_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_thread_interrupted(c.interrupted_thread);
        if (c.expect_reraise) {
            try {
                error_trap(c.work);
                ADD_FAILURE() << "expected the error to pass the trap";
            } catch (const obri_exception& e) {
                EXPECT_EQ(e.error_number(), c.expected_error);
            }
        } else {
            const outcome result = error_trap(c.work);
            EXPECT_EQ(result.error_number(), c.expected_error);
            EXPECT_EQ(get_pending_error(), no_pending_error);
        }
        // Both resets have to come before the next trapped call, or this row's state would decide
        // its result.
        set_thread_interrupted(false);
        set_pending_error(no_pending_error);
        // The next trapped call on this thread is unaffected.
        EXPECT_EQ(trapped_call([] {}), 1);
    }
}

TEST(ErrorTrap, CarriesErrorInfoIntoTheOutcome) {
    auto info = std::make_shared<error_info>("face 12 could not be projected");
    const outcome result = error_trap([&] { sys_error(ordinary(), info); });
    EXPECT_FALSE(result.ok());
    // Compares pointers: the outcome holds the same info object that was raised.
    EXPECT_EQ(result.get_error_info(), info);
    EXPECT_EQ(result.message(), "face 12 could not be projected");
    EXPECT_STREQ(result.error_identifier(), "INVALID_CONSTRUCTION");
}

TEST(ErrorTrap, SecondReportReplacesTheInfo) {
    fpe_checking_scope checking;
    auto first = std::make_shared<error_info>("first");
    try {
        error_trap([&] {
            // The flag is set before the error, so handling that error reports a second one. It
            // keeps the number but not the info.
            std::feraiseexcept(FE_INVALID);
            sys_error(ordinary(), first);
        });
        FAIL();
    } catch (const obri_exception& e) {
        EXPECT_EQ(e.error_number(), ordinary());
        EXPECT_NE(e.info(), first);
    }
}

TEST(ErrorTrap, DestructorsRunWhileAnErrorUnwinds) {
    int released = 0;
    struct guard {
        int& count;
        // The count rises only if the trap lets the stack unwind normally through the work.
        ~guard() { ++count; }
    };
    error_trap([&] {
        guard g{released};
        sys_error(ordinary());
    });
    EXPECT_EQ(released, 1);
}

TEST(ErrorContextMark, RestoreGivesBackTheStateAtTheMark) {
    fpe_checking_scope checking;
    set_pending_error(no_pending_error);
    // The mark takes the state when it is constructed, so both changes below come after it.
    error_context_mark mark;
    set_pending_error(ordinary());
    std::feraiseexcept(FE_OVERFLOW);
    mark.restore_mark();
    EXPECT_EQ(get_pending_error(), no_pending_error);
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0);
}

TEST(Fpe, ReportRaisesOnlyWhenCheckingIsOn) {
    {
        // This half needs checking to be off on entry, so a test that left it on would break it.
        fpe_block block;
        std::feraiseexcept(FE_DIVBYZERO);
        EXPECT_NO_THROW(fpe_report_error());
    }
    fpe_checking_scope checking;
    fpe_block block;
    std::feraiseexcept(FE_DIVBYZERO);
    EXPECT_THROW(fpe_report_error(), obri_exception);
    // Raising the report uses up the flags, so one fault is not reported twice.
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);  // flags were cleared
}

TEST(TestHook, RecordsTextsWithoutRaising) {
    // Emptied first because the count below would include texts recorded earlier.
    TEST_clear_recorded_errors();
    TEST_set_error("ATTRIB_ZM_ENT_STITCH_EDGE  non-null partner/ref edge");
    const auto texts = TEST_recorded_errors();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "ATTRIB_ZM_ENT_STITCH_EDGE  non-null partner/ref edge");
}

}  // namespace
