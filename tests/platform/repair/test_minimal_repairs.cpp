// The repairs that are minimal for now succeed on a block and leave it as
// it was: a failing one would abort the stitch that calls it.

#include <gtest/gtest.h>

#include <functional>

#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/repair/geometry_repairs.hpp"
#include "platform/repair/merge_edge_policy.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

class keep_second : public edge_selector_base {
  public:
    int select(EDGE*, EDGE*) const override { return 0; }
};

TEST(MinimalRepairs, SucceedWithoutChange) {
    BODY* block = make_block();
    const std::string before = dump_model(block);
    ENTITY_LIST edges;
    get_edges(block, edges);
    ENTITY_LIST vertices;
    get_vertices(block, vertices);
    ENTITY_LIST shells;
    get_shells(block, shells);
    int count = 0;
    struct row {
        const char* name;
        std::function<outcome()> call;
    };
    const row rows[] = {
        {"api_trim_body_faces", [&] { return api_trim_body_faces(block); }},
        {"api_heal_overlaps_at_knife", [&] { return api_heal_overlaps_at_knife(block, 1e-6); }},
        {"api_fix_torus_sphere_loops", [&] { return api_fix_torus_sphere_loops(block); }},
        {"api_fix_torus_sphere_loops_unstitched",
         [&] { return api_fix_torus_sphere_loops_unstitched(shells, 1e-3); }},
        {"optimize_two_edge_vertices",
         [&] { return optimize_two_edge_vertices(block, 1e-3, &vertices, 0, 1e-6, -1.0); }},
        {"api_fix_edge_param_range", [&] { return api_fix_edge_param_range(block); }},
        {"api_heal_edge_edge_intersection",
         [&] { return api_heal_edge_edge_intersection(shells, 1e-3, count); }},
        {"api_fix_bad_edge", [&] { return api_fix_bad_edge(static_cast<EDGE*>(edges[0])); }},
        {"api_fix_curve_geometry",
         [&] { return api_fix_curve_geometry(edges, 1e-6, 1, 1e-3, 1, 0, 0, -1.0); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.call().ok());
        EXPECT_EQ(dump_model(block), before);
    }
    EXPECT_EQ(count, 0);
    keep_second selector;
    EXPECT_EQ(optimize_two_edge_vertex(static_cast<VERTEX*>(vertices[0]), 0.0872664626, 1e-3,
                                       &selector, 1e-10, 1e-6),
              nullptr);
    EXPECT_EQ(heal_coincident_edges(block, 1e-6, 0, 0), 0);
    EXPECT_EQ(optimize_precision_datax(block, &edges, 0).iteration_count(), 0);
    EXPECT_EQ(dump_model(block), before);
    EXPECT_FALSE(api_trim_body_faces(nullptr).ok());
    delete_model(block);
}

TEST(MergeEdgePolicy, StandardPolicyKeepsItsSwitches) {
    const standard_merge_edge_cb policy(1, 0, 1, 1);
    EXPECT_EQ(policy.flag(0), 1);
    EXPECT_EQ(policy.flag(1), 0);
    EXPECT_EQ(policy.flag(3), 1);
    EXPECT_EQ(policy.flag(4), 0);
    EXPECT_FALSE(policy.may_merge(nullptr));
}

}  // namespace
