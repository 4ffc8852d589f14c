/*
 * Checks message numbers and their text, options looked up by name, option values held per
 * context, and debug output. A message module, two options and a debug module are built at
 * namespace scope, so the tests can reach them by number or by name without any start call. The
 * options are shared between tests, so the test that changes one puts its default back before it
 * ends. Context options show the shared option's value while they hold none of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/base/debug.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/message_module.hpp"
#include "platform/base/options.hpp"

namespace {

// A message's position is its index here, and the null pair ends the table: five rows give a
// size() of 4.
constexpr message_pair sample_messages[] = {
    {"WIRE_BODY_NOT_SUPPORTED", "Wire bodies not supported in the Heal Mora"},
    {"STITCHING_FAILED", "Stitching could not be completed"},
    {"UNACCEPTABLE_MODEL", "Bodies with inconsistencies cannot be healed"},
    {"INPUT_FAILED_CHECK", "Input body failed sanity check"},
    {nullptr, nullptr},
};

// Built during static initialisation, as components build theirs.
message_module sample_module("test/sample", sample_messages);
// Objects in one source file are initialised in order of definition, so this line has to stay
// below sample_module. Position 2 is UNACCEPTABLE_MODEL.
const err_mess_type code_taken_before_main = sample_module.message_code(2);

option_header static_int_option("test_static_int_option", 7);
option_header static_double_option("test_static_double_option", -1.0);

TEST(MessageModule, RoundTripFromCodeToText) {
    for (int position = 0; position < 4; ++position) {
        SCOPED_TRACE(position);
        const err_mess_type number = sample_module.message_code(position);
        const auto found = find_message(number);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->module, &sample_module);
        EXPECT_EQ(found->position, position);
        EXPECT_STREQ(found->identifier, sample_messages[position].identifier);
        EXPECT_STREQ(found->text, sample_messages[position].text);
        EXPECT_STREQ(find_err_ident(number), sample_messages[position].identifier);
    }
    EXPECT_EQ(sample_module.size(), 4);
}

TEST(MessageModule, UsableBeforeMain) {
    EXPECT_STREQ(find_err_mess(code_taken_before_main),
                 "Bodies with inconsistencies cannot be healed");
}

TEST(MessageModule, NumbersOfModulesNeverCollide) {
    const message_module& base = get_baseutil_errorbase_errmod();
    EXPECT_NE(base.base(), sample_module.base());
    // The std::string on the right makes this a comparison of characters; two plain char pointers
    // would be compared by address.
    EXPECT_EQ(find_message(base.message_code(34))->identifier, std::string("UNRECOVERABLE"));
    EXPECT_EQ(find_message(base.message_code(13))->identifier, std::string("INTERRUPTED"));
    EXPECT_FALSE(find_message(0).has_value());
    // Position 4 is the null terminator, one past the last message, so its number finds nothing.
    EXPECT_FALSE(find_message(sample_module.message_code(4)).has_value());
    EXPECT_STREQ(find_err_ident(0), "NO_ERROR");
    EXPECT_STREQ(outcome().error_identifier(), "NO_ERROR");
}

TEST(Options, VisibleByNameWithDefaultsBeforeAnyStart) {
    option_header* i = find_option("test_static_int_option");
    option_header* d = find_option("test_static_double_option");
    ASSERT_NE(i, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(i->count(), 7);
    EXPECT_TRUE(i->holds_int());
    EXPECT_DOUBLE_EQ(d->value(), -1.0);
    EXPECT_FALSE(d->holds_int());
    EXPECT_EQ(find_option("no_such_option"), nullptr);
}

TEST(Options, SetByNameAndHoldsIntegerValue) {
    option_header& o = static_int_option;
    set_option("test_static_int_option", 2);
    EXPECT_EQ(o.count(), 2);
    // Text is not converted to a number: the option stops holding an int and count() answers 0.
    set_option("test_static_int_option", std::string("on"));
    EXPECT_FALSE(o.holds_int());
    EXPECT_EQ(o.count(), 0);
    // Brings back the constructed default of 7, which the test above also expects, whatever order
    // the tests run in.
    o.reset();
    EXPECT_EQ(o.count(), 7);
    EXPECT_THROW(set_option("no_such_option", 1), obri_exception);
    {
        option_saver saver(o, 3);
        EXPECT_EQ(o.count(), 3);
    }
    EXPECT_EQ(o.count(), 7);
}

TEST(ContextOption, SaverRestoresSetAndUnsetAcrossARaise) {
    for (const bool initially_set : {false, true}) {
        SCOPED_TRACE(initially_set);
        context_option<double> local(static_double_option);
        if (initially_set) {
            local.set(0.25);
        }
        try {
            context_option_saver<double> saver(local, 5.0);
            EXPECT_DOUBLE_EQ(local.get_value(), 5.0);
            // The raise leaves the block while saver is alive, so its destructor does the
            // restoring during unwinding. An unset option must come back unset and show -1.0
            // again, not merely hold -1.0 as a set value.
            sys_error(base_error_code(base_error::INVALID_CONSTRUCTION));
        } catch (const obri_exception&) {
        }
        EXPECT_EQ(local.is_set(), initially_set);
        EXPECT_DOUBLE_EQ(local.get_value(), initially_set ? 0.25 : -1.0);
    }
}

TEST(ContextOption, ThreadsKeepSeparateValues) {
    // A thread_local variable is not captured by the lambda below; the name there means the
    // running thread's own object, built on that thread's first use. The 1.5 set here is therefore
    // invisible to the other thread.
    thread_local context_option<double> per_thread(static_double_option);
    per_thread.set(1.5);
    double seen_by_other = 0.0;
    bool other_was_set = true;
    std::thread other([&] {
        other_was_set = per_thread.is_set();
        per_thread.set(9.0);
        seen_by_other = per_thread.get_value();
    });
    // The results are plain variables written by the other thread, so they may be read only after
    // the join.
    other.join();
    EXPECT_FALSE(other_was_set);
    EXPECT_DOUBLE_EQ(seen_by_other, 9.0);
    EXPECT_DOUBLE_EQ(per_thread.get_value(), 1.5);
    per_thread.unset();
}

module_debug sample_debug("test_sample_debug");

TEST(DebugModules, LevelsAreSetByNameAndOutputGoesToTheDebugFile) {
    EXPECT_TRUE(set_debug_level("test_sample_debug", 20));
    EXPECT_EQ(sample_debug.level(), 20);
    EXPECT_FALSE(set_debug_level("no_such_module", 1));
    char buffer[128] = {};
    FILE* memory = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(memory, nullptr);
    set_debug_file(memory);
    debug_printf("leaving %s: %s\n", "api_x", "NO_ERROR");
    // The stream is detached before it is closed, so debug output never points at a closed file.
    // Closing flushes the text into buffer, which is why the comparison comes after it. A null
    // file means stderr again.
    set_debug_file(nullptr);
    std::fclose(memory);
    EXPECT_STREQ(buffer, "leaving api_x: NO_ERROR\n");
    EXPECT_EQ(debug_file(), stderr);
}

}  // namespace
