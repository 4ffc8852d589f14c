// On a block that needs no repair, the built operations answer a plain
// success and leave it as it was; those not built yet answer "not
// performed", leave it as it was too, and still fail on unusable input.
// And the pcurve rule.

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
#include "platform/toputil/not_performed.hpp"
#include "platform/toputil/sliver_faces.hpp"
#include "platform/toputil/split_track_list.hpp"
#include "platform/toputil/tolerant_entities.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// Checks that the operations leave a sound block unchanged, and when a coedge needs a pcurve. The
// first test puts the operations in a table and calls each on the same block, comparing the dump
// after each row. The counters and the tracker are shared by the rows and checked once after the
// loop, so a stray count from one row still shows at the end. Each row is also called on null,
// which must fail even for the operation that is not built. The second test asks the pcurve
// question for loop, wire, tolerant and null coedges.
TEST(ToputilOperations, SoundBlockIsLeftAloneAndUnbuiltWorkSaysSo) {
    BODY* block = make_block_with_geometry();
    // Runs once before the snapshot, so whatever this call writes on the block is already in
    // `before`, and the same call in the table can leave the dump unchanged.
    ASSERT_TRUE(api_fix_edge_convexity(block, -1.0, nullptr, nullptr, 1e-3, 1, 1, 1e-6).ok());
    const std::string before = dump_model(block);
    ENTITY_LIST edges;
    get_edges(block, edges);
    int e = 0;
    int v = 0;
    int n = 0;
    split_track_list tracker;
    struct row {
        // Also used to check the message: an operation that is not built must name itself there.
        const char* name;
        bool built;
        std::function<outcome(ENTITY*)> call;
    };
    const row rows[] = {
        {"api_make_tolerant_edges_and_vertices", true,
         [&](ENTITY* x) {
             return api_make_tolerant_edges_and_vertices(x, e, v, 1e-3, 1, nullptr, n, &tracker, 1);
         }},
        {"api_heal_vertex_edge_coincidence", true,
         [&](ENTITY* x) { return api_heal_vertex_edge_coincidence(x, 1e-3, 1e-6, n); }},
        {"api_fix_edge_convexity", true,
         [&](ENTITY* x) {
             ENTITY_LIST out;
             const outcome r = api_fix_edge_convexity(x, -1.0, &out, nullptr, 1e-3, 1, 1, 1e-6);
             // Runs for the null call too, so the list must stay empty on failure as well.
             EXPECT_EQ(out.iteration_count(), 0);
             return r;
         }},
        {"api_remove_degenerate_edges", true,
         [&](ENTITY* x) { return api_remove_degenerate_edges(x, n, 1e-3, 1e-6); }},
        {"api_detect_sliver_faces", true,
         [&](ENTITY* x) {
             ENTITY_LIST slivers;
             ENTITY_LIST others;
             const outcome r = api_detect_sliver_faces(x, slivers, others, 1e-3, 1e-5, 1, 1);
             EXPECT_EQ(slivers.iteration_count(), 0);
             return r;
         }},
        {"heal_loops_at_vertices", true,
         [&](ENTITY* x) { return heal_loops_at_vertices(x, 1e-3, 1e-6, n, 0, nullptr, 1, -1.0); }},
        {"extend_face_surfaces", false, [&](ENTITY* x) { return extend_face_surfaces(x, true); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const outcome result = r.call(block);
        EXPECT_TRUE(result.ok());
        // A "not performed" answer still counts as ok, so ok() alone cannot tell it from a real
        // success.
        EXPECT_EQ(is_not_performed(result), !r.built);
        if (!r.built) {
            EXPECT_NE(result.message().find(r.name), std::string::npos) << result.message();
        }
        EXPECT_EQ(dump_model(block), before);
        EXPECT_FALSE(r.call(nullptr).ok()) << "a null entity is an error";
    }
    EXPECT_EQ(e + v + n, 0);
    EXPECT_EQ(tracker.iteration_count(), 0);
    FACE* face = block->lump()->shell()->face();
    EXPECT_EQ(remove_sliver_face(face, 1e-3, 1e-5, 1, 1, 1), 0);
    EXPECT_EQ(dump_model(block), before);
    delete_model(block);
}

TEST(CoedgeNeedsPcurve, TolerantCoedgesAndLoopCoedgesOnPlainGeometry) {
    BODY* block = make_block();
    COEDGE* in_loop = block->lump()->shell()->face()->loop()->start();
    EXPECT_FALSE(coedge_needs_pcurve(in_loop)) << "plain surface and curve";
    // The coedge itself stays the same; the new surface under its face is enough to turn the
    // answer from false to true.
    in_loop->loop()->face()->set_geometry(new SPLINE());
    EXPECT_TRUE(coedge_needs_pcurve(in_loop)) << "a face on a spline surface";
    BODY* wire = make_wire_body();
    EXPECT_FALSE(coedge_needs_pcurve(wire->wire()->coedge())) << "a wire coedge is in no loop";
    // Made without an edge or a loop: being tolerant is enough for a true answer.
    auto* tolerant = new TCOEDGE();
    EXPECT_TRUE(coedge_needs_pcurve(tolerant));
    EXPECT_FALSE(coedge_needs_pcurve(nullptr));
    delete_model(tolerant);
    delete_model(block);
    delete_model(wire);
}

}  // namespace
