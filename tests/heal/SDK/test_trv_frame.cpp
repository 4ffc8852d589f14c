// The interface method frame and the journal pieces: a level only while the
// flag is up, popped also when an error passes, and entity and list
// arguments written as the script reads them.

#include <gtest/gtest.h>

#include <string>

#include "heal/veviruza/SDK/trv_frame.hpp"
#include "platform/base/errors.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/journal_scope.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// An empty subclass is enough here, since the tests only need objects that can own a journal and
// carry a variable name.
class probe : public TRV {};

TEST(TrvFrame, ALevelIsHeldOnlyWhileTheFlagIsUpAndPoppedWhenAnErrorPasses) {
    // With the flag at 0 neither frame pushes, so the level stays 0. With it at 1 the outer frame
    // raises the level to 1, and the inner one, finding it raised, does not record.
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        journal_scope scope(flag);
        probe object;
        try {
            trv_method_frame frame("TRV_PROBE::work");
            EXPECT_EQ(frame.journalled(), flag > 0);
            EXPECT_EQ(CJPushLevel::level(), flag);
            EXPECT_EQ(frame.journal_of(object) != nullptr, flag > 0);
            trv_method_frame inner("TRV_PROBE::inner");
            EXPECT_FALSE(inner.journalled()) << "a call inside a journalled call is not recorded";
            // The throw happens while both frames are alive, so their destructors run during
            // unwinding and the level is back at 0 before the check after the handler.
            sys_error(base_error_code(base_error::INVALID_CONSTRUCTION));
        } catch (const obri_exception&) {
        }
        EXPECT_EQ(CJPushLevel::level(), 0);
    }
}

TEST(TrvFrame, ListArgumentsNameNullsAndKnownEntitiesInPlace) {
    journal_scope scope(1);
    BODY* body = make_block();
    ENTITY_LIST faces;
    get_faces(body, faces);
    probe object;
    ContinuousJournal& journal = *object.get_journal(true);
    // The face is named beforehand, so the list can write known_face for it, while the null entry
    // becomes '().
    journal.name_map().insert(faces[0], "known_face");
    ENTITY* entities[] = {faces[0], nullptr};
    jstream stream(journal);
    // Underscores in the argument's name become hyphens, but the one before the index stays:
    // entities_to_check at index 0 is noted as entities-to-check_0.
    write_list_arg(stream, "entities_to_check", 2, entities);
    EXPECT_EQ(stream.text(),
              "(define entities-to-check (list \n"
              "\tknown_face ; entities-to-check_0\n"
              "\t '()  ; entities-to-check_1\n"
              "))\n\n");

    // A count of 0 goes with a null array, and the list is still defined, only empty.
    jstream empty(journal);
    write_list_arg(empty, "entities_to_check", 0, nullptr);
    EXPECT_EQ(empty.text(), "(define entities-to-check (list \n))\n\n");

    jstream fresh(journal);
    // Both calls leave just the name in this stream, so its text is the name twice.
    write_body_arg(fresh, body);
    write_body_arg(fresh, body);
    const std::string name = journal.name_map().find_name(body);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(fresh.text(), name + name) << "defined once, then named";
    delete_model(body);
}

TEST(TrvFrame, AnObjectIsDefinedWithItsEntityAndCalledByItsVariable) {
    journal_scope scope(1);
    BODY* body = make_block();
    probe object;
    ContinuousJournal& journal = *object.get_journal(true);
    jstream creation(journal);
    // Each base name gets hyphens and a number, so body_to_repair becomes body-to-repair1, and the
    // doubled name of the constructor shrinks to trv-repair. Only the end of the text is compared,
    // because the body is new to the journal and its definition comes first.
    const std::string variable = write_object_creation(
        creation, &object, "repair", "TRV_REPAIR::TRV_REPAIR", "body_to_repair", body);
    const std::string body_name = journal.name_map().find_name(body);
    EXPECT_EQ(body_name, "body-to-repair1");
    EXPECT_EQ(variable, "repair1");
    EXPECT_TRUE(creation.text().ends_with("(define repair1 (trv-repair body-to-repair1))\n"))
        << creation.text();

    probe other;
    // The same journal serves a second object, so the variable counts on to repair2 while the body
    // keeps the name it already has.
    jstream again(journal);
    write_object_creation(again, &other, "repair", "TRV_REPAIR::TRV_REPAIR", "body_to_repair",
                          body);
    EXPECT_EQ(again.text(), "(define repair2 (trv-repair body-to-repair1))\n")
        << "a known entity is not defined again";

    probe bare;
    jstream no_argument(journal);
    // Without an argument name and entity the constructor's name is closed at once, with no blank
    // before the bracket.
    write_object_creation(no_argument, &bare, "overlap",
                          "TRV_HEAL_FACE_OVERLAP::TRV_HEAL_FACE_OVERLAP", nullptr, nullptr);
    EXPECT_EQ(no_argument.text(), "(define overlap1(trv-heal-face-overlap))\n");

    jstream call(journal);
    // The object is found again by its address under the variable given at creation, repair1. The
    // opening leaves the bracket open for arguments, so the caller has to close it.
    write_call_opening(call, "TRV_REPAIR::repair", &object);
    call << ")\n";
    EXPECT_EQ(call.text(), "(trv-repair:repair repair1)\n");
    delete_model(body);
}

}  // namespace
