// The split tracker as a plain ordered list of weak entries.

#include <gtest/gtest.h>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/split_track_list.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// Checks that a split_track_list keeps entities in the order they were added, holds each once, and
// follows losses and roll-backs in the model. The cursor stays where the walk ended, so an entity
// added later is still reached. An entity lost in a frame is no longer counted, and one made in a
// frame that rolls back leaves no entry to walk over.
TEST(SplitTrackList, KeepsOrderDropsLostEntitiesAndWalksOnFromItsCursor) {
    BODY* block = make_block();
    ENTITY_LIST faces;
    get_faces(block, faces);
    ENTITY_LIST first_two;
    first_two.add(faces[0]);
    first_two.add(faces[1]);
    // Both passes use the same faces, so the second relies on the first having brought faces[1]
    // back.
    for (int form : {1, 0}) {
        SCOPED_TRACE(form);
        split_track_list tracker(form, nullptr, form, form, &first_two);
        tracker.add(faces[0]);
        EXPECT_EQ(tracker.iteration_count(), 2) << "each entity once";
        EXPECT_TRUE(tracker.is_in_list(faces[1]));
        EXPECT_FALSE(tracker.is_in_list(faces[2]));

        tracker.init();
        EXPECT_EQ(tracker.next(), faces[0]);
        EXPECT_EQ(tracker.next(), faces[1]);
        EXPECT_EQ(tracker.next(), nullptr);
        tracker.add(faces[2]);
        EXPECT_EQ(tracker.next(), faces[2]) << "the walk goes on where it ended";
        EXPECT_EQ(tracker.next(), nullptr);

        // A face lost inside a frame leaves the list; the roll-back of that
        // frame brings it back.
        api_frame(bb_type::trial, [&](outcome& result) {
            faces[1]->lose();
            EXPECT_FALSE(tracker.is_in_list(faces[1]));
            EXPECT_EQ(tracker.iteration_count(), 2);
            // Setting a failure as the frame's result is what makes it roll back, and that revives
            // faces[1].
            result = kernel_api_failure();
        });
        EXPECT_TRUE(tracker.is_in_list(faces[1]));
        EXPECT_EQ(tracker.entities().iteration_count(), 3);
    }
    delete_model(block);
}

TEST(SplitTrackList, EntityMadeInARolledBackFrameLeavesNoDanglingEntry) {
    split_track_list tracker;
    api_frame(bb_type::trial, [&](outcome& result) {
        tracker.add(new VERTEX(new APOINT(0, 0, 0)));
        EXPECT_EQ(tracker.iteration_count(), 1);
        result = kernel_api_failure();
    });
    // The roll-back undoes the making of the vertex, so its entry no longer counts.
    EXPECT_EQ(tracker.iteration_count(), 0);
    tracker.init();
    EXPECT_EQ(tracker.next(), nullptr);
    EXPECT_EQ(tracker.entities().iteration_count(), 0);
}

}  // namespace
