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

class probe : public TRV {};

TEST(TrvFrame, ALevelIsHeldOnlyWhileTheFlagIsUpAndPoppedWhenAnErrorPasses) {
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
    journal.name_map().insert(faces[0], "known_face");
    ENTITY* entities[] = {faces[0], nullptr};
    jstream stream(journal);
    write_list_arg(stream, "entities_to_check", 2, entities);
    EXPECT_EQ(stream.text(),
              "(define entities-to-check (list \n"
              "\tknown_face ; entities-to-check_0\n"
              "\t '()  ; entities-to-check_1\n"
              "))\n\n");

    jstream empty(journal);
    write_list_arg(empty, "entities_to_check", 0, nullptr);
    EXPECT_EQ(empty.text(), "(define entities-to-check (list \n))\n\n");

    jstream fresh(journal);
    write_body_arg(fresh, body);
    write_body_arg(fresh, body);
    const std::string name = journal.name_map().find_name(body);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(fresh.text(), name + name) << "defined once, then named";
    delete_model(body);
}

}  // namespace
