// The analytic aggregate's data: its defaults, its save, restore and copy
// (only the saved flag is saved; a copy carries status, results and cache),
// and its phases on a body that needs no solving.

#include <gtest/gtest.h>

#include <string>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/save_restore.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using kernel_test::one;

// Each test runs with the component started once, and the stop in TearDown balances that start.
// The assertion in SetUp keeps a test body from running when the start fails.
class AnalyticAggregate : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

TEST_F(AnalyticAggregate, DefaultsTolerancesAndResults) {
    BODY* body = kernel_test::make_block();
    auto* a = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    EXPECT_EQ(find_aggr_analytic(body), a);
    EXPECT_EQ(find_aggr_analytic(nullptr), nullptr);
    const zm_analytic_solver_globals& g = a->solver_globals();
    EXPECT_EQ(g.max_scale, 0.01);
    EXPECT_EQ(g.max_move, 0.01);
    EXPECT_EQ(g.same_point_tol, QOR::get_resabs() / 10);
    EXPECT_EQ(g.do_tangent_snapping, 1);
    EXPECT_EQ(a->get_rot_tol(), 0.001);
    // No comparison has been made yet, which -1 marks; after a calculate on the block in the next
    // test the cache holds 0.
    EXPECT_EQ(a->geometry_worsened_cache(), -1);
    EXPECT_NE(a->unstable_node_tag(), a->plain_node_tag());

    // The tolerances are set on the aggregate, while the solver reads its globals. After
    // set_tolerances the first value appears there as max_move and the second as max_scale.
    a->set_tol(0.05);
    a->set_scale_tol(0.02);
    a->set_tolerances();
    EXPECT_EQ(a->solver_globals().max_move, 0.05);
    EXPECT_EQ(a->solver_globals().max_scale, 0.02);

    // The counters all get different numbers, so a value copied into the wrong result field shows
    // up: check_count 4 must land in field 0, edges_reintersected 8 in field 2 and degree 5 in
    // field 13.
    zm_analytic_solver_globals& w = a->solver_globals_for_change();
    w.check_count = 4;
    w.coincident_count = 3;
    w.vertex_count = 2;
    w.degree = 5;
    ntq_geombld_options counters;
    counters.vertices_projected = 6;
    counters.vertices_intersected = 7;
    counters.edges_reintersected = 8;
    a->fill_results(counters);
    const ntq_analytic_solver_results& r = a->calculation_results();
    EXPECT_EQ(r.fields[0], 4);
    EXPECT_EQ(r.fields[2], 8);
    // Field 4 is a total, so it is checked against its two parts instead of a fixed number.
    EXPECT_EQ(r.fields[4], r.fields[10] + r.fields[11]);
    EXPECT_EQ(r.fields[9], 3);
    EXPECT_EQ(r.fields[12], 2);
    EXPECT_EQ(r.fields[13], 5);
    // Resets the counters in the globals, so that one run's coincident count of 3 and degree of 5
    // do not carry into the next.
    a->set_globals();
    EXPECT_EQ(a->solver_globals().coincident_count, 0);
    EXPECT_EQ(a->solver_globals().degree, 0);

    kernel_test::delete_model(body);
}

// A block has no tangent edges and no vertex where more than three faces
// meet: analyse turns every stage off and runs none, calculate still
// rebuilds and fills the results, and leaves the stage at the rebuild.
TEST_F(AnalyticAggregate, BlockNeedsNoStageButTheRebuild) {
    BODY* body = kernel_test::make_block_with_geometry();
    ASSERT_EQ(zm_attach_healing_attribs(body), 1);
    // The result of the lookup is used without a check, which is why the attach above is asserted
    // first.
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    auto* a = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    a->set_tol(0.05);
    a->analyze();
    EXPECT_EQ(a->module_state(), MODULE_HEAL_PHASE_DONE);
    EXPECT_EQ(a->solver_globals().do_tangent_snapping, 0);
    EXPECT_EQ(a->solver_globals().do_check_snapping, 0);
    EXPECT_EQ(a->do_unstable(), 0);
    EXPECT_EQ(a->stage(), 0);
    // The 0.05 given to set_tol has reached the globals although this test never calls
    // set_tolerances itself.
    EXPECT_EQ(a->solver_globals().max_move, 0.05);
    EXPECT_EQ(a->stages_performed(), 0u);
    // A stage that analyse turned off counts neither as performed nor as not performed, so both
    // masks stay empty.
    EXPECT_EQ(a->stages_not_performed(), 0u);

    a->calculate();
    EXPECT_EQ(a->module_state(), MODULE_HEAL_PHASE_DONE);
    EXPECT_EQ(a->stage(), 3);
    // Equality, not a bit test: the rebuild must be the only stage recorded in the mask.
    EXPECT_EQ(a->stages_performed(), unsigned{ZM_ANALYTIC_REBUILD});
    EXPECT_EQ(a->stages_not_performed(), 0u);
    EXPECT_EQ(a->geometry_worsened_cache(), 0);
    const ntq_analytic_solver_results& r = a->calculation_results();
    EXPECT_EQ(r.fields[4], r.fields[10] + r.fields[11]);
    EXPECT_EQ(r.fields[3], 0);

    // With the solver switched off calculate returns at once.
    a->set_do_analytic(0);
    // Sets the status back from done, so that a calculate which ran after all would be noticed by
    // its changing the status again.
    a->set_heal_status(MODULE_HEAL_NEW);
    a->calculate();
    EXPECT_EQ(a->module_state(), MODULE_HEAL_NEW);
    zm_detach_healing_attribs(body);
    kernel_test::delete_model(body);
}

TEST_F(AnalyticAggregate, SaveRestoreAndCopyRoundTrip) {
    BODY* body = kernel_test::make_block();
    auto* a = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    // Gives the status, a counter, a result field and the tolerance values other than their
    // defaults. Whatever reads as a default later was therefore not carried over.
    a->set_heal_status(MODULE_HEAL_PHASE_DONE);
    a->solver_globals_for_change().coincident_count = 9;
    a->calculation_results_for_change()->fields[3] = 11;
    a->set_tol(0.05);
    for (int version : {40000, 50000}) {
        SCOPED_TRACE(version);
        std::string text;
        {
            // The older version holds only inside this block, so the restore below runs under the
            // normal one and has to take the version from the text.
            scoped_save_version older(version);
            text = save_entities(one(body));
        }
        EXPECT_NE(text.find("\"aggregate_analytic_solver_attribute\"5"), std::string::npos);
        const ENTITY_LIST restored = restore_entities(text);
        ASSERT_EQ(restored.count(), 1);
        ATTRIB_ZM_AGGR_ANALYTIC* r = find_aggr_analytic(static_cast<BODY*>(restored[0]));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->owner(), restored[0]);
        EXPECT_EQ(r->saved_flag(), 0);
        // The 9, the 11 and the 0.05 set on the original come back as 0, 0 and 0.01, the defaults
        // of a new aggregate.
        EXPECT_EQ(r->solver_globals().coincident_count, 0);
        EXPECT_EQ(r->calculation_results().fields[3], 0);
        EXPECT_EQ(r->tol(), 0.01);
        {
            scoped_save_version older(version);
            // Saving the restored model under the same version must give the identical text, which
            // would expose a field lost or altered in the round trip.
            EXPECT_EQ(save_entities(restored), text);
        }
        kernel_test::delete_model(restored[0]);
    }
    pointer_map map;
    ENTITY* body_copy = copy_entities(one(body), false, &map)[0];
    // The map leads from each original to its copy, and the next check confirms that the copied
    // aggregate hangs on the copied body.
    auto* c = static_cast<ATTRIB_ZM_AGGR_ANALYTIC*>(map.find(a));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c, find_aggr_analytic(static_cast<BODY*>(body_copy)));
    EXPECT_EQ(c->module_state(), MODULE_HEAL_PHASE_DONE);
    EXPECT_EQ(c->calculation_results().fields[3], 11);
    // Unlike the status and the results, the solver globals and the tolerance start afresh in a
    // copy: 9 becomes 0 and 0.05 becomes 0.01.
    EXPECT_EQ(c->solver_globals().coincident_count, 0);
    EXPECT_EQ(c->tol(), 0.01);
    kernel_test::delete_model(body_copy);
    kernel_test::delete_model(body);
}

}  // namespace
