// The journal of the stitch interface and of the core stitch, byte for
// byte (entity numbers, which count every entity the process has defined,
// read as N).

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "heal/veviruza/SDK/trv_heal_stitch.hpp"
#include "heal/veviruza/heal_api/azmstch.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "tests/heal/heal_api/stitch_api_fixtures.hpp"
#include "tests/platform/kernel/journal_scope.hpp"

namespace {

using namespace kernel_test;
using stitch_api_test::cube_of_sheet_faces;

using StitchJournal = stitch_api_test::healing_test;

// Keeps the kind of each entity and replaces only its number, so (entity:tagged "body" 12) reads
// (entity:tagged "body" N) and the expected texts do not depend on which tests ran before.
std::string journal_text() {
    static const std::regex entity_number("\\(entity:tagged \"([a-z_]+)\" [0-9]+\\)");
    return std::regex_replace(journal_output::memory_text(), entity_number,
                              "(entity:tagged \"$1\" N)");
}

TEST_F(StitchJournal, ASessionWritesEveryCallInTheScriptForm) {
    BODY* body = make_block_with_geometry();
    {
        journal_scope scope(1);
        {
            // The inner block ends the object's life before the text is read, since the closing
            // trv-heal-stitch:delete line is written only when it is destroyed.
            TRV_HEAL_STITCH trv(body, 0.001);
            trv.set_make_tedges(false);
            trv.set_merge_faces(true, false, true);
            trv.set_lump_lump_intersection_check(true);
            TRV_HEAL_STITCH::stitch_result result = TRV_HEAL_STITCH::stitch_result_none;
            EXPECT_TRUE(trv.do_stitch(result).ok());
            // A repeated stitch does no new work but is still a call from outside, so the expected
            // text holds two do-stitch lines.
            EXPECT_EQ(trv.do_stitch(), TRV_HEAL_STITCH::stitch_result_already_stitched);
            QOR::qor_array<TRV_HEAL_STITCH::unstitched_edge_pair> pairs;
            // Only the tolerance 0.01 reaches the journal; the array that receives the pairs is
            // left out.
            EXPECT_TRUE(trv.get_unstitched_edges(0.01, pairs).ok());
            // Reading the tolerance leaves no line in the journal, unlike reading the result just
            // below.
            EXPECT_EQ(trv.get_stitching_tolerance(), 0.001);
            EXPECT_EQ(trv.get_stitch_result(), body);
        }
        // The comparison is exact, blanks included: the setters and get-stitch-result end in a
        // blank before the bracket, do-stitch does not.
        EXPECT_EQ(journal_text(),
                  ";; journal entry heal_stitch\n"
                  "(define heal_stitch (entity:tagged \"body\" N))\n"
                  "(define shs (trv-heal-stitch heal_stitch 0.001))\n"
                  "(trv-heal-stitch:set-make-tedges shs #f )\n"
                  "(trv-heal-stitch:set-merge-faces shs #t #f #t )\n"
                  "(trv-heal-stitch:set-lump-lump-intersection-check shs #t )\n"
                  "(trv-heal-stitch:do-stitch shs)\n"
                  "(trv-heal-stitch:do-stitch shs)\n"
                  "(trv-heal-stitch:get-unstitched-edges shs 0.01)\n"
                  "(trv-heal-stitch:get-stitch-result shs )\n"
                  "(trv-heal-stitch:delete shs)\n");
        EXPECT_EQ(CJPushLevel::level(), 0);
    }
    delete_model(body);
}

TEST_F(StitchJournal, TheListConstructorNamesEachBody) {
    struct row {
        std::size_t bodies;
        const char* text;
    };
    // Each body is defined on its own before the constructor's line joins the names in one list.
    // Without bodies not even the constructor is written.
    const row rows[] = {
        {0, ""},
        {1,
         ";; journal entry heal_stitch0\n"
         "(define heal_stitch0 (entity:tagged \"body\" N))\n"
         "(define shs (trv-heal-stitch (list heal_stitch0) 0.5 ))\n"},
        {2,
         ";; journal entry heal_stitch0\n"
         "(define heal_stitch0 (entity:tagged \"body\" N))\n"
         ";; journal entry heal_stitch0\n"
         "(define heal_stitch1 (entity:tagged \"body\" N))\n"
         "(define shs (trv-heal-stitch (list heal_stitch0 heal_stitch1) 0.5 ))\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.bodies);
        // Both bodies are made for every row, whatever number of them is passed on, and before the
        // journal is switched on.
        BODY* bodies[] = {make_block_with_geometry(), make_block_with_geometry()};
        journal_scope scope(1);
        auto trv = std::make_unique<TRV_HEAL_STITCH>(r.bodies, bodies, 0.5);
        // The text is read while the object still lives, so no delete line belongs in the expected
        // rows.
        EXPECT_EQ(journal_text(), r.text);
        trv.reset();
        delete_model(bodies[0]);
        // With no body or one passed in, the second never reached the interface and still has to
        // be deleted here. With two passed in, deleting the first is all that is left to do.
        if (r.bodies < 2) {
            delete_model(bodies[1]);
        }
    }
}

// Called alone, the core stitch records the body it starts from; called
// from the interface, only the interface's call is recorded.
TEST_F(StitchJournal, TheCoreStitchRecordsItsInputUnlessAnInterfaceCallDoes) {
    BODY* body = cube_of_sheet_faces({});
    {
        journal_scope scope(1);
        // None of the numeric or boolean arguments show up in the record, which holds the input
        // body and the bare call.
        api_zm_core_stitch(body, 1, 1, 1, 1, 0, true, true);
        EXPECT_EQ(journal_text(),
                  ";; journal entry STCH\n"
                  "(define body_before_stitching (entity:tagged \"body\" N))\n"
                  "(qor_healer:core_stitch body_before_stitching)\n"
                  ";; end of journal entry STCH\n");
    }
    delete_model(body);

    // A new cube is needed because the first has already been through a stitch and is deleted.
    body = cube_of_sheet_faces({});
    {
        journal_scope scope(1);
        {
            // The interface's frame holds the journal level while the core stitch runs beneath it,
            // so the core writes nothing and its name must be absent from the text.
            TRV_HEAL_STITCH trv(body, 0.01);
            trv.do_stitch();
            trv.get_stitch_result();
        }
        EXPECT_EQ(journal_text().find("core_stitch"), std::string::npos) << journal_text();
    }
    delete_model(body);
}

}  // namespace
