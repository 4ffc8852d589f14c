#include <gtest/gtest.h>

#include <string>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrwrap.hpp"
#include "heal/veviruza/attrib/entgmbld.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// How many faces, edges, coedges and vertices of the body carry their
// geometry-building attribute.
int attributed_entities(BODY* body) {
    ENTITY_LIST all;
    get_all_topology(body, all);
    int n = 0;
    for (int i = 0; i < all.count(); ++i) {
        if (zm_find_entity_geombuild_attrib(all[i]) != nullptr) {
            ++n;
        }
    }
    return n;
}

constexpr int box_faces_edges_coedges_vertices = 6 + 12 + 24 + 8;

// The switch decides whether calculate attaches the entity attributes and
// moves the status; analyse attaches them either way.
TEST(HealWrapupAggregate, AnalyzeAndCalculateOnABoxWithTheSwitchOnAndOff) {
    struct row {
        const char* name;
        int do_wrapup;
        int attached_after_calculate;
        MODULE_HEAL_STATUS status_after_calculate;
    };
    const row rows[] = {
        {"switch on", 1, box_faces_edges_coedges_vertices, MODULE_HEAL_PHASE_DONE},
        {"switch off", 0, 0, MODULE_HEAL_NEW},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* body = make_block_with_geometry();
        auto* wrapup = new ATTRIB_ZM_AGGR_WRAPUP(body);
        EXPECT_EQ(find_aggr_wrapup(body), wrapup);
        EXPECT_EQ(wrapup->do_wrapup(), 1);
        wrapup->set_do_wrapup(r.do_wrapup);
        wrapup->calculate();
        EXPECT_EQ(wrapup->module_state(), r.status_after_calculate);
        EXPECT_EQ(attributed_entities(body), r.attached_after_calculate);
        // calculate remembered the switch, so going back to it changes nothing.
        zm_secondary_solver_options options = wrapup->options();
        options.reset();
        EXPECT_EQ(options.current, r.do_wrapup);
        EXPECT_EQ(options.remembered, r.do_wrapup);

        wrapup->analyze();
        EXPECT_EQ(wrapup->module_state(), MODULE_HEAL_PHASE_DONE);
        EXPECT_EQ(attributed_entities(body), box_faces_edges_coedges_vertices);
        EXPECT_EQ(wrapup->num_bad_coedges(), 0);
        delete_model(body);
    }
}

TEST(HealWrapupAggregate, BadCoedgesAreThoseWhoseAttributeSaysSo) {
    BODY* body = make_block_with_geometry();
    auto* wrapup = new ATTRIB_ZM_AGGR_WRAPUP(body);
    EXPECT_EQ(wrapup->num_bad_coedges(), 0);
    EXPECT_EQ(find_aggr_wrapup(nullptr), nullptr);
    // A body without curves: no coedge can be judged to lie on its face.
    BODY* bare = make_block();
    auto* bare_wrapup = new ATTRIB_ZM_AGGR_WRAPUP(bare);
    EXPECT_EQ(bare_wrapup->num_bad_coedges(), 0);
    bare_wrapup->analyze();
    EXPECT_EQ(bare_wrapup->num_bad_coedges(), 24);
    delete_model(bare);
    delete_model(body);
}

// Only the saved flag is saved (from version 50000); the copy keeps status,
// switch and results but not the enumeration flag; the second save of a
// restored model gives the same bytes.
TEST(HealWrapupAggregate, SaveRestoreAndCopy) {
    BODY* body = make_block();
    auto* wrapup = new ATTRIB_ZM_AGGR_WRAPUP(body);
    wrapup->set_do_wrapup(0);
    wrapup->set_enum(1);
    wrapup->results_for_change() = {3, 4};
    wrapup->analyze();
    EXPECT_EQ(wrapup->calculation_results().first, 3);
    EXPECT_STREQ(wrapup->type_name(), "aggregate_secndry_attribute");
    EXPECT_EQ(wrapup->identity(4), ATTRIB_ZM_AGGR_GEOMBUILD_BASE_TYPE);
    EXPECT_EQ(wrapup->identity(5), ATTRIB_ZM_AGGR_WRAPUP_TYPE);
    EXPECT_TRUE(is_ATTRIB_ZM_AGGR_WRAPUP(wrapup));
    EXPECT_EQ(wrapup->is_deepcopyable(), 0);
    EXPECT_EQ(wrapup->pattern_compatible(), 1);
    wrapup->cleanup();

    for (int version : {40000, 50000, bv::latest}) {
        SCOPED_TRACE(version);
        scoped_save_version at(version);
        const std::string text = save_entities(one(body));
        const std::size_t name = text.find("\"aggregate_secndry_attribute\"5");
        ASSERT_NE(name, std::string::npos);
        EXPECT_LT(name, text.find("\"aggregate_geombuild_base_attribute\"4", name));
        const ENTITY_LIST restored = restore_entities(text);
        auto* body2 = static_cast<BODY*>(restored[0]);
        ATTRIB_ZM_AGGR_WRAPUP* restored_wrapup = find_aggr_wrapup(body2);
        ASSERT_NE(restored_wrapup, nullptr);
        EXPECT_EQ(restored_wrapup->module_state(), MODULE_HEAL_NEW);
        EXPECT_EQ(restored_wrapup->do_wrapup(), 1);
        EXPECT_EQ(restored_wrapup->do_enum(), 0);
        EXPECT_EQ(restored_wrapup->calculation_results().first, 0);
        EXPECT_EQ(save_entities(restored), text);
        delete_model(body2);
    }

    auto* copy = static_cast<BODY*>(copy_entity(body));
    ATTRIB_ZM_AGGR_WRAPUP* copied = find_aggr_wrapup(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->module_state(), MODULE_HEAL_PHASE_DONE);
    EXPECT_EQ(copied->do_wrapup(), 0);
    EXPECT_EQ(copied->options().remembered, 0);
    EXPECT_EQ(copied->calculation_results().second, 4);
    EXPECT_EQ(copied->do_enum(), 0);
    EXPECT_EQ(copied->owner(), copy);
    delete_model(copy);
    delete_model(body);
}

// Every change backs the aggregate up: a failed frame leaves the body as it
// was, the entity attributes the phase attached included.
TEST(HealWrapupAggregate, FailedFrameRollsThePhasesBack) {
    BODY* body = make_block_with_geometry();
    auto* wrapup = new ATTRIB_ZM_AGGR_WRAPUP(body);
    const std::string before = save_entities(one(body));
    const outcome failed = api_frame(bb_type::api, [&](outcome& out) {
        wrapup->set_do_wrapup(1);
        wrapup->set_enum(1);
        wrapup->calculate();
        out = kernel_api_failure();
    });
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(wrapup->module_state(), MODULE_HEAL_NEW);
    EXPECT_EQ(wrapup->do_enum(), 0);
    EXPECT_EQ(attributed_entities(body), 0);
    EXPECT_EQ(save_entities(one(body)), before);
    delete_model(body);
}

}  // namespace
