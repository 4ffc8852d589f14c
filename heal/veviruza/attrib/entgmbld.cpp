/*
 * Drives four flags that say whether an entity's attribute has been used, whether its geometry is
 * bad, whether it has been rebuilt and how it first looked. Derived attributes store their
 * verdicts through the protected setters and override the tests, while callers ask
 * is_healing_required() and report a rebuild with set_computed(). Every setter calls backup()
 * before it writes, and code that adds a field has to keep that order. Of the four flags a copy
 * takes all but the incoming state, and a saved file holds none.
 */
#include "heal/veviruza/attrib/entgmbld.hpp"

#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "platform/kernel/save_restore.hpp"

int ATTRIB_ZM_ENT_GEOMBUILD_BASE_TYPE = 0;
restore_subclasses ATTRIB_ZM_ENT_GEOMBUILD_BASE_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/attrib/entgmbld";
constexpr const char* save_name = "attrib_entity_geombuild";
}  // namespace

ATTRIB_ZM_DEFINE(ATTRIB_ZM_ENT_GEOMBUILD_BASE, ATTRIB_ZM_ENT, ATTRIB_ZM_ENT_GEOMBUILD_BASE_LEVEL,
                 save_name, source_file, ATTRIB_ZM_ENT_subclasses)

ATTRIB_ZM_ENT_GEOMBUILD_BASE::ATTRIB_ZM_ENT_GEOMBUILD_BASE(ENTITY* owner) : ATTRIB_ZM_ENT(owner) {}

void ATTRIB_ZM_ENT_GEOMBUILD_BASE::got_used() {
    if (unused_ != 0) {
        backup();
    }
    unused_ = 0;
}

void ATTRIB_ZM_ENT_GEOMBUILD_BASE::set_computed(int flag) {
    got_used();
    // got_used() backs up only on first use, so this call covers the flag when the attribute was
    // already in use.
    backup();
    computed_ = flag == 1 ? 1 : 0;
}

int ATTRIB_ZM_ENT_GEOMBUILD_BASE::is_healing_required() {
    if (is_computed() != 0) {
        return 0;
    }
    // An unknown badness of -1 is passed on as it is, so callers have to test for nonzero and not
    // for 1.
    return is_bad();
}

void ATTRIB_ZM_ENT_GEOMBUILD_BASE::reset() {
    set_bad(-1);
}

void ATTRIB_ZM_ENT_GEOMBUILD_BASE::set_bad(int bad) {
    backup();
    bad_ = bad;
}

void ATTRIB_ZM_ENT_GEOMBUILD_BASE::set_good_incoming(int good) {
    backup();
    good_incoming_ = good;
}

// No field of the base is saved: a restored attribute is unused, bad, not
// computed and of unknown incoming state.
void ATTRIB_ZM_ENT_GEOMBUILD_BASE::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_BASE_LEVEL);
    ATTRIB_ZM_ENT::save_common(out);
}

void ATTRIB_ZM_ENT_GEOMBUILD_BASE::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_ENT_GEOMBUILD_BASE_LEVEL);
    ATTRIB_ZM_ENT::restore_common(in);
}

// The incoming state belongs to the entity examined, not to a copy of it.
void ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_common(ENTITY_LIST& list, const ENTITY* from,
                                               pointer_map* map, int flags, SCAN_TYPE reason) {
    ATTRIB_ZM_ENT::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_ENT_GEOMBUILD_BASE*>(from);
    unused_ = source->unused_;
    bad_ = source->bad_;
    computed_ = source->computed_;
}
