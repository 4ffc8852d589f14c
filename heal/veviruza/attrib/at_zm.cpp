#include "heal/veviruza/attrib/at_zm.hpp"

#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "platform/kernel/save_restore.hpp"

int ATTRIB_ZM_TYPE = 0;
restore_subclasses ATTRIB_ZM_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/attrib/at_zm";
constexpr const char* save_name = "attrib_ZM";
}  // namespace

ATTRIB_ZM_DEFINE(ATTRIB_ZM, ATTRIB, ATTRIB_ZM_LEVEL, save_name, source_file, ATTRIB_subclasses)

ATTRIB_ZM::ATTRIB_ZM(ENTITY* owner) : ATTRIB(owner) {}

void ATTRIB_ZM::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_LEVEL);
    ATTRIB::save_common(out);
}

void ATTRIB_ZM::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_LEVEL);
    ATTRIB::restore_common(in);
}

// Turns this attribute's own pointers into indices of the list, for the
// fix-up that follows; the same for every healing class, through its own
// copy_common.
void ATTRIB_ZM::copy_pointers_under_this(ENTITY_LIST& list, SCAN_TYPE reason) {
    backup();
    copy_common(list, this, nullptr, 0, reason);
}
