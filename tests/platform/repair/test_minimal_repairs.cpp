// The repairs not built yet answer "not performed" on a block with
// geometry and leave it as it was; they still fail on unusable input.

#include <gtest/gtest.h>

#include <functional>

#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/repair/geometry_repairs.hpp"
#include "platform/toputil/not_performed.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

TEST(UnbuiltRepairs, AnswerNotPerformedAndChangeNothing) {
    BODY* block = make_block_with_geometry();
    const std::string before = dump_model(block);
    ENTITY_LIST edges;
    get_edges(block, edges);
    ENTITY_LIST shells;
    get_shells(block, shells);
    // One edge stands for the whole block in the single-edge repair; the list it comes from is
    // also passed to the curve repair.
    auto* edge = static_cast<EDGE*>(edges[0]);
    // One repair under test. `name` labels the trace and is also the text expected in the message.
    // `call_on_null` stays empty for a repair that has no null case here.
    struct row {
        const char* name;
        std::function<outcome()> call;
        std::function<outcome()> call_on_null;
    };
    // The lambdas capture the block and the lists by reference, so these must stay alive until the
    // loop below has finished.
    const row rows[] = {
        {"api_trim_body_faces", [&] { return api_trim_body_faces(block); },
         [] { return api_trim_body_faces(nullptr); }},
        {"api_heal_overlaps_at_knife", [&] { return api_heal_overlaps_at_knife(block, 1e-6); },
         [] { return api_heal_overlaps_at_knife(nullptr, 1e-6); }},
        {"api_fix_torus_sphere_loops", [&] { return api_fix_torus_sphere_loops(block); },
         [] { return api_fix_torus_sphere_loops(nullptr); }},
        {"api_fix_torus_sphere_loops_unstitched",
         [&] { return api_fix_torus_sphere_loops_unstitched(shells, 1e-3); }, nullptr},
        {"api_fix_bad_edge", [&] { return api_fix_bad_edge(edge); },
         [] { return api_fix_bad_edge(nullptr); }},
        {"api_fix_curve_geometry",
         [&] { return api_fix_curve_geometry(edges, 1e-6, 1, 1e-3, 1, 0, 0, -1.0); }, nullptr},
        {"optimize_precision_datax",
         [&] {
             // This repair returns a list and reports through its last argument, so the lambda
             // hands that status back to fit the table's `outcome()` signature. The returned list
             // must be empty.
             outcome status;
             EXPECT_EQ(optimize_precision_datax(block, &edges, 0, -1.0, status).iteration_count(),
                       0);
             return status;
         },
         [] {
             outcome status;
             // The list is ignored here; only the status matters for null input.
             optimize_precision_datax(nullptr, nullptr, 0, -1.0, status);
             return status;
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const outcome result = r.call();
        EXPECT_TRUE(is_not_performed(result));
        // The message has to name the repair that was asked for, so a "not performed" answer that
        // names another one fails its row.
        EXPECT_NE(result.message().find(r.name), std::string::npos) << result.message();
        // Compared after each row, so a repair that changes the block shows up under its own
        // trace.
        EXPECT_EQ(dump_model(block), before);
        // A std::function made from nullptr is empty and tests false, which skips the two rows
        // without a null case.
        if (r.call_on_null) {
            EXPECT_FALSE(r.call_on_null().ok());
        }
    }
    delete_model(block);
}

}  // namespace
