#pragma once
// Loose planar faces for the body stitch: every face with its own edges and
// vertices, on planes and straight lines, each free edge carrying the stitch
// attribute the stitch driver attaches before its passes.

#include <gtest/gtest.h>

#include <vector>

#include "heal/veviruza/init/initheal.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace stitch_test {

// The searches read the healing component's per-thread context.
class healing_started : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

inline void attach_stitch_attribs(ENTITY* entity) {
    ENTITY_LIST edges;
    get_edges(entity, edges);
    for (int i = 0; i < edges.count(); ++i) {
        stitch_attrib(static_cast<EDGE*>(edges[i]));
    }
}

// One body of loose faces on the corners.
inline BODY* loose_faces(const std::vector<QOR::position>& corners,
                         const std::vector<kernel_test::polygon>& faces,
                         face_sides sides = DOUBLE_SIDED) {
    BODY* body =
        kernel_test::body_of_shell(kernel_test::build_shell(corners, faces, false, sides, true));
    attach_stitch_attribs(body);
    return body;
}

inline int count_of(ENTITY* entity, void (*gather)(ENTITY*, ENTITY_LIST&)) {
    ENTITY_LIST list;
    gather(entity, list);
    return list.count();
}

inline EDGE* partner_of(EDGE* edge) {
    const ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(edge);
    return a == nullptr ? nullptr : a->partner_edge();
}

}  // namespace stitch_test
