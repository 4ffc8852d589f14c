/*
 * Exercises the counted start and stop of the healing component, then the things it registers with
 * the platform. The start count, the module handle and the injected failures belong to the whole
 * process, so the tests share them and each must leave them as the next expects. The start and
 * stop tests rely on a fixture that drains the count before and after each one. The registration
 * tests have no fixture: they look entries up by name, and those that start the component or
 * replace its handle undo that in their own last steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/init/heal_debug_modules.hpp"
#include "heal/veviruza/init/heal_options.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/util/heal_errors.hpp"
#include "platform/base/components.hpp"
#include "platform/base/debug.hpp"
#include "platform/base/memory.hpp"
#include "platform/base/options.hpp"
#include "platform/intersect/intersectors.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/os/library_entry.hpp"

namespace {

// Leaves the component stopped and every injected platform failure off.
class HealStartStop : public ::testing::Test {
  protected:
    void SetUp() override { stop_fully(); }
    void TearDown() override {
        clear_injections();
        stop_fully();
        set_thread_check_raises_for_test(false);
    }
    // Starts are counted, so one stop is not enough after nested starts: the loop calls
    // terminate_healing once per outstanding start. It ends only because each stop lowers the
    // count, and at zero it calls nothing.
    static void stop_fully() {
        while (heal_start_count() > 0) {
            terminate_healing();
        }
    }
    static void clear_injections() {
        TEST_fail_intersector_start(false);
        set_kernel_start_result_for_test(1);
        set_spline_start_result_for_test(1);
    }
};

enum class step { start, stop };

// One row of the sequence table. The answers run parallel to the steps, answers[i] being what step
// i must return, so both lists need the same length; count_after is the start count once the last
// step has run.
struct start_stop_case {
    const char* name;
    std::vector<step> steps;
    std::vector<int> answers;
    int count_after;
};

// A failed platform start makes every later start of the process answer 0,
// so that case has a program of its own (test_start_result_sticky.cpp).
TEST_F(HealStartStop, CountsAndAnswersOverSequences) {
    // In the first row the count goes 1, 2, 1, so the component is still running at the end. In
    // the second a stop at count zero answers 0 and leaves the count at zero instead of taking it
    // below.
    const std::vector<start_stop_case> cases = {
        {"two starts one stop", {step::start, step::start, step::stop}, {1, 1, 1}, 1},
        {"stop without start", {step::stop}, {0}, 0},
        {"two full cycles", {step::start, step::stop, step::start, step::stop}, {1, 1, 1, 1}, 0},
    };
    for (const start_stop_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row ends with one start outstanding. Without this drain the next row's lone
        // stop would have something to stop, and its expected answer of 0 would no longer test a
        // stop without a start.
        stop_fully();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            int answer = 0;
            switch (c.steps[i]) {
                case step::start:
                    answer = initialize_healing();
                    break;
                case step::stop:
                    answer = terminate_healing();
                    break;
            }
            EXPECT_EQ(answer, c.answers[i]) << "step " << i;
        }
        EXPECT_EQ(heal_start_count(), c.count_after);
        // The thread context table lives exactly as long as the count is positive: it is there
        // after the first row's single stop and gone after the other two rows.
        EXPECT_EQ(heal_thread_ctx_exists(), c.count_after > 0);
    }
}

TEST_F(HealStartStop, FirstStartLogsRegistersAndMakesTheTable) {
    // Empties the log so that the size of 4 checked below counts only the two starts and two stops
    // made here, not those of earlier tests or of the fixture.
    clear_component_registrar_entries();
    initialize_healing();
    initialize_healing();
    EXPECT_TRUE(component_info_contains(heal_module_handle()));
    EXPECT_TRUE(heal_thread_ctx_exists());
    EXPECT_TRUE(kernel_started());
    EXPECT_TRUE(intersectors_started());
    terminate_healing();
    // The first of the two stops only lowers the count from 2 to 1, so the module must still be
    // listed. The second brings it to zero, and only then do the listing and the table go.
    EXPECT_TRUE(component_info_contains(heal_module_handle()));
    terminate_healing();
    EXPECT_FALSE(component_info_contains(heal_module_handle()));
    EXPECT_FALSE(heal_thread_ctx_exists());
    const std::vector<registrar_entry> log = component_registrar_entries();
    ASSERT_EQ(log.size(), 4u);
    // A start logs the count as it was before the call and a stop logs it as it is afterwards. Two
    // starts and two stops therefore give 0, 1, 1, 0, and the outermost pair is the one that logs
    // zero.
    EXPECT_EQ(log[0].name, "initialize_healing");
    EXPECT_EQ(log[0].count, 0);
    EXPECT_EQ(log[1].count, 1);
    EXPECT_EQ(log[2].name, "terminate_healing");
    EXPECT_EQ(log[2].count, 1);
    EXPECT_EQ(log[3].count, 0);
}

// The raised error must not escape the API wrapper: it comes back as a failed outcome carrying the
// original error number, and the refused start leaves the count at zero, so no stop is owed for
// it.
TEST_F(HealStartStop, ThreadCheckThatRaisesReachesTheApiOutcome) {
    set_thread_check_raises_for_test(true);
    const outcome result = api_initialize_healing();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error_number(), base_error_code(base_error::THREAD_NOT_PERMITTED));
    EXPECT_EQ(heal_start_count(), 0);
}

TEST_F(HealStartStop, ApiWrappersTraceAndReportFailure) {
    std::FILE* trace = std::tmpfile();
    set_debug_file(trace);
    // Tracing is turned on only for the three calls below. The level and the debug file are put
    // back before the trace is read and closed, so nothing can write to the stream afterwards.
    api_module_header().set_level(20);
    EXPECT_TRUE(api_initialize_healing().ok());
    EXPECT_TRUE(api_terminate_healing().ok());
    // The count is zero again here, so the plain call answers 0, which the wrapper turns into
    // API_FAILED.
    const outcome stop_without_start = api_terminate_healing();
    api_module_header().set_level(0);
    set_debug_file(nullptr);
    EXPECT_EQ(stop_without_start.error_number(),
              kernel_api_error_code(kernel_api_error::API_FAILED));
    // The stream was just written to, and C requires a repositioning call before the same stream
    // may be read.
    std::rewind(trace);
    // At most 4096 bytes are read, and the string is then cut to the number fread returned, so no
    // zero padding is searched. A trace grown beyond that size would lose its end here.
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), trace));
    std::fclose(trace);
    EXPECT_NE(text.find("calling api_initialize_healing\n"), std::string::npos);
    EXPECT_NE(text.find("leaving api_initialize_healing: NO_ERROR\n"), std::string::npos);
    EXPECT_NE(text.find("leaving api_terminate_healing: "), std::string::npos);
}

TEST(HealRegistrations, MessageModuleTexts) {
    const message_module& module = get_veviruza_healer_errmod();
    EXPECT_STREQ(module.name(), "veviruza/util");
    // Compares addresses: the getter must hand out the one global module, not a second object with
    // equal contents.
    EXPECT_EQ(&module, &veviruza_healer_errmod);
    const err_mess_type code = veviruza_error_code(veviruza_error::UNACCEPTABLE_MODEL);
    EXPECT_STREQ(find_err_mess(code), "Bodies with inconsistencies cannot be healed");
    EXPECT_STREQ(find_err_ident(code), "UNACCEPTABLE_MODEL");
    EXPECT_STREQ(module.text(0), "Wire bodies not supported in the Heal Mora");
    EXPECT_STREQ(module.text(1), "Stitching could not be completed");
    EXPECT_STREQ(module.text(3), "Input body failed sanity check");
    EXPECT_EQ(module.size(), 4);
}

TEST(HealRegistrations, OptionsAreFoundByNameWithTheirDefaults) {
    struct row {
        const char* name;
        option_header::value_type value;
    };
    const std::vector<row> rows = {
        {"stitch_lump_lump_check", 0},
        {"debug_torus_simplification", 0},
        {"qc_surface_nearly_irregular", 0},
        {"overlaps_use_matchface", 1},
        {"zm_split_tol", -1.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        option_header* option = find_option(r.name);
        // The lines below dereference the option, so a missing name ends the test here; the trace
        // names the row.
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->default_value(), r.value);
        // The current value equals the default only while no earlier test in the process has
        // changed the option and left it so.
        EXPECT_EQ(option->current(), r.value);
    }
    // Lookup by name must give the global object itself, so that a value set through either is
    // seen through the other.
    EXPECT_EQ(&zm_split_tol, find_option("zm_split_tol"));
}

// The modules are registered in the component's order, which other
// libraries' registrations do not interleave.
TEST(HealRegistrations, DebugModulesInLoadOrder) {
    const std::vector<std::string> expected = {
        "ntq_anal_stch",  "ntq_curve_check",     "ntq_ent_check", "ntq_pos_check",
        "ntq_surf_check", "ntq_geom_int",        "ntq_pcurve",    "ntq_open_geom",
        "ntq_trim",       "ntq_geom_build_util", "heal_clean",    "heal_autoh",
        "heal_gmbld",     "heal_init",           "heal_stch",     "ntq_snap_old",
        "ntq_snap_new",   "ntq_bend_surf",       "ntq_uv_tang",   "ntq_uv_util",
        "ntq_trim_sur",   "ntq_merge",           "ntq_stitch",    "ntq_geom_utl",
        "ntq_stit_list",  "ntq_stit_fix_norm"};
    std::vector<std::string> ours;
    // Walks the modules in the order the platform lists them and keeps only the names expected
    // here. Foreign modules drop out, while a missing, repeated or misplaced one of ours makes the
    // two lists differ.
    for (const module_debug* m : all_debug_modules()) {
        for (const std::string& name : expected) {
            if (name == m->name()) {
                ours.push_back(name);
            }
        }
    }
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(&heal_debug_module(heal_debug::heal_init), find_debug_module("heal_init"));
}

// Each savable class of the component is registered at load under its
// parent with its save name and level, so that a record's chain of names
// (leaf first) finds it without a name left over.
TEST(HealRegistrations, AttributeClassesAreRegisteredUnderTheirParents) {
    using chain = std::vector<std::pair<std::string, int>>;
    const chain zm = {{"attrib_ZM", 2}, {"attrib", 1}};
    // Puts a class in front of its parent's chain, keeping the leaf first. For example, below(zm,
    // "edge_comp", 3) gives edge_comp 3, attrib_ZM 2, attrib 1.
    auto below = [](const chain& parent, const char* name, int level) {
        chain c = {{name, level}};
        c.insert(c.end(), parent.begin(), parent.end());
        return c;
    };
    const chain aggr = below(zm, "aggregate_body_attribute", 3);
    const chain ent = below(zm, "individual_entity_attribute", 3);
    const chain aggr_geombuild_base = below(aggr, "aggregate_geombuild_base_attribute", 4);
    const chain ent_geombuild = below(ent, "attrib_entity_geombuild", 4);
    const chain stitch_base = below(aggr, "aggregate_stitch_base_attribute", 4);
    const chain ent_stitch_base = below(ent, "stitch_base_entity_attribute", 4);
    // In each row the leaf's level equals the number of names in its chain, since the root attrib
    // has level 1 and each derivation adds one. A new row has to keep to this.
    const std::vector<chain> rows = {
        {{"heal_progenitor_attrib", 4}, {"progenitor_attrib", 3}, {"annotation", 2}, {"attrib", 1}},
        aggr_geombuild_base,
        below(stitch_base, "aggregate_stitch_attribute", 5),
        stitch_base,
        aggr,
        ent,
        below(ent_geombuild, "attrib_zm_coedge_geombuild", 5),
        below(zm, "edge_comp", 3),
        below(ent_geombuild, "attrib_zm_curve_geombuild", 5),
        below(ent_geombuild, "attrib_zm_edge_geombuild", 5),
        ent_geombuild,
        ent_stitch_base,
        below(ent_stitch_base, "individual_stitch_attribute", 5),
        below(ent_geombuild, "attrib_zm_face_geombuild", 5),
        below(aggr_geombuild_base, "aggregate_analytic_solver_attribute", 5),
        zm,
        below(aggr_geombuild_base, "aggregate_geombuild_attribute", 5),
        below(aggr_geombuild_base, "aggregate_secndry_attribute", 5),
        below(ent_geombuild, "attrib_zm_lump_geombuild", 5),
        below(ent_geombuild, "attrib_zm_loop_geombuild", 5),
        below(ent_geombuild, "attrib_zm_pcurve_geombuild", 5),
        below(ent_geombuild, "attrib_zm_shell_geombuild", 5),
        below(zm, "edge_face", 3),
        below(zm, "no_face_snap", 3),
        below(zm, "face_snapped", 3),
        below(zm, "edge_init", 3),
        below(zm, "face_scale", 3),
        below(ent_geombuild, "attrib_zm_surface_geombuild", 5),
        below(ent_geombuild, "attrib_zm_vertex_geombuild", 5),
    };
    for (const chain& c : rows) {
        SCOPED_TRACE(c.front().first);
        // Starts at a value the check below rejects, so the zero has to come from the lookup
        // itself.
        int unmatched = -1;
        const restore_def* d = find_restore_def(c, unmatched);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(unmatched, 0);
        EXPECT_EQ(d->save_name(), c.front().first);
        EXPECT_EQ(d->level(), c.front().second);
    }
}

// Works through the platform's manager instead of calling the component directly. The final stop
// must bring the count to exactly zero, which also leaves the process clean for tests that follow.
TEST(HealRegistrations, ComponentManagerStartsAndStopsTheComponent) {
    ASSERT_GE(component_manager::registered_count(), 1);
    EXPECT_EQ(component_manager::start_all(), 1);
    EXPECT_GE(heal_start_count(), 1);
    EXPECT_EQ(component_manager::stop_all(), 1);
    EXPECT_EQ(heal_start_count(), 0);
}

TEST(HealRegistrations, EntryPointRecordsTheHandleOnAttachOnly) {
    const module_handle at_load = heal_module_handle();
    EXPECT_NE(at_load, nullptr);
    // Only the address of this local matters: it serves as a handle that differs from the real
    // one.
    const int other = 0;
    for (int reason : {library_entry_reason::process_detach, library_entry_reason::thread_attach,
                       library_entry_reason::thread_detach}) {
        EXPECT_EQ(heal_library_entry(&other, reason, nullptr), 1);
        EXPECT_EQ(heal_module_handle(), at_load);
    }
    EXPECT_EQ(heal_library_entry(&other, library_entry_reason::process_attach, nullptr), 1);
    EXPECT_EQ(heal_module_handle(), &other);
    // Puts the real handle back. Otherwise the process would go on holding the address of a local
    // that dies with this test.
    heal_library_entry(at_load, library_entry_reason::process_attach, nullptr);
    EXPECT_EQ(heal_module_handle(), at_load);
}

// The counters run for the whole process, so only differences are compared. Live blocks and bytes
// must return to their earlier values, while the per-tag allocation totals do not fall on release
// and show that exactly one single and one array allocation took place.
TEST(HealRegistrations, MemoryTestLeavesNothingBehind) {
    const memory_counters before = get_memory_counters();
    heal_memory_test();
    const memory_counters after = get_memory_counters();
    EXPECT_EQ(after.live_blocks, before.live_blocks);
    EXPECT_EQ(after.live_bytes, before.live_bytes);
    EXPECT_EQ(after.allocations_by_tag[alloc_tag_new_located] -
                  before.allocations_by_tag[alloc_tag_new_located],
              1);
    EXPECT_EQ(after.allocations_by_tag[alloc_tag_array_new_located] -
                  before.allocations_by_tag[alloc_tag_array_new_located],
              1);
}

}  // namespace
