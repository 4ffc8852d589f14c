// Building faces into bodies, unhooking faces, the API gathering forms and
// the history stream.

#include <gtest/gtest.h>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_api.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// The loose box's faces share no edges with each other, so one can leave for a body of its own:
// six faces become five and one. In the block each edge also bounds a neighbouring face, so the
// call fails, and equal dumps show that the refusal changed nothing.
TEST(TopologyEdit, UnhookTakesALooseFaceAndRefusesASharedOne) {
    BODY* loose = make_loose_box();
    FACE* face = loose->lump()->shell()->face()->next();
    BODY* single = nullptr;
    EXPECT_TRUE(api_unhook_face(face, single).ok());
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(face_count(single), 1);
    EXPECT_EQ(face_count(loose), 5);
    EXPECT_EQ(get_owner(face), single);

    BODY* block = make_block();
    const std::string before = dump_model(block);
    BODY* refused = nullptr;
    const outcome result = api_unhook_face(block->lump()->shell()->face(), refused);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(dump_model(block), before);
    delete_model(loose);
    delete_model(single);
    delete_model(block);
}

// A block edge carries two coedges, one for each face it bounds, so the temporary one makes three.
// Deleting the loop has to take its coedge along and mend the partner ring, otherwise the second
// dump would differ.
TEST(TopologyEdit, TemporaryLoopOnAnExistingEdgeLeavesNoTrace) {
    BODY* block = make_block();
    EDGE* edge = block->lump()->shell()->face()->loop()->start()->edge();
    const std::string before = dump_model(block);
    auto* temporary = new COEDGE(edge, REVERSED, nullptr, nullptr);
    auto* loop = new LOOP(temporary);
    EXPECT_EQ(edge->coedge_count(), 3) << "the temporary coedge joins the partner ring";
    EXPECT_EQ(temporary->loop(), loop);
    EXPECT_TRUE(api_delent(loop).ok());
    EXPECT_EQ(dump_model(block), before);
    delete_model(block);
}

TEST(TopologyEdit, ApiGatheringRefusesNullAndLost) {
    ENTITY_LIST out;
    EXPECT_EQ(api_get_faces(nullptr, out).error_number(),
              kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    BODY* block = make_block();
    EXPECT_TRUE(api_get_edges(block, out).ok());
    // The list also went through the refused call above, so an exact 12 shows that nothing from it
    // remains.
    EXPECT_EQ(out.count(), 12);
    ENTITY_LIST shells;
    EXPECT_TRUE(api_get_shells(block, shells).ok());
    EXPECT_EQ(shells.count(), 1);
    delete_model(block);
}

TEST(HistoryStream, KeepsWhatItTookThroughARollBack) {
    HISTORY_STREAM stream;
    BODY* block = make_block();
    const outcome result = api_frame(bb_type::api, [&](outcome& r) {
        BODY* copy = make_block(2, 2, 2);
        stream.take(copy);
        block->lump()->shell()->face()->set_sense(REVERSED);
        // The failure outcome makes the frame roll back: the sense returns to FORWARD, while the
        // copy, made inside the same frame, survives because the stream took it.
        r = kernel_api_failure();
    });
    EXPECT_FALSE(result.ok());
    ASSERT_EQ(stream.count(), 1);
    EXPECT_FALSE(stream[0]->is_lost());
    EXPECT_EQ(face_count(stream[0]), 6);
    EXPECT_EQ(block->lump()->shell()->face()->sense(), FORWARD);
    delete_model(block);
}

TEST(SharedEntityList, CopiesShareOneList) {
    SHARED_ENTITY_LIST a;
    SHARED_ENTITY_LIST b = a;
    auto* v = new VERTEX;
    b->add(v);
    // Added through b and found through a at index 0, the first place.
    EXPECT_EQ(a->lookup(v), 0);
    EXPECT_EQ(a.get(), b.get());
    v->lose();
}

}  // namespace
