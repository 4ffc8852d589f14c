// The stitch rich error: an empty record with its code, the two faces only
// when both are set, and copies that each own their record.

#include <gtest/gtest.h>

#include <memory>

#include "heal/veviruza/SDK/stitch_rich_error.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// Gathers the faces anew on each call and does not check n against their count. Comparing two
// calls with the same n relies on the body staying unchanged in between.
FACE* nth_face(BODY* body, int n) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    return static_cast<FACE*>(faces[n]);
}

// One error object goes through three states in turn: no face set, only face1 set, then both.
TEST(StitchRichError, FacesAreAnsweredOnlyWhenBothRecordsHoldOne) {
    BODY* body = make_block();
    TRV_STITCH_RICH_ERROR error(TRV_STITCH_RICH_ERROR::error_lump_lump_intersection);
    EXPECT_EQ(error.get_error_code(), TRV_STITCH_RICH_ERROR::error_lump_lump_intersection);
    TRV_RICH_ERROR_FACE* f1 = nullptr;
    TRV_RICH_ERROR_FACE* f2 = nullptr;
    error.get_intersecting_faces(f1, f2);
    // f1 starts null, so this holds whether the call leaves it alone or writes null.
    EXPECT_EQ(f1, nullptr);
    error.get_internal()->face1.set_face(nth_face(body, 0));
    error.get_intersecting_faces(f1, f2);
    EXPECT_EQ(f1, nullptr) << "one face alone is not a pair";
    error.get_internal()->face2.set_face(nth_face(body, 1));
    error.get_intersecting_faces(f1, f2);
    // Fatal, since the next line dereferences f1.
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->face(), nth_face(body, 0));
    EXPECT_EQ(f2->face(), nth_face(body, 1));
    delete_model(body);
}

// Run under the sanitizers: a shared record would be freed twice here.
TEST(StitchRichError, CopiesAndAssignmentsOwnTheirRecords) {
    BODY* body = make_block();
    auto original = std::make_unique<TRV_STITCH_RICH_ERROR>(
        TRV_STITCH_RICH_ERROR::error_lump_lump_intersection);
    original->get_internal()->face1.set_face(nth_face(body, 2));
    original->get_internal()->face2.set_face(nth_face(body, 3));

    TRV_STITCH_RICH_ERROR copy(*original);
    // Starts without faces, so those found in the loop below can only have come from the
    // assignment.
    TRV_STITCH_RICH_ERROR assigned(TRV_STITCH_RICH_ERROR::error_lump_lump_intersection);
    assigned = *original;
    const TRV_STITCH_RICH_ERROR& same = assigned;
    // A self-assignment through the reference; the record must survive it with both faces still
    // set.
    assigned = same;
    EXPECT_NE(copy.get_internal(), original->get_internal());
    EXPECT_NE(assigned.get_internal(), original->get_internal());
    // Destroyed before the loop, so the faces must be answered from each copy's own record.
    original.reset();

    for (const TRV_STITCH_RICH_ERROR* e : {&copy, &assigned}) {
        TRV_RICH_ERROR_FACE* f1 = nullptr;
        TRV_RICH_ERROR_FACE* f2 = nullptr;
        e->get_intersecting_faces(f1, f2);
        ASSERT_NE(f1, nullptr);
        EXPECT_EQ(f1->face(), nth_face(body, 2));
        EXPECT_EQ(f2->face(), nth_face(body, 3));
    }
    // copy and assigned are destroyed at the end of the scope, after this call.
    delete_model(body);
}

}  // namespace
