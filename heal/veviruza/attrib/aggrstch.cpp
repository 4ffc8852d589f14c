#include "heal/veviruza/attrib/aggrstch.hpp"

#include "heal/veviruza/attrib/saved_flag_impl.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_AGGR_STITCH_BASE_TYPE = 0;
int ATTRIB_ZM_AGGR_STITCH_TYPE = 0;
restore_subclasses ATTRIB_ZM_AGGR_STITCH_BASE_subclasses;

namespace {
restore_subclasses ATTRIB_ZM_AGGR_STITCH_subclasses;
constexpr const char* source_file = "heal/veviruza/attrib/aggrstch";
constexpr const char* base_save_name = "aggregate_stitch_base_attribute";
constexpr const char* save_name = "aggregate_stitch_attribute";
}  // namespace

// -------- ATTRIB_ZM_AGGR_STITCH_BASE --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_AGGR_STITCH_BASE, ATTRIB_ZM_AGGR, ATTRIB_ZM_AGGR_STITCH_BASE_LEVEL,
                 base_save_name, source_file, ATTRIB_ZM_AGGR_subclasses)

ATTRIB_ZM_AGGR_STITCH_BASE::ATTRIB_ZM_AGGR_STITCH_BASE(BODY* owner) : ATTRIB_ZM_AGGR(owner) {}

void ATTRIB_ZM_AGGR_STITCH_BASE::save_common(entity_writer& out) const {
    out.write_id_level(base_save_name, ATTRIB_ZM_AGGR_STITCH_BASE_LEVEL);
    ATTRIB_ZM_AGGR::save_common(out);
}

void ATTRIB_ZM_AGGR_STITCH_BASE::restore_common(entity_reader& in) {
    in.read_id_level(base_save_name, ATTRIB_ZM_AGGR_STITCH_BASE_LEVEL);
    ATTRIB_ZM_AGGR::restore_common(in);
}

// -------- ATTRIB_ZM_AGGR_STITCH --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_AGGR_STITCH, ATTRIB_ZM_AGGR_STITCH_BASE, ATTRIB_ZM_AGGR_STITCH_LEVEL,
                 save_name, source_file, ATTRIB_ZM_AGGR_STITCH_BASE_subclasses)

ATTRIB_ZM_AGGR_STITCH::ATTRIB_ZM_AGGR_STITCH(BODY* owner)
    : ATTRIB_ZM_AGGR_STITCH_BASE(owner),
      do_stitch_(ntq_stitch_options{}.stitch),
      min_tol_(ntq_stitch_options{}.min_tol),
      max_tol_(ntq_stitch_options{}.max_tol) {}

void ATTRIB_ZM_AGGR_STITCH::set_do_stitch(int value) {
    backup();
    do_stitch_ = value;
}

void ATTRIB_ZM_AGGR_STITCH::set_min_tol(double value) {
    backup();
    min_tol_ = value;
}

void ATTRIB_ZM_AGGR_STITCH::set_max_tol(double value) {
    backup();
    max_tol_ = value;
}

ntq_stitch_options* ATTRIB_ZM_AGGR_STITCH::set_stitch_options() {
    backup();
    return &options_;
}

// Only the saved flag is saved: the tolerances, records and flags of a
// restored aggregate are the defaults.
void ATTRIB_ZM_AGGR_STITCH::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_AGGR_STITCH_LEVEL);
    ATTRIB_ZM_AGGR_STITCH_BASE::save_common(out);
    zm_write_saved_flag(out, saved_flag_);
}

void ATTRIB_ZM_AGGR_STITCH::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_AGGR_STITCH_LEVEL);
    ATTRIB_ZM_AGGR_STITCH_BASE::restore_common(in);
    saved_flag_ = zm_read_saved_flag(in);
}

void ATTRIB_ZM_AGGR_STITCH::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                        int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_AGGR_STITCH_BASE::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_AGGR_STITCH*>(from);
    do_stitch_ = source->do_stitch_;
    min_tol_ = source->min_tol_;
    max_tol_ = source->max_tol_;
    stitch_performed_ = source->stitch_performed_;
    anal_results_ = source->anal_results_;
    stitch_results_ = source->stitch_results_;
    options_ = source->options_;
    unstitched_ = source->unstitched_;
    saved_flag_ = source->saved_flag_;
}
