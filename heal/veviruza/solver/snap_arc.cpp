/*
 * Builds, saves and restores the arc that joins two surface nodes, and leaves its behaviour to the
 * base arc. The create function allocates through the constructor, which hands ends, direction and
 * type on unchanged. Saving and restoring each handle this class's id and level first and the
 * base's part second.
 */
#include "heal/veviruza/solver/snap_arc.hpp"

#include <new>

#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/kernel/save_restore.hpp"

int ZM_GArc_Snap_TYPE = 0;
restore_subclasses ZM_GArc_Snap_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/solver/snap_arc";
// The plain arc's name: the saved format knows snap arcs under it.
constexpr const char* save_name = "ZM_GArc";
}  // namespace

ATTRIB_ZM_DEFINE(ZM_GArc_Snap, ZM_GArc, ZM_GArc_Snap_LEVEL, save_name, source_file,
                 ZM_GArc_subclasses)

ZM_GArc_Snap::ZM_GArc_Snap(ZM_SurfSnap* first, ZM_SurfSnap* second, ZM_GArcDir direction,
                           ZM_GArcType type)
    : ZM_GArc(first, second, direction, type) {}

ZM_GArc_Snap* ZM_GArc_Snap::create(ZM_SurfSnap* first, ZM_SurfSnap* second, ZM_GArcDir direction,
                                   ZM_GArcType type) {
    return new (source_file, __LINE__) ZM_GArc_Snap(first, second, direction, type);
}

void ZM_GArc_Snap::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ZM_GArc_Snap_LEVEL);
    ZM_GArc::save_common(out);
}

void ZM_GArc_Snap::restore_common(entity_reader& in) {
    // The reads must mirror save_common step for step, since a changed order or level on one side
    // would misread the saved data.
    in.read_id_level(save_name, ZM_GArc_Snap_LEVEL);
    ZM_GArc::restore_common(in);
}
