/*
 * Keeps the settings, states and last geometry analysis of a body's geometry building on one
 * attribute, and runs that analysis on request. The setters here call backup() before they write,
 * since a backup taken afterwards would hold the new value. check attaches the entity attributes,
 * lets zm_analyze_geometry_for_body count through them, and leaves the outcome in
 * output_analysis_. Saving writes just the id level and the base's data, while copying also
 * carries the settings, results and states.
 */
#include "heal/veviruza/attrib/hmaster.hpp"

#include "heal/veviruza/attrib/preheal_analysis.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_AGGR_GEOMBUILD_TYPE = 0;

namespace {
restore_subclasses ATTRIB_ZM_AGGR_GEOMBUILD_subclasses;
constexpr const char* source_file = "heal/veviruza/attrib/hmaster";
constexpr const char* save_name = "aggregate_geombuild_attribute";
}  // namespace

ATTRIB_ZM_DEFINE(ATTRIB_ZM_AGGR_GEOMBUILD, ATTRIB_ZM_AGGR_GEOMBUILD_BASE,
                 ATTRIB_ZM_AGGR_GEOMBUILD_LEVEL, save_name, source_file,
                 ATTRIB_ZM_AGGR_GEOMBUILD_BASE_subclasses)

ATTRIB_ZM_AGGR_GEOMBUILD::ATTRIB_ZM_AGGR_GEOMBUILD(BODY* owner)
    : ATTRIB_ZM_AGGR_GEOMBUILD_BASE(owner) {}

void ATTRIB_ZM_AGGR_GEOMBUILD::set_min_tol(double value) {
    backup();
    options_.min_tol = value;
    // Keeps min_tol from exceeding tol: from the defaults 0.01 and 100, a lower end of 250 moves
    // both to 250.
    if (value > options_.tol) {
        options_.tol = value;
    }
    options_.set();
}

void ATTRIB_ZM_AGGR_GEOMBUILD::set_tol(double value) {
    backup();
    options_.tol = value;
    // The mirror case: from the same defaults, an upper end of 0.005 pulls min_tol down to 0.005.
    if (options_.min_tol > value) {
        options_.min_tol = value;
    }
    options_.set();
}

void ATTRIB_ZM_AGGR_GEOMBUILD::set_do_geombuild(int value) {
    backup();
    options_.do_geombuild = value;
    options_.set();
}

void ATTRIB_ZM_AGGR_GEOMBUILD::set_preprocess_heal_status(MODULE_HEAL_STATUS state) {
    backup();
    preprocess_state_ = state;
}

void ATTRIB_ZM_AGGR_GEOMBUILD::set_postprocess_heal_status(MODULE_HEAL_STATUS state) {
    backup();
    postprocess_state_ = state;
}

void ATTRIB_ZM_AGGR_GEOMBUILD::set_do_geombuild_log(int value) {
    backup();
    do_geombuild_log_ = value;
}

void ATTRIB_ZM_AGGR_GEOMBUILD::check(ntq_anal_geometry_results* results) {
    backup();
    // Must come before the analysis, which skips entities without a geometry-building attribute
    // and would leave them out of its bad counts.
    attach_all_entity_attribs();
    zm_analyze_geometry_for_body(body(), results != nullptr ? results : &output_analysis_);
    // With a null argument the analysis has already written output_analysis_ directly, so the copy
    // is needed just for a caller's record.
    if (results != nullptr) {
        output_analysis_ = *results;
    }
}

// Options, results and states are not saved: a restored aggregate starts
// from the defaults.
void ATTRIB_ZM_AGGR_GEOMBUILD::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_AGGR_GEOMBUILD_LEVEL);
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::save_common(out);
}

void ATTRIB_ZM_AGGR_GEOMBUILD::restore_common(entity_reader& in) {
    // Reads in the order save_common writes: the id level, then the base's data.
    in.read_id_level(save_name, ATTRIB_ZM_AGGR_GEOMBUILD_LEVEL);
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::restore_common(in);
}

// The analysis in progress belongs to the aggregate it runs on.
void ATTRIB_ZM_AGGR_GEOMBUILD::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                           int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_AGGR_GEOMBUILD*>(from);
    options_ = source->options_;
    geom_results_ = source->geom_results_;
    analysis_results_ = source->analysis_results_;
    output_analysis_ = source->output_analysis_;
    unused_int_ = source->unused_int_;
    preprocess_state_ = source->preprocess_state_;
    postprocess_state_ = source->postprocess_state_;
    do_geombuild_log_ = source->do_geombuild_log_;
}
