// Sheets copied from faces into an error stream.

#include <gtest/gtest.h>

#include "platform/construct/sheets_from_faces.hpp"
#include "platform/intersect/area_properties.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/intersect/model_holder.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using intersect_test::model;

TEST(SheetsFromFaces, TheStreamKeepsADetachedSoundCopyThroughARollBack) {
    model block(kernel_test::make_block_with_geometry(1.0, 2.0, 3.0));
    const std::string before = dump_model(block.body);
    FACE* face = block.body->lump()->shell()->first_face();
    HISTORY_STREAM stream;
    BODY* sheet = nullptr;
    // The stream is declared outside the trial so that it outlives it. The lambda makes the copy
    // and then raises an error, so the frame fails and rolls the model back. The checks below then
    // look at what the stream still holds.
    const outcome trial = api_frame(bb_type::trial, [&] {
        check_outcome(api_sheet_from_ff_to_error_stream(1, &face, sheet, &stream));
        sys_error(kernel_api_error_code(0), "abandon the trial");
    });
    EXPECT_FALSE(trial.ok());
    EXPECT_EQ(dump_model(block.body), before);
    ASSERT_EQ(stream.count(), 1);
    auto* kept = static_cast<BODY*>(stream[0]);
    FACE* copy = kept->lump()->shell()->first_face();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, face);
    EXPECT_EQ(copy->sides(), DOUBLE_SIDED);
    EXPECT_NEAR(ent_area_prop(copy), ent_area_prop(face), 1e-12);
    ENTITY_LIST copied_edges, original_edges;
    get_edges(kept, copied_edges);
    get_edges(block.body, original_edges);
    // A block face has four edges. None of the copied ones may belong to the block, and each has a
    // single coedge because the neighbouring faces were not copied with it.
    ASSERT_EQ(copied_edges.count(), 4);
    for (int i = 0; i < copied_edges.count(); ++i) {
        EXPECT_FALSE(original_edges.contains(copied_edges[i]));
        EXPECT_EQ(static_cast<EDGE*>(copied_edges[i])->coedge_count(), 1);
    }
    CHECK_ENTITY checker(kept);
    // A problem count of zero means something only once the check itself has succeeded, hence the
    // assertion first.
    ASSERT_TRUE(checker.compute().ok());
    EXPECT_EQ(checker.get_problem_count(), 0);
}

TEST(SheetsFromFaces, NoFacesFailsWithoutABody) {
    BODY* sheet = nullptr;
    // The count says one face while the array is null, so it is the missing array, not a zero
    // count, that has to be refused.
    EXPECT_FALSE(api_sheet_from_ff_to_error_stream(1, nullptr, sheet, nullptr).ok());
    EXPECT_EQ(sheet, nullptr);
}

}  // namespace
