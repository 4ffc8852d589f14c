// Merging faces on one surface, and the operations of the face-merge family
// not built yet.

#include <gtest/gtest.h>

#include "platform/boolean/face_merge.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/toputil/not_performed.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

TEST(FaceMergeFamily, UnbuiltOperationsAnswerNotPerformed) {
    BODY* block = make_block_with_geometry();
    const std::string before = dump_model(block);
    int count = 0;
    EXPECT_TRUE(is_not_performed(api_merge_faces(block, count)));
    EXPECT_TRUE(is_not_performed(api_split_edges_at_poles(block)));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(dump_model(block), before);
    EXPECT_FALSE(api_split_edges_at_poles(nullptr).ok());
    delete_model(block);
}

}  // namespace
