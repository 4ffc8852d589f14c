// The operations below call no callback slot: each slot points back into the
// healing component, whose functions forward to these operations, so a call
// would loop. The one library operation that does call its slot, the
// vertex-blend conversion, hands its whole work to the component instead.

#include <gtest/gtest.h>

#include <functional>

#include "platform/boolean/face_merge.hpp"
#include "platform/boolean/merge_topology.hpp"
#include "platform/euler/flatten.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/callback_slots.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/callback_slots.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/repair/face_removal.hpp"
#include "platform/repair/geometry_repairs.hpp"
#include "platform/repair/lumps_shells.hpp"
#include "platform/toputil/callback_slots.hpp"
#include "platform/toputil/degenerate_edges.hpp"
#include "platform/toputil/edge_convexity.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/edge_split.hpp"
#include "platform/toputil/face_operations.hpp"
#include "platform/toputil/lumps_shells.hpp"
#include "platform/toputil/sliver_faces.hpp"
#include "platform/toputil/tolerant_entities.hpp"
#include "platform/toputil/vertex_merge.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// Runs a long list of repair and topology operations on one block while the callback slots hold
// recorders, then expects that no recorder was entered. The recorders share this counter, and
// filled_slots installs them for the length of the test and clears them afterwards. The operations
// run in table order on the same body, so later ones see what earlier ones left behind. Each must
// also report success, which shows that it works without help from a slot.
int slot_calls = 0;

// Like the other recorders, this one repeats the parameter list of its slot, because a plain
// function converts only to a pointer of exactly its own type. It counts the call and leaves its
// reference arguments untouched.
outcome record_entity_count(ENTITY*, int&) {
    ++slot_calls;
    return outcome();
}
int record_tolerant_edge(EDGE*, double, int, int) {
    ++slot_calls;
    return 0;
}
outcome record_tolerant_all(ENTITY*, int&, int&, double, int, int) {
    ++slot_calls;
    return outcome();
}
outcome record_vertex_pair(VERTEX*, VERTEX*) {
    ++slot_calls;
    return outcome();
}
outcome record_sliver(FACE*, double) {
    ++slot_calls;
    return outcome();
}
// The body reference is not written, so a caller that relied on this slot would get nothing back
// but the 0.
int record_vbl(FACE*, BODY*&, int) {
    ++slot_calls;
    return 0;
}
outcome record_shell(SHELL*) {
    ++slot_calls;
    return outcome();
}
outcome record_entity(ENTITY*) {
    ++slot_calls;
    return outcome();
}
outcome record_degenerate_faces(ENTITY*, int&, double, double, double) {
    ++slot_calls;
    return outcome();
}
// Neither the surface pointer nor the flag is set; the count is the only trace a call leaves.
int record_smoothening(surface const*, surface*&, double, double, bool&) {
    ++slot_calls;
    return 0;
}
outcome record_simplify_entity(ENTITY*, int, int, double, ENTITY_LIST*, double) {
    ++slot_calls;
    return outcome();
}
int record_face_simplifiable(FACE*, QOR::surface_type&) {
    ++slot_calls;
    return 0;
}
int record_simplify_curve(intcurve*, curve*&, double) {
    ++slot_calls;
    return 0;
}
int record_simplify_edge(EDGE*, double) {
    ++slot_calls;
    return 0;
}
outcome record_heal(ENTITY*&, double, std::uint64_t, FACE** const, bool, bool) {
    ++slot_calls;
    return outcome();
}

// Fills every slot with a recorder for its scope, and empties them again.
struct filled_slots {
    filled_slots() { set(true); }
    ~filled_slots() { set(false); }
    // Copying is barred because the destructor of a copy would empty the slots while the first
    // object still needs them filled.
    filled_slots(const filled_slots&) = delete;
    filled_slots& operator=(const filled_slots&) = delete;
    // Switching off writes null and does not bring back an earlier callback, so two of these
    // scopes must not be nested: the inner one would leave the outer one with empty slots.
    static void set(bool on) {
        fix_edge_group_v211_callback = on ? record_entity_count : nullptr;
        make_tolerant_edge_v211_callback = on ? record_tolerant_edge : nullptr;
        make_tolerant_edges_and_vertices_v211_callback = on ? record_tolerant_all : nullptr;
        api_replace_vertex_direct_callback = on ? record_vertex_pair : nullptr;
        remove_sliver_callback = on ? record_sliver : nullptr;
        split_vbl_surf_to_npatches_v211_callback = on ? record_vbl : nullptr;
        api_fix_shell_orient_callback = on ? record_shell : nullptr;
        api_check_solid_orient_callback = on ? record_entity : nullptr;
        api_remove_degenrate_faces_callback = on ? record_degenerate_faces : nullptr;
        do_surface_smoothening_callback = on ? record_smoothening : nullptr;
        api_simplify_entity_geometry_callback = on ? record_simplify_entity : nullptr;
        FaceCanBeSimplifiedCallback = on ? record_face_simplifiable : nullptr;
        simplify_curve_geometry_v211_callback = on ? record_simplify_curve : nullptr;
        simplify_edge_geometry_v211_callback = on ? record_simplify_edge : nullptr;
        // A slot added to the list needs a recorder and a line here, otherwise a call through it
        // would go uncounted.
        trv_heal_callback = on ? record_heal : nullptr;
    }
};

TEST(NoSlotCalls, EveryOperationRunsWithoutCallingASlot) {
    // Declared first and therefore destroyed last, so the slots stay filled through every
    // operation and the final deletion of the body.
    const filled_slots slots;
    // The counter is global to the file, so it is reset here rather than relying on its initial
    // value.
    slot_calls = 0;
    BODY* body = make_block_with_geometry();
    FACE* top = body->lump()->shell()->face()->next();
    // The new plane lies 1e-4 above z = 1 while the edges keep their old geometry. That gap is
    // wider than the 1e-6 tolerances below and narrower than the 1e-3 ones, so the repairs meet
    // geometry that does not quite fit.
    top->set_geometry(new PLANE(QOR::position(0, 0, 1 + 1e-4), QOR::z_axis));
    // The edge and shell lists are gathered once, before anything runs, and the calls that take
    // them receive this early selection.
    ENTITY_LIST edges;
    get_edges(body, edges);
    ENTITY_LIST shells;
    get_shells(body, shells);
    // Both are only places for the operations to write their counts; the values are not checked.
    int n = 0;
    int m = 0;
    // Wrapping the calls in one function type lets operations with different arguments share a
    // loop. Nothing runs while the table is built, and the lambdas capture by reference, so they
    // must be called while these locals are alive.
    const std::function<outcome()> calls[] = {
        [&] { return api_fix_edge_group(body, n); },
        [&] { return fix_edge_group(body); },
        [&] { return api_merge_duplicate_vertices(body, n, 1e-6); },
        [&] { return api_make_tolerant_edges_and_vertices(body, n, m, 1e-3, 1); },
        [&] { return api_heal_vertex_edge_coincidence(body, 1e-3, 1e-6); },
        [&] { return api_fix_edge_convexity(body, -1.0, nullptr, nullptr, 1e-3, 1, 1, 1e-6); },
        [&] { return api_remove_degenerate_edges(body, n, 1e-6, 1e-6); },
        [&] {
            // Fresh lists for the results, kept apart from the edges and shells that other entries
            // use.
            ENTITY_LIST s;
            ENTITY_LIST o;
            return api_detect_sliver_faces(body, s, o, 1e-3, 1e-4, 1, 1);
        },
        [&] { return heal_loops_at_vertices(body, 1e-3, 1e-6, n, 0, nullptr); },
        [&] { return extend_face_surfaces(body, true); },
        [&] { return api_fix_lumps_shells(body); },
        [&] { return api_trim_body_faces(body); },
        [&] { return api_heal_overlaps_at_knife(body, 1e-6); },
        [&] { return api_fix_torus_sphere_loops(body); },
        [&] { return api_fix_torus_sphere_loops_unstitched(shells, 1e-3); },
        [&] { return optimize_two_edge_vertices(body, 1e-3, nullptr, 0, 1e-6); },
        [&] { return api_fix_edge_param_range(body); },
        [&] { return api_heal_edge_edge_intersection(shells, 1e-3, n); },
        [&] { return api_fix_curve_geometry(edges, 1e-6, 1, 1e-3, 1, 0, 0); },
        [&] { return api_merge_faces(body); },
        [&] { return api_split_edges_at_poles(body); },
        [&] { return api_flatten_body(body); },
        [&] {
            // These functions are called for their effect on the model, so a frame around them
            // supplies the outcome that the table expects. An error raised in one of them ends the
            // group and shows up as a failed entry.
            return api_frame(bb_type::api, [&] {
                topt_separate_body_shells(body);
                topt_separate_body_lumps(body);
                // Emptied shells go before emptied lumps, since a lump can become empty by losing
                // its last shell.
                remove_empty_shells(body);
                remove_empty_lumps(body);
                double area = 0.0;
                calculate_area_topt(top, area);
                // The face named top is still needed here and in the area call before it, which is
                // why the entry that unhooks and removes it comes last in the table.
                remove_sliver_face(top, 1e-3, 1e-5, 1, 1, 1);
                optimize_precision_datax(body, &edges, 0);
            });
        },
        [&] { return unhook_and_remove_face(top); },
    };
    for (const auto& call : calls) {
        // A failure is recorded without stopping the loop, so the remaining operations still get
        // their chance to call a slot.
        EXPECT_TRUE(call().ok());
    }
    EXPECT_EQ(slot_calls, 0);
    delete_model(body);
}

}  // namespace
