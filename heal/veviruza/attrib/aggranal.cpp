/*
 * Holds the settings, counters and results of the analytic solver on a body, together with three
 * solver objects bound to the same body. set_tolerances and set_globals prepare the shared
 * globals, and fill_results later gathers the counters into a numbered result array. Functions
 * that change this state or hand it out for change call backup() first, so that the kernel can
 * roll the change back. The solvers are left out of a save; in a copy their pointers travel as
 * indices, which fix_common turns into entities again.
 */
#include "heal/veviruza/attrib/aggranal.hpp"

#include "heal/veviruza/attrib/saved_flag_impl.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_AGGR_ANALYTIC_TYPE = 0;

namespace {
restore_subclasses ATTRIB_ZM_AGGR_ANALYTIC_subclasses;
constexpr const char* source_file = "heal/veviruza/attrib/aggranal";
constexpr const char* save_name = "aggregate_analytic_solver_attribute";

// Result slots filled from the solver and the rebuild (1-based as listed
// for callers).
enum result_slot : int {
    result_check_count = 1,
    result_check_flag_count = 2,
    result_edges_reintersected = 3,
    result_edges_failed = 4,
    result_vertices_settled = 5,
    result_zero_6 = 6,
    result_zero_8 = 8,
    result_unused_counter = 9,
    result_coincident_count = 10,
    result_vertices_intersected = 11,
    result_vertices_projected = 12,
    result_vertex_count = 13,
    result_degree = 14,
    result_run_marker = 15,
};

int& slot(ntq_analytic_solver_results& r, result_slot s) {
    // Slots count from 1 and the array from 0: result_check_count (1) is fields[0] and
    // result_run_marker (15) is fields[14], so the array needs at least 15 entries. Number 7 has
    // no name here, and fill_results leaves that field as it was.
    return r.fields[s - 1];
}
}  // namespace

ATTRIB_ZM_DEFINE(ATTRIB_ZM_AGGR_ANALYTIC, ATTRIB_ZM_AGGR_GEOMBUILD_BASE,
                 ATTRIB_ZM_AGGR_ANALYTIC_LEVEL, save_name, source_file,
                 ATTRIB_ZM_AGGR_GEOMBUILD_BASE_subclasses)

zm_analytic_solver_globals::zm_analytic_solver_globals()
    : same_scale_tol(QOR::get_resmch() / 10),
      same_angle_tol(QOR::get_resnor() / 10),
      same_point_tol(QOR::get_resabs() / 10) {}

ATTRIB_ZM_AGGR_ANALYTIC::ATTRIB_ZM_AGGR_ANALYTIC(BODY* owner)
    : ATTRIB_ZM_AGGR_GEOMBUILD_BASE(owner),
      tangent_snapper_(owner),
      resnapper_(owner),
      unstable_solver_(owner) {}

zm_analytic_solver_globals& ATTRIB_ZM_AGGR_ANALYTIC::solver_globals_for_change() {
    // The backup is taken when the reference is handed out, not when it is written through. Ask
    // again for a later change instead of keeping the reference.
    backup();
    return globals_;
}

void ATTRIB_ZM_AGGR_ANALYTIC::set_do_unstable(int v) {
    backup();
    do_unstable_ = v;
}

ntq_analytic_solver_results* ATTRIB_ZM_AGGR_ANALYTIC::calculation_results_for_change() {
    backup();
    return &results_;
}

ntq_geombld_options* ATTRIB_ZM_AGGR_ANALYTIC::geombld_results_for_change() {
    backup();
    // Despite the type's name these are the rebuild counters, not the aggregate's options_, which
    // set_tolerances reads.
    return &rebuild_counters_;
}

void ATTRIB_ZM_AGGR_ANALYTIC::set_tolerances() {
    backup();
    // The two limits are copied from the options, so a later change to the options has no effect
    // on the globals until this is called again.
    globals_.max_scale = options_.scale_tol;
    globals_.max_move = options_.tol;
    // Taken anew from the kernel, whose tolerances may have changed since construction. Each is a
    // tenth of the kernel's value: a resabs of 1e-6 gives a same_point_tol of 1e-7.
    globals_.same_point_tol = QOR::get_resabs() / 10;
    globals_.same_angle_tol = QOR::get_resnor() / 10;
    globals_.same_scale_tol = QOR::get_resmch() / 10;
}

void ATTRIB_ZM_AGGR_ANALYTIC::set_globals() {
    backup();
    // Only the counters, the degree and the spare fields are cleared; the tolerances in the same
    // struct stay.
    globals_.degree = 0;
    globals_.spare_flag = 0;
    globals_.coincident_count = 0;
    globals_.check_count = 0;
    globals_.spare_count = 0;
    globals_.check_flag_count = 0;
    globals_.vertex_count = 0;
    // The other result slots keep the previous run's values until fill_results overwrites them.
    slot(results_, result_run_marker) = 0;
}

void ATTRIB_ZM_AGGR_ANALYTIC::fill_results(const ntq_geombld_options& counters) {
    backup();
    // The globals must still hold the run's counts here, so this has to come before the next
    // set_globals. The rebuild counts come from the argument, not from rebuild_counters_.
    slot(results_, result_check_count) = globals_.check_count;
    slot(results_, result_check_flag_count) = globals_.check_flag_count;
    slot(results_, result_edges_reintersected) = counters.edges_reintersected;
    slot(results_, result_edges_failed) = counters.edges_failed;
    // The sum of the two ways a vertex was settled: 3 projected and 2 intersected give 5 here,
    // with 2 in slot 11 and 3 in slot 12.
    slot(results_, result_vertices_settled) =
        counters.vertices_projected + counters.vertices_intersected;
    slot(results_, result_zero_6) = 0;
    slot(results_, result_zero_8) = 0;
    slot(results_, result_unused_counter) = counters.unused;
    slot(results_, result_coincident_count) = globals_.coincident_count;
    slot(results_, result_vertices_intersected) = counters.vertices_intersected;
    slot(results_, result_vertices_projected) = counters.vertices_projected;
    slot(results_, result_vertex_count) = globals_.vertex_count;
    // The run marker is not written here, so it keeps the value it had before the call.
    slot(results_, result_degree) = globals_.degree;
}

// Only the saved flag is saved: settings, counters and results of a
// restored aggregate are the constructor's.
void ATTRIB_ZM_AGGR_ANALYTIC::save_common(entity_writer& out) const {
    // Level, base data and flag are read back by restore_common in this same order; changing one
    // side alone would misread whatever follows.
    out.write_id_level(save_name, ATTRIB_ZM_AGGR_ANALYTIC_LEVEL);
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::save_common(out);
    zm_write_saved_flag(out, saved_flag_);
}

void ATTRIB_ZM_AGGR_ANALYTIC::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_AGGR_ANALYTIC_LEVEL);
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::restore_common(in);
    saved_flag_ = zm_read_saved_flag(in);
    // Nothing of the solvers is saved: they come back without body and
    // graph, and a run binds them to the owner again.
    tangent_snapper_.restore_arcs_nodes();
    resnapper_.restore_body();
    unstable_solver_.restore_body();
}

void ATTRIB_ZM_AGGR_ANALYTIC::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::copy_scan(list, reason);
    // A save writes nothing of the solvers, so their entities must not be drawn into the file on
    // their account.
    if (reason == SCAN_SAVE) {
        return;
    }
    tangent_snapper_.add_to_list(list);
    resnapper_.add_to_list(list);
    unstable_solver_.add_to_list(list);
}

void ATTRIB_ZM_AGGR_ANALYTIC::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::fix_common(array, count, reason);
    backup();
    // Until this step the solvers of a copy hold list indices in place of pointers, so they must
    // not be used earlier. backup() comes first because the pointers are overwritten.
    tangent_snapper_.fix_from_array(count, array);
    resnapper_.fix_from_array(count, array);
    unstable_solver_.fix_from_array(count, array);
}

// The copy carries the heal status, the results, the saved flag, the
// worsening cache and the solvers' pointers as indices (no graph); its
// settings, solver integers, tolerances and rebuild counters are the
// constructor's.
void ATTRIB_ZM_AGGR_ANALYTIC::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                          int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::copy_common(list, from, map, flags, reason);
    // The cast is unchecked: `from` must be an aggregate of this same class.
    const auto* source = static_cast<const ATTRIB_ZM_AGGR_ANALYTIC*>(from);
    results_ = source->results_;
    saved_flag_ = source->saved_flag_;
    worsened_cache_ = source->worsened_cache_;
    // Each solver receives the shared list, so that its indices refer to the array later given to
    // fix_common.
    tangent_snapper_.copy_from(list, source->tangent_snapper_);
    resnapper_.copy_from(list, source->resnapper_);
    unstable_solver_.copy_from(list, source->unstable_solver_);
}

ATTRIB_ZM_AGGR_ANALYTIC* find_aggr_analytic(const BODY* body) {
    // The null test comes first, so callers may pass a missing body and get null, just as for a
    // body without this aggregate.
    return body == nullptr ? nullptr
                           : static_cast<ATTRIB_ZM_AGGR_ANALYTIC*>(
                                 find_leaf_attrib(body, ATTRIB_ZM_AGGR_ANALYTIC_TYPE));
}
