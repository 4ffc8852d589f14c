// The built edge repairs, each on a small fixture that needs it, and each
// rolled back exactly by a frame that fails after it.

#include <gtest/gtest.h>

#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/toputil/not_performed.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/toputil/toputil_fixtures.hpp"

namespace {

using namespace kernel_test;
using toputil_test::rolls_back_exactly;

EDGE* nth_edge(ENTITY* e, int n) {
    ENTITY_LIST edges;
    get_edges(e, edges);
    return static_cast<EDGE*>(edges[n]);
}

// Stored ranges that miss their vertices, and a curve limit that does not
// hold its edge, are made to fit; sound edges are left as they are.
TEST(FixEdgeParamRange, RangesFitTheirVerticesAndCurves) {
    BODY* block = make_block_with_geometry();
    EDGE* short_range = nth_edge(block, 0);
    EDGE* shifted = nth_edge(block, 1);
    EDGE* backwards = nth_edge(block, 2);
    EDGE* limited = nth_edge(block, 3);
    short_range->set_param_range(QOR::interval(0.0, 0.5));
    shifted->set_param_range(QOR::interval(2.0, 3.0));
    backwards->set_param_range(QOR::interval(1.0, 1.0));
    limited->geometry()->equation_for_update().limit(QOR::interval(0.0, 0.5));

    bool changed = false;
    EXPECT_TRUE(rolls_back_exactly(
        block, [&] { EXPECT_TRUE(api_fix_edge_param_range(block).ok()); }, changed));
    EXPECT_TRUE(changed);

    const outcome result = api_fix_edge_param_range(block);
    EXPECT_TRUE(result.ok());
    EXPECT_FALSE(is_not_performed(result));
    for (EDGE* e : {short_range, shifted, backwards}) {
        EXPECT_NEAR(e->param_range().low(), 0.0, 1e-12);
        EXPECT_NEAR(e->param_range().high(), 1.0, 1e-12);
        EXPECT_NEAR(QOR::distance(edge_param_pos(e, e->end_param()), e->end_pos()), 0.0, 1e-12);
    }
    EXPECT_TRUE(limited->geometry()->equation().param_range().contains(QOR::interval(0.0, 1.0)));
    const std::string fixed = dump_model(block);
    EXPECT_TRUE(api_fix_edge_param_range(block).ok());
    EXPECT_EQ(dump_model(block), fixed) << "a second pass finds nothing to do";
    EXPECT_FALSE(api_fix_edge_param_range(nullptr).ok());
    delete_model(block);
}

}  // namespace
