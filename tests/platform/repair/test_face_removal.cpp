// Removing a face: the neighbours become free and nothing orphaned stays.

#include <gtest/gtest.h>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/face_removal.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/toputil/toputil_fixtures.hpp"

namespace {

using namespace kernel_test;
using toputil_test::count_of;

// Counts the edges with exactly one coedge, the ones a single face uses. An edge with two coedges,
// or with none, does not add to the count.
int free_edges(ENTITY* e) {
    ENTITY_LIST edges;
    get_edges(e, edges);
    int n = 0;
    for (int i = 0; i < edges.count(); ++i) {
        n += static_cast<EDGE*>(edges[i])->coedge_count() == 1 ? 1 : 0;
    }
    return n;
}

TEST(UnhookAndRemoveFace, OneFaceOfABlockLeavesFiveFacesAndFourFreeEdges) {
    BODY* block = make_block();
    FACE* top = block->lump()->shell()->face()->next();
    // The dump is the snapshot that the state after the rollback must match exactly, so it has to
    // be taken before the frame opens.
    const std::string before = dump_model(block);

    // A failure after the removal, in an enclosing frame, restores all six.
    api_frame(bb_type::trial, [&](outcome& result) {
        EXPECT_TRUE(unhook_and_remove_face(top).ok());
        EXPECT_EQ(face_count(block), 5);
        // The removal itself succeeded; putting a failure into the frame's result is what makes
        // the frame undo it.
        result = kernel_api_failure();
    });
    EXPECT_EQ(dump_model(block), before);

    // Set up while the face still exists, because `top` must not be dereferenced once the removal
    // has gone through.
    const safe_entity_ptr watch(top);
    ASSERT_TRUE(unhook_and_remove_face(top).ok());
    EXPECT_FALSE(watch.alive());
    EXPECT_EQ(face_count(block), 5);
    // Each of the top's four edges had two coedges and loses one, so four edges become free. The
    // other eight keep both.
    EXPECT_EQ(free_edges(block), 4);
    EXPECT_EQ(count_of(block, get_edges), 12) << "the edges are still used by the side faces";
    EXPECT_EQ(count_of(block, get_vertices), 8);
    int repairs = 0;
    EXPECT_TRUE(api_fix_edge_group(block, repairs).ok());
    delete_model(block);
}

TEST(UnhookAndRemoveFace, LooseFaceTakesItsEdgesAndVertices) {
    BODY* loose = make_loose_box();
    FACE* face = loose->lump()->shell()->face();
    ASSERT_TRUE(unhook_and_remove_face(face).ok());
    EXPECT_EQ(face_count(loose), 5);
    // Nothing is shared in the loose box: six faces with four edges and four vertices each give 24
    // of both, and removing one face leaves 20.
    EXPECT_EQ(count_of(loose, get_edges), 20);
    EXPECT_EQ(count_of(loose, get_vertices), 20);
    delete_model(loose);
}

TEST(UnhookAndRemoveFace, RefusesNullLostAndNonFaces) {
    EXPECT_EQ(unhook_and_remove_face(nullptr).error_number(),
              kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    BODY* block = make_block();
    const std::string before = dump_model(block);
    FACE* face = block->lump()->shell()->face();
    api_frame(bb_type::trial, [&](outcome& result) {
        ASSERT_TRUE(unhook_and_remove_face(face).ok());
        const std::string after = dump_model(block);
        // `face` is stale here but still inside the open frame. The second call has to fail and
        // also leave the dump as the first call left it.
        EXPECT_FALSE(unhook_and_remove_face(face).ok()) << "a removed face cannot go twice";
        EXPECT_EQ(dump_model(block), after);
        result = kernel_api_failure();
    });
    EXPECT_EQ(dump_model(block), before);
    BODY* wire = make_wire_body();
    // The cast hides a body behind a face pointer, so the refusal must come from the entity's real
    // type. The code differs from the one for null.
    EXPECT_EQ(unhook_and_remove_face(reinterpret_cast<FACE*>(wire)).error_number(),
              kernel_api_error_code(kernel_api_error::BAD_ENTITY));
    delete_model(wire);
    delete_model(block);
}

}  // namespace
