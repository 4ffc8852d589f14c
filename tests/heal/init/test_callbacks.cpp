#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "heal/veviruza/init/callback_functions.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/callback_slots.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/callback_slots.hpp"
#include "platform/repair/vertex_blends.hpp"
#include "platform/toputil/callback_slots.hpp"
#include "platform/toputil/not_performed.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

void stop_fully() {
    while (heal_start_count() > 0) {
        terminate_healing();
    }
}

// Each slot with the function its row installs, compared by address.
struct slot_row {
    const char* name;
    std::function<bool()> holds_component_function;
};

std::vector<slot_row> slot_table() {
    return {
        {"fix_edge_group_v211_callback",
         [] { return fix_edge_group_v211_callback == &QOR_HEALER::api_fix_edge_group; }},
        {"remove_sliver_callback",
         [] { return remove_sliver_callback == &QOR_HEALER::api_remove_sliver_face; }},
        {"make_tolerant_edge_v211_callback",
         [] { return make_tolerant_edge_v211_callback == &zm_make_tolerant_edge_v211; }},
        {"make_tolerant_edges_and_vertices_v211_callback",
         [] {
             return make_tolerant_edges_and_vertices_v211_callback ==
                    &zm_make_tolerant_edges_and_vertices_v211;
         }},
        {"split_vbl_surf_to_npatches_v211_callback",
         [] { return split_vbl_surf_to_npatches_v211_callback == &zm_split_vbl_surf_to_npatches; }},
        {"simplify_curve_geometry_v211_callback",
         [] {
             return simplify_curve_geometry_v211_callback == &simplify_curve_geometry_callback_impl;
         }},
        {"simplify_edge_geometry_v211_callback",
         [] {
             return simplify_edge_geometry_v211_callback == &simplify_edge_geometry_callback_impl;
         }},
        {"api_replace_vertex_direct_callback",
         [] {
             return api_replace_vertex_direct_callback == &QOR_HEALER::api_replace_vertex_direct;
         }},
        {"api_fix_shell_orient_callback",
         [] { return api_fix_shell_orient_callback == &QOR_HEALER::api_fix_shell_orient; }},
        {"api_check_solid_orient_callback",
         [] { return api_check_solid_orient_callback == &QOR_HEALER::api_check_solid_orient; }},
        {"api_remove_degenrate_faces_callback",
         [] {
             return api_remove_degenrate_faces_callback == &QOR_HEALER::api_remove_degenrate_faces;
         }},
        {"do_surface_smoothening_callback",
         [] { return do_surface_smoothening_callback == &do_surface_smoothening; }},
        {"trv_heal_callback", [] { return trv_heal_callback == &TRV_HEAL::heal; }},
        {"api_simplify_entity_geometry_callback",
         [] {
             return api_simplify_entity_geometry_callback ==
                    &QOR_HEALER::api_simplify_entity_geometry;
         }},
        {"FaceCanBeSimplifiedCallback",
         [] { return FaceCanBeSimplifiedCallback == &FaceCanBeSimplified; }},
    };
}

void expect_all_installed(const char* when) {
    SCOPED_TRACE(when);
    for (const slot_row& row : slot_table()) {
        EXPECT_TRUE(row.holds_component_function()) << row.name;
    }
}

outcome sentinel_check_solid(ENTITY*) {
    return outcome();
}
int sentinel_face_test(FACE*, QOR::surface_type&) {
    return 7;
}

class HealCallbacks : public ::testing::Test {
  protected:
    void SetUp() override { stop_fully(); }
    void TearDown() override { stop_fully(); }
};

// Slots are filled at the first start, kept after the last stop, and stored
// only by a first start: a value written between two starts stays.
TEST_F(HealCallbacks, SlotTableAfterStartStopAndTwoStarts) {
    ASSERT_EQ(initialize_healing(), 1);
    expect_all_installed("after the first start");
    ASSERT_EQ(terminate_healing(), 1);
    expect_all_installed("after the last stop");

    initialize_healing();
    api_check_solid_orient_callback = sentinel_check_solid;
    FaceCanBeSimplifiedCallback = sentinel_face_test;
    initialize_healing();
    EXPECT_EQ(api_check_solid_orient_callback, &sentinel_check_solid);
    EXPECT_EQ(FaceCanBeSimplifiedCallback, &sentinel_face_test);
    terminate_healing();
    terminate_healing();
    EXPECT_EQ(api_check_solid_orient_callback, &sentinel_check_solid);

    // The next first start stores the component's functions again.
    initialize_healing();
    expect_all_installed("after a new first start");
}

// One call of every function behind a slot on a box (its first face, edge,
// vertex; nothing where the function takes a value the box lacks).
struct call_row {
    const char* name;
    bool built;  // its real work is done, not answered "not performed"
    std::function<outcome(BODY*)> call;
};

std::vector<call_row> outcome_calls() {
    auto first_face = [](BODY* b) { return b->lump()->shell()->face(); };
    return {
        {"api_fix_edge_group", true,
         [](BODY* b) {
             int count = 0;
             return QOR_HEALER::api_fix_edge_group(b, count);
         }},
        {"api_replace_vertex_direct", true,
         [](BODY* b) {
             ENTITY_LIST vertices;
             get_vertices(b, vertices);
             auto* v = static_cast<VERTEX*>(vertices[0]);
             return QOR_HEALER::api_replace_vertex_direct(v, v);
         }},
        {"api_remove_sliver_face", false,
         [first_face](BODY* b) { return QOR_HEALER::api_remove_sliver_face(first_face(b), 0.1); }},
        {"api_fix_shell_orient", false,
         [](BODY* b) { return QOR_HEALER::api_fix_shell_orient(b->lump()->shell()); }},
        {"api_check_solid_orient", false,
         [](BODY* b) { return QOR_HEALER::api_check_solid_orient(b); }},
        {"api_remove_degenrate_faces", false,
         [](BODY* b) {
             int count = 0;
             return QOR_HEALER::api_remove_degenrate_faces(b, count, 0.1, 0.1, 0.1);
         }},
        {"api_simplify_entity_geometry", false,
         [](BODY* b) {
             return QOR_HEALER::api_simplify_entity_geometry(b, 1, 1, -1.0, nullptr, -1.0);
         }},
        {"TRV_HEAL::heal", false,
         [](BODY* b) {
             ENTITY* e = b;
             return TRV_HEAL::heal(e, 0.01, 0, nullptr, false, false);
         }},
        {"zm_make_tolerant_edges_and_vertices_v211", false,
         [](BODY* b) {
             int edges = 0;
             int vertices = 0;
             return zm_make_tolerant_edges_and_vertices_v211(b, edges, vertices, 0.01, 0, 1);
         }},
    };
}

// Stopped: every outcome function fails saying so and changes nothing.
// Started: the built ones succeed; the others fail "not performed" and
// change nothing; a null entity is the kernel's null-entity error.
TEST_F(HealCallbacks, FunctionsAnswerClearlyStoppedAndStarted) {
    BODY* body = make_block_with_geometry();
    const std::string before = save_entities(one(body));
    for (const call_row& row : outcome_calls()) {
        SCOPED_TRACE(row.name);
        const outcome stopped = row.call(body);
        EXPECT_FALSE(stopped.ok());
        ASSERT_NE(stopped.get_error_info(), nullptr);
        EXPECT_NE(stopped.get_error_info()->message().find("not started"), std::string::npos);
    }
    EXPECT_EQ(save_entities(one(body)), before);

    initialize_healing();
    for (const call_row& row : outcome_calls()) {
        SCOPED_TRACE(row.name);
        const outcome result = row.call(body);
        EXPECT_EQ(result.ok(), row.built);
        EXPECT_EQ(is_heal_not_performed(result), !row.built);
        EXPECT_FALSE(is_not_performed(result));
    }
    EXPECT_EQ(save_entities(one(body)), before);

    int count = 0;
    EXPECT_EQ(QOR_HEALER::api_check_solid_orient(nullptr).error_number(),
              kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    EXPECT_EQ(QOR_HEALER::api_fix_edge_group(nullptr, count).error_number(),
              kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    EXPECT_EQ(QOR_HEALER::api_replace_vertex_direct(nullptr, nullptr).error_number(),
              kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    delete_model(body);
}

// The int functions whose work is not built answer 0 ("nothing done"),
// started or not, and the edge simplification finds nothing on a straight
// edge; all leave their out-arguments alone.
TEST_F(HealCallbacks, IntFunctionsAnswerNothingDone) {
    BODY* body = make_block_with_geometry();
    FACE* face = body->lump()->shell()->face();
    ENTITY_LIST edges;
    get_edges(body, edges);
    auto* edge = static_cast<EDGE*>(edges[0]);
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle == 0 ? "stopped" : "started");
        BODY* patches = body;
        curve* simpler = nullptr;
        surface* smoothed = nullptr;
        bool changed = false;
        auto type = static_cast<QOR::surface_type>(0);
        EXPECT_EQ(zm_make_tolerant_edge_v211(edge, 0.01, 0, 1), 0);
        EXPECT_EQ(zm_split_vbl_surf_to_npatches(face, patches, 1), 0);
        EXPECT_EQ(simplify_curve_geometry_callback_impl(nullptr, simpler, 0.01), 0);
        EXPECT_EQ(simplify_edge_geometry_callback_impl(edge, 0.01), 0);
        EXPECT_EQ(do_surface_smoothening(nullptr, smoothed, 0.01, 0.1, changed), 0);
        EXPECT_EQ(FaceCanBeSimplified(face, type), 0);
        EXPECT_EQ(patches, body);
        EXPECT_EQ(simpler, nullptr);
        EXPECT_EQ(smoothed, nullptr);
        EXPECT_FALSE(changed);
        initialize_healing();
    }
    delete_model(body);
}

// The edge-group fix repairs a vertex that lost its link to its edges, in
// the newest form (the topology utilities' repair) and in the older one
// (the component's own link repair).
TEST_F(HealCallbacks, EdgeGroupFixRepairsLinksAtEachVersion) {
    initialize_healing();
    for (int version : {bv::latest, bv::v2110000}) {
        SCOPED_TRACE(version);
        scoped_behaviour_version at(version);
        BODY* body = make_block_with_geometry();
        ENTITY_LIST vertices;
        get_vertices(body, vertices);
        auto* v = static_cast<VERTEX*>(vertices[0]);
        ASSERT_EQ(v->count_edges(), 1);
        v->delete_edge(v->edge(0));
        int count = 0;
        EXPECT_TRUE(QOR_HEALER::api_fix_edge_group(body, count).ok());
        EXPECT_GE(count, 1);
        EXPECT_EQ(v->count_edges(), 1);
        delete_model(body);
    }
}

// A cubic spline through the edge's end points: straight along the edge, or
// bent away from it.
void give_spline_curve(EDGE* edge, bool straight) {
    const QOR::position a = edge->start()->geometry()->coords();
    const QOR::position b = edge->end()->geometry()->coords();
    const QOR::vector bend = straight ? QOR::vector(0, 0, 0) : QOR::vector(0.05, 0.1, -0.07);
    bs3_curve_array spline;
    spline.degree = 3;
    spline.ctrlpts = {a, a + (b - a) / 3.0 + bend, a + 2.0 * (b - a) / 3.0 - bend, b};
    spline.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    edge->set_geometry(make_curve(intcurve(bs3_curve_from_array(spline))));
}

// The edge callback gives an edge whose spline is a line a straight curve,
// once; a bent spline and a straight edge stay as they are.
TEST_F(HealCallbacks, EdgeSimplificationReplacesASplineThatIsALine) {
    BODY* body = make_block_with_geometry();
    ENTITY_LIST edges;
    get_edges(body, edges);
    auto* line = static_cast<EDGE*>(edges[0]);
    auto* bent = static_cast<EDGE*>(edges[1]);
    auto* plain = static_cast<EDGE*>(edges[2]);
    give_spline_curve(line, true);
    give_spline_curve(bent, false);
    const std::string before = save_entities(one(body));
    EXPECT_EQ(simplify_edge_geometry_callback_impl(line, 1e-6), 0);
    EXPECT_EQ(save_entities(one(body)), before);

    initialize_healing();
    EXPECT_EQ(simplify_edge_geometry_callback_impl(bent, 1e-6), 0);
    EXPECT_EQ(simplify_edge_geometry_callback_impl(plain, 1e-6), 0);
    EXPECT_EQ(save_entities(one(body)), before);
    EXPECT_EQ(simplify_edge_geometry_callback_impl(line, 1e-6), 1);
    ASSERT_NE(line->geometry(), nullptr);
    EXPECT_TRUE(CUR_is_straight(&line->geometry()->equation()));
    // The edge still runs between its vertices on the new curve.
    const QOR::interval range = line->param_range();
    const curve& c = line->geometry()->equation();
    EXPECT_LT((c.eval_position(range.low()) - line->start()->geometry()->coords()).len(), 1e-9);
    EXPECT_LT((c.eval_position(range.high()) - line->end()->geometry()->coords()).len(), 1e-9);
    EXPECT_EQ(simplify_edge_geometry_callback_impl(line, 1e-6), 0);
    EXPECT_EQ(simplify_edge_geometry_callback_impl(nullptr, 1e-6), 0);
    delete_model(body);
}

// The faces and force the repair library handed to the vertex-blend slot.
std::vector<FACE*> blend_faces_seen;
std::vector<int> forces_seen;
int record_blend_face(FACE* face, BODY*&, int force) {
    blend_faces_seen.push_back(face);
    forces_seen.push_back(force);
    return 1;
}

// The repair library hands each vertex-blend face to its slot and no other
// face; the component's function behind the slot leaves the face alone
// while the conversion is not built; with the slot empty nothing is done and
// the outcome says so.
TEST_F(HealCallbacks, VertexBlendConversionGoesThroughItsSlot) {
    BODY* body = make_block_with_geometry();
    FACE* blend = body->lump()->shell()->face();
    blend->set_geometry(new SPLINE(spline(new VBL_SURF(make_bicubic_patch(), 0.0))));
    BODY* plain = make_block_with_geometry();
    const std::string before = save_entities(one(body));

    split_vbl_surf_to_npatches_v211_callback = record_blend_face;
    blend_faces_seen.clear();
    forces_seen.clear();
    EXPECT_TRUE(api_convert_vbl_to_patches(plain, 1).ok());
    EXPECT_TRUE(blend_faces_seen.empty());
    const outcome converted = api_convert_vbl_to_patches(body, 1);
    EXPECT_TRUE(converted.ok());
    EXPECT_FALSE(is_not_performed(converted));
    EXPECT_EQ(blend_faces_seen, std::vector<FACE*>{blend});
    EXPECT_EQ(forces_seen, std::vector<int>{1});

    split_vbl_surf_to_npatches_v211_callback = nullptr;
    EXPECT_TRUE(is_not_performed(api_convert_vbl_to_patches(body, 0)));

    initialize_healing();
    EXPECT_TRUE(api_convert_vbl_to_patches(body, 0).ok());
    EXPECT_EQ(body->lump()->shell()->face(), blend);
    EXPECT_EQ(save_entities(one(body)), before);
    EXPECT_EQ(api_convert_vbl_to_patches(nullptr, 0).error_number(),
              kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    delete_model(plain);
    delete_model(body);
}

}  // namespace
