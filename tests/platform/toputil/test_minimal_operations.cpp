// The operations that are minimal for now succeed on a block and leave it
// as it was (a failing one would abort the stitch that calls it), and the
// pcurve rule.

#include <gtest/gtest.h>

#include <functional>

#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/degenerate_edges.hpp"
#include "platform/toputil/edge_convexity.hpp"
#include "platform/toputil/edge_split.hpp"
#include "platform/toputil/face_operations.hpp"
#include "platform/toputil/sliver_faces.hpp"
#include "platform/toputil/split_track_list.hpp"
#include "platform/toputil/tolerant_entities.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

TEST(MinimalOperations, SucceedWithoutChange) {
    BODY* block = make_block();
    const std::string before = dump_model(block);
    ENTITY_LIST edges;
    get_edges(block, edges);
    FACE* face = block->lump()->shell()->face();
    int e = 0;
    int v = 0;
    int n = 0;
    split_track_list tracker;
    struct row {
        const char* name;
        std::function<outcome()> call;
    };
    const row rows[] = {
        {"api_make_tolerant_edges_and_vertices",
         [&] {
             return api_make_tolerant_edges_and_vertices(block, e, v, 1e-3, 1, &edges, n, &tracker,
                                                         1);
         }},
        {"api_heal_vertex_edge_coincidence",
         [&] { return api_heal_vertex_edge_coincidence(block, 1e-3, 1e-6); }},
        {"api_fix_edge_convexity",
         [&] {
             ENTITY_LIST out;
             return api_fix_edge_convexity(block, -1.0, &out, &edges, 1e-3, 1, 1, 1e-6);
         }},
        {"api_remove_degenerate_edges (list)",
         [&] { return api_remove_degenerate_edges(edges, n, 1e-3, 1e-6); }},
        {"api_remove_degenerate_edges (entity)",
         [&] { return api_remove_degenerate_edges(block, n, 1e-3, 1e-6); }},
        {"api_remove_degenerate_edges (no count)",
         [&] { return api_remove_degenerate_edges(block, -1.0, 1e-6); }},
        {"api_detect_sliver_faces",
         [&] {
             ENTITY_LIST slivers;
             ENTITY_LIST others;
             const outcome r = api_detect_sliver_faces(block, slivers, others, 1e-3, 1e-5, 1, 1);
             EXPECT_EQ(slivers.iteration_count(), 0);
             return r;
         }},
        {"heal_loops_at_vertices",
         [&] { return heal_loops_at_vertices(block, 1e-3, 1e-6, n, 0, &tracker, 1, -1.0); }},
        {"extend_face_surfaces", [&] { return extend_face_surfaces(block, true); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.call().ok());
        EXPECT_EQ(dump_model(block), before);
    }
    EXPECT_EQ(e + v + n, 0);
    EXPECT_EQ(tracker.iteration_count(), 0);
    EXPECT_EQ(remove_sliver_face(face, 1e-3, 1e-5, 1, 1, 1), 0);
    double area = -1.0;
    EXPECT_FALSE(calculate_area_topt(face, area));
    trim_edge(static_cast<EDGE*>(edges[0]), 0, 1);
    EXPECT_EQ(dump_model(block), before);
    EXPECT_FALSE(api_make_tolerant_edges_and_vertices(nullptr, e, v, 1e-3, 1).ok());
    delete_model(block);
}

TEST(CoedgeNeedsPcurve, TolerantCoedgesAndLoopCoedgesOnPlainGeometry) {
    BODY* block = make_block();
    COEDGE* in_loop = block->lump()->shell()->face()->loop()->start();
    EXPECT_FALSE(coedge_needs_pcurve(in_loop)) << "plain surface and curve";
    in_loop->loop()->face()->set_geometry(new SPLINE());
    EXPECT_TRUE(coedge_needs_pcurve(in_loop)) << "a face on a spline surface";
    BODY* wire = make_wire_body();
    EXPECT_FALSE(coedge_needs_pcurve(wire->wire()->coedge())) << "a wire coedge is in no loop";
    auto* tolerant = new TCOEDGE();
    EXPECT_TRUE(coedge_needs_pcurve(tolerant));
    EXPECT_FALSE(coedge_needs_pcurve(nullptr));
    delete_model(tolerant);
    delete_model(block);
    delete_model(wire);
}

}  // namespace
