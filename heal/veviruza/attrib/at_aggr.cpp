/*
 * Gives the per-body aggregates their shared default behaviour: the phase and attach hooks do
 * nothing and the lookups return null, so a derived stage overrides just what it uses. The one
 * piece of state is the phase status, which starts as new, changes through set_heal_status and
 * travels with a copy but not with a save.
 */
#include "heal/veviruza/attrib/at_aggr.hpp"

#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_AGGR_TYPE = 0;
restore_subclasses ATTRIB_ZM_AGGR_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/attrib/at_aggr";
constexpr const char* save_name = "aggregate_body_attribute";

}  // namespace

ATTRIB_ZM_DEFINE(ATTRIB_ZM_AGGR, ATTRIB_ZM, ATTRIB_ZM_AGGR_LEVEL, save_name, source_file,
                 ATTRIB_ZM_subclasses)

ATTRIB_ZM_AGGR::ATTRIB_ZM_AGGR(BODY* owner) : ATTRIB_ZM(owner) {}

void ATTRIB_ZM_AGGR::set_heal_status(MODULE_HEAL_STATUS status) {
    // The backup comes first so that it holds the old status, which a roll-back then brings back.
    backup();
    status_ = status;
}

ATTRIB_ZM_ENT* ATTRIB_ZM_AGGR::attach_attrib(ENTITY*) {
    return nullptr;
}
void ATTRIB_ZM_AGGR::entity_list(ENTITY_LIST&) const {}
ATTRIB_ZM_ENT* ATTRIB_ZM_AGGR::get_attrib(ENTITY*) const {
    return nullptr;
}
void ATTRIB_ZM_AGGR::detach_attrib(ENTITY*) {}
void ATTRIB_ZM_AGGR::cleanup() {}
void ATTRIB_ZM_AGGR::analyze() {}
void ATTRIB_ZM_AGGR::calculate() {}
void ATTRIB_ZM_AGGR::fix() {}

// The status is not saved: a restored aggregate starts as new.
void ATTRIB_ZM_AGGR::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_AGGR_LEVEL);
    ATTRIB_ZM::save_common(out);
}

void ATTRIB_ZM_AGGR::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_AGGR_LEVEL);
    ATTRIB_ZM::restore_common(in);
}

void ATTRIB_ZM_AGGR::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map, int flags,
                                 SCAN_TYPE reason) {
    ATTRIB_ZM::copy_common(list, from, map, flags, reason);
    // The cast is unchecked: from must be of this class, as it is when copy_data passes this.
    status_ = static_cast<const ATTRIB_ZM_AGGR*>(from)->status_;
}
