/*
 * Runs the wrap-up phases as thin steps over the geometry-building base: each backs up the
 * attribute, moves the heal status from running to done and has the base attach the per-entity
 * attributes. The bad-coedge count reads those attributes afterwards, so it means something only
 * once a phase has attached them. The rest keeps the aggregate's own state through rollback, save,
 * restore and copy.
 */
#include "heal/veviruza/attrib/aggrwrap.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/saved_flag_impl.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_AGGR_WRAPUP_TYPE = 0;

namespace {
restore_subclasses ATTRIB_ZM_AGGR_WRAPUP_subclasses;
constexpr const char* source_file = "heal/veviruza/attrib/aggrwrap";
constexpr const char* save_name = "aggregate_secndry_attribute";
}  // namespace

ATTRIB_ZM_DEFINE(ATTRIB_ZM_AGGR_WRAPUP, ATTRIB_ZM_AGGR_GEOMBUILD_BASE, ATTRIB_ZM_AGGR_WRAPUP_LEVEL,
                 save_name, source_file, ATTRIB_ZM_AGGR_GEOMBUILD_BASE_subclasses)

ATTRIB_ZM_AGGR_WRAPUP::ATTRIB_ZM_AGGR_WRAPUP(BODY* owner) : ATTRIB_ZM_AGGR_GEOMBUILD_BASE(owner) {}

void ATTRIB_ZM_AGGR_WRAPUP::set_do_wrapup(int value) {
    // Must precede the writes, so that a rollback can bring back the old values.
    backup();
    options_.current = value;
    options_.remembered = value;
}

void ATTRIB_ZM_AGGR_WRAPUP::set_enum(int value) {
    backup();
    enum_flag_ = value;
}

int ATTRIB_ZM_AGGR_WRAPUP::num_bad_coedges() const {
    if (body() == nullptr) {
        return 0;
    }
    ENTITY_LIST coedges;
    get_entities_of_type(COEDGE_TYPE, body(), coedges);
    int bad = 0;
    for (int i = 0; i < coedges.count(); ++i) {
        ATTRIB_ZM_ENT_GEOMBUILD_COEDGE* a =
            find_coedge_geombuild_attrib(static_cast<COEDGE*>(coedges[i]));
        // A coedge without the attribute counts as not bad: with 10 coedges, 6 attributed and 2 of
        // those bad, the answer is 2.
        if (a != nullptr && a->is_bad() != 0) {
            ++bad;
        }
    }
    return bad;
}

void ATTRIB_ZM_AGGR_WRAPUP::analyze() {
    backup();
    set_heal_status(MODULE_HEAL_ANALYZE_RUNNING);
    attach_all_entity_attribs();
    set_heal_status(MODULE_HEAL_PHASE_DONE);
}

void ATTRIB_ZM_AGGR_WRAPUP::calculate() {
    backup();
    options_.set();
    // With the switch at 0 the heal status stays as it was, though the switch has already been
    // remembered.
    if (options_.current == 0) {
        return;
    }
    set_heal_status(MODULE_HEAL_CALCULATE_RUNNING);
    attach_all_entity_attribs();
    set_heal_status(MODULE_HEAL_PHASE_DONE);
}

// The switch, the results and the enumeration flag are not saved.
void ATTRIB_ZM_AGGR_WRAPUP::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_AGGR_WRAPUP_LEVEL);
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::save_common(out);
    // The flag follows the base's data; restore_common must read in this same order.
    zm_write_saved_flag(out, saved_flag_);
}

void ATTRIB_ZM_AGGR_WRAPUP::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_AGGR_WRAPUP_LEVEL);
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::restore_common(in);
    // The fields that were not saved are left untouched here, so a newly built aggregate keeps its
    // defaults, with the switch at 1.
    saved_flag_ = zm_read_saved_flag(in);
}

void ATTRIB_ZM_AGGR_WRAPUP::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                        int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::copy_common(list, from, map, flags, reason);
    // The cast is unchecked: from must be a wrap-up aggregate.
    const auto* source = static_cast<const ATTRIB_ZM_AGGR_WRAPUP*>(from);
    options_ = source->options_;
    results_ = source->results_;
    saved_flag_ = source->saved_flag_;
}

ATTRIB_ZM_AGGR_WRAPUP* find_aggr_wrapup(const BODY* body) {
    if (body == nullptr) {
        return nullptr;
    }
    return static_cast<ATTRIB_ZM_AGGR_WRAPUP*>(find_leaf_attrib(body, ATTRIB_ZM_AGGR_WRAPUP_TYPE));
}
