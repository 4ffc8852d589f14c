/*
 * Checks the text that journalled calls write and the ownership rules of the rich error list. The
 * journal tests open a journal_scope with the flag at 0 or 1, write through a ContinuousJournal or
 * a jstream on top of it, and search what journal_output::memory_text() collected. A call may
 * write once CJPushLevel grants it a level, so several tests also check that the level returns to
 * 0. The last test needs no scope: it counts live error objects around a RICH_ERROR_LIST.
 */
#include <gtest/gtest.h>

#include <string>

#include "journal_scope.hpp"
#include "model_builder.hpp"
#include "platform/base/debug.hpp"
#include "platform/base/errors.hpp"
#include "platform/kernel/journal.hpp"
#include "platform/kernel/rich_errors.hpp"

namespace {

using kernel_test::journal_scope;

// A free API function's journal as the stitch writes it.
bool journal_core_stitch(ENTITY* body) {
    // Gives its level back when it goes out of scope, so the callers read level 0 again after this
    // function returns.
    CJPushLevel level;
    if (!level.push_jrnl_lvl()) {
        return false;
    }
    ContinuousJournal journal;
    journal.preprocess(body, "STCH");
    // The define must come before the call line, which refers to the body by this name.
    journal.generate_entity(body, "body_before_stitching");
    qor_fprintf(journal.file(), "(qor_healer:core_stitch body_before_stitching)\n");
    journal.generate_scm_footer();
    return true;
}

TEST(Journal, FlagZeroPushesNothingAndWritesNothing) {
    journal_scope scope(0);
    BODY* body = kernel_test::make_block();
    EXPECT_FALSE(journal_core_stitch(body));
    EXPECT_EQ(CJPushLevel::level(), 0);
    EXPECT_EQ(journal_output::memory_text(), "");
    kernel_test::delete_model(body);
}

TEST(Journal, FreeApiEntryCarriesTheLiteralByteForByte) {
    journal_scope scope(1);
    BODY* body = kernel_test::make_block();
    EXPECT_TRUE(journal_core_stitch(body));
    EXPECT_EQ(CJPushLevel::level(), 0);
    const std::string text = journal_output::memory_text();
    EXPECT_NE(text.find("(define body_before_stitching (entity:tagged \"body\" "),
              std::string::npos)
        << text;
    // The leading newline in the pattern proves that the call starts on a line of its own.
    EXPECT_NE(text.find("\n(qor_healer:core_stitch body_before_stitching)\n"), std::string::npos)
        << text;
    kernel_test::delete_model(body);
}

TEST(Journal, NestedCallsAreNotJournalledAndAFailingCallStillPops) {
    journal_scope scope(1);
    try {
        CJPushLevel outer;
        ASSERT_TRUE(outer.push_jrnl_lvl());
        CJPushLevel inner;
        // The refused push leaves the level at 1. The throw below destroys both objects, and as
        // the level must end at 0 and not -1, the inner one must not pop.
        EXPECT_FALSE(inner.push_jrnl_lvl());
        EXPECT_EQ(CJPushLevel::level(), 1);
        sys_error(base_error_code(base_error::INVALID_CONSTRUCTION));
    } catch (const obri_exception&) {
    }
    EXPECT_EQ(CJPushLevel::level(), 0);
}

TEST(Journal, ScriptStreamNamesEntitiesOnceAndFormatsNumbers) {
    journal_scope scope(1);
    BODY* body = kernel_test::make_block();
    ContinuousJournal journal;
    {
        jstream out(journal);
        out << "(" << jfunc_name("TRV_HEAL_STITCH::do_stitch") << *body << " " << 0.1 << " " << 1e-7
            << " " << std::size_t{18446744073709551615u} << " " << true << ")\n";
        out.emit();
    }
    {
        // A second stream on the same journal shares its name map, so the body's name is reused
        // without another define.
        jstream again(journal);
        again << "(" << jfunc_name("TRV_REPAIR::repair") << *body << ")\n";
        again.emit();
    }
    const std::string text = journal_output::memory_text();
    const std::string name = journal.name_map().find_name(body);
    ASSERT_FALSE(name.empty());
    // With two defines, the searches from the front and from the back would stop at different
    // places.
    EXPECT_EQ(text.find("(define " + name), text.rfind("(define " + name)) << "defined twice";
    EXPECT_NE(
        text.find("(trv-heal-stitch:do-stitch " + name + " 0.1 1e-07 18446744073709551615 #t)\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("(trv-repair:repair " + name + ")\n"), std::string::npos) << text;
    EXPECT_EQ(jclass_name("TRV_HEAL_FACE_OVERLAP::TRV_HEAL_FACE_OVERLAP"), "trv-heal-face-overlap");
    EXPECT_EQ(jvar_name("entities_to_check"), "entities-to-check");
    kernel_test::delete_model(body);
}

TEST(Journal, InterfaceObjectsGetAJournalOnlyWhileTheFlagIsOn) {
    struct interface_object : TRV {};
    {
        journal_scope scope(0);
        interface_object o;
        EXPECT_EQ(o.get_journal(true), nullptr);
    }
    journal_scope scope(1);
    interface_object o;
    // Asking with false does not create a journal; the first call with true does, and a repeated
    // call returns that same object.
    EXPECT_EQ(o.get_journal(false), nullptr);
    ContinuousJournal* j = o.get_journal(true);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(o.get_journal(true), j);
}

struct counted_error : TRV_RICH_ERROR {
    // Counts live objects in the caller's variable, which must therefore outlive the error.
    explicit counted_error(int& alive) : alive_(alive) { ++alive_; }
    ~counted_error() override { --alive_; }
    int& alive_;
};

TEST(RichErrors, ListOwnsItsErrorsAndRemembersReportedEntities) {
    int alive = 0;
    BODY* body = kernel_test::make_two_squares_body();
    FACE* first = body->lump()->shell()->face();
    FACE* second = first->next();
    {
        RICH_ERROR_LIST list;
        EXPECT_EQ(list.get_error_stream(), nullptr);
        list.add_error(new counted_error(alive));
        list.add_error(new counted_error(alive));
        // A null error is ignored: the count stays 2 and the valid indices are 0 and 1.
        list.add_error(nullptr);
        EXPECT_EQ(list.num_errors(), 2);
        EXPECT_NE(list.get_nth_error(1), nullptr);
        EXPECT_EQ(list.get_nth_error(2), nullptr);
        EXPECT_FALSE(list.is_reported(first));
        list.add_reported(first);
        list.add_reported(second);
        EXPECT_TRUE(list.is_reported(first) && list.is_reported(second));
        const TRV_RICH_ERROR_FACE record(first, false);
        EXPECT_EQ(record.face(), first);
        EXPECT_FALSE(record.flag());
    }
    // The list has gone out of scope and must have deleted both errors, bringing the counter from
    // 2 back to 0.
    EXPECT_EQ(alive, 0);
    kernel_test::delete_model(body);
}

}  // namespace
