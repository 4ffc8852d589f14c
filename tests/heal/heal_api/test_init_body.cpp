// Marking a body for healing and ending it: fresh aggregates on the way in,
// no healing attribute on the way out, and a closed body of sheet faces
// made a solid.

#include <gtest/gtest.h>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrgbld.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/heal_api/init_body.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/heal_api/stitch_api_fixtures.hpp"

namespace {

using namespace kernel_test;
using stitch_api_test::cube_of_sheet_faces;

using InitBody = stitch_api_test::healing_test;

// The walk ends when next_from yields null, so an empty list counts as zero. Only edges are looked
// at, which lets the tests check edge attributes apart from the aggregates found through the body.
int stitch_attributed_edges(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    int n = 0;
    for (int at = 0; ENTITY* e = edges.next_from(at); ++at) {
        n += find_edge_stitch_attrib(static_cast<EDGE*>(e)) != nullptr ? 1 : 0;
    }
    return n;
}

int double_sided_faces(BODY* body) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    int n = 0;
    for (int at = 0; ENTITY* f = faces.next_from(at); ++at) {
        n += static_cast<FACE*>(f)->sides() == DOUBLE_SIDED ? 1 : 0;
    }
    return n;
}

TEST_F(InitBody, InitGivesFreshAggregatesAndEndLeavesNoHealingAttribute) {
    BODY* body = make_open_block();
    ASSERT_TRUE(api_zm_init_body_for_healing(body).ok());
    ATTRIB_ZM_AGGR_STITCH* first = find_aggr_stitch(body);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(find_aggr_geombuild(body), nullptr);
    // A fresh aggregate answers 1 for do_stitch, so storing 0 here tells a reused one from a new
    // one after the second init. Comparing pointers would not settle it, as a freed address may be
    // handed out again.
    first->set_do_stitch(0);
    first->attach_attribs_to_edges();
    EXPECT_EQ(stitch_attributed_edges(body), 4);

    ASSERT_TRUE(api_zm_init_body_for_healing(body).ok());
    ATTRIB_ZM_AGGR_STITCH* second = find_aggr_stitch(body);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->do_stitch(), 1) << "an earlier run's state is gone";
    EXPECT_EQ(stitch_attributed_edges(body), 0);

    // The second init has just left no attributed edges, so they are attached again. Otherwise the
    // zero count after the end call would hold even if that call removed nothing from the edges.
    second->attach_attribs_to_edges();
    ASSERT_TRUE(api_zm_end_body_for_healing(body).ok());
    EXPECT_EQ(find_aggr_stitch(body), nullptr);
    EXPECT_EQ(find_aggr_geombuild(body), nullptr);
    EXPECT_EQ(stitch_attributed_edges(body), 0);
    delete_model(body);
}

TEST_F(InitBody, EndMakesAClosedBodyOfSheetFacesASolidAndLeavesAnOpenOne) {
    struct row {
        bool closed;
        int double_sided_after;
    };
    // With the top the cube is closed and the end call leaves no face double-sided. Without it
    // five of the six faces remain, and all five stay double-sided.
    for (const row r : {row{true, 0}, row{false, 5}}) {
        SCOPED_TRACE(r.closed ? "closed" : "open");
        BODY* body = cube_of_sheet_faces({.share_edges = true, .with_top = r.closed});
        ASSERT_TRUE(api_zm_init_body_for_healing(body).ok());
        ASSERT_TRUE(api_zm_end_body_for_healing(body).ok());
        EXPECT_EQ(double_sided_faces(body), r.double_sided_after);
        delete_model(body);
    }
}

TEST_F(InitBody, NoBodyIsRefusedAsANullEntity) {
    const err_mess_type null_entity = kernel_api_error_code(kernel_api_error::NULL_ENTITY);
    EXPECT_EQ(api_zm_init_body_for_healing(nullptr).error_number(), null_entity);
    EXPECT_EQ(api_zm_end_body_for_healing(nullptr).error_number(), null_entity);
}

}  // namespace
