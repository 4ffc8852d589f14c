/*
 * Generates the member functions of six attribute classes that differ in name, save name, source
 * path and whether a copy takes the flag over. Each class saves its id level, the base's data and
 * then its flag, and restores in the same order, which must stay matched for the data to be read
 * correctly. The flag goes through the shared helpers, so it is written only from save version
 * 50000 on and reads as 0 from older data. The markers are neither saved nor copied; a new
 * object's markers start at their defaults.
 */
#include "heal/veviruza/attrib/simple_gmbld.hpp"

#include "heal/veviruza/attrib/saved_flag_impl.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "platform/kernel/save_restore.hpp"

// Defines one simple class. The curve attribute's copy does not carry the
// saved flag (COPIES_FLAG false); the others do.
#define ZM_SIMPLE_GEOMBUILD_DEFINE(CLASS, SAVE_NAME, SOURCE_FILE, COPIES_FLAG)                  \
    int CLASS##_TYPE = 0;                                                                       \
    namespace {                                                                                 \
    restore_subclasses CLASS##_subclasses;                                                      \
    }                                                                                           \
    ATTRIB_ZM_DEFINE(CLASS, ATTRIB_ZM_ENT_GEOMBUILD_BASE, ATTRIB_ZM_ENT_GEOMBUILD_SIMPLE_LEVEL, \
                     SAVE_NAME, SOURCE_FILE, ATTRIB_ZM_ENT_GEOMBUILD_BASE_subclasses)           \
    CLASS::CLASS(ENTITY* owner) : ATTRIB_ZM_ENT_GEOMBUILD_BASE(owner) {}                        \
    void CLASS::reset() {                                                                       \
        markers_.reset();                                                                       \
    }                                                                                           \
    void CLASS::save_common(entity_writer& out) const {                                         \
        out.write_id_level(SAVE_NAME, ATTRIB_ZM_ENT_GEOMBUILD_SIMPLE_LEVEL);                    \
        ATTRIB_ZM_ENT_GEOMBUILD_BASE::save_common(out);                                         \
        zm_write_saved_flag(out, saved_flag_);                                                  \
    }                                                                                           \
    void CLASS::restore_common(entity_reader& in) {                                             \
        in.read_id_level(SAVE_NAME, ATTRIB_ZM_ENT_GEOMBUILD_SIMPLE_LEVEL);                      \
        ATTRIB_ZM_ENT_GEOMBUILD_BASE::restore_common(in);                                       \
        saved_flag_ = zm_read_saved_flag(in);                                                   \
    }                                                                                           \
    void CLASS::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map, int flags, \
                            SCAN_TYPE reason) {                                                 \
        ATTRIB_ZM_ENT_GEOMBUILD_BASE::copy_common(list, from, map, flags, reason);              \
        if (COPIES_FLAG) {                                                                      \
            saved_flag_ = static_cast<const CLASS*>(from)->saved_flag_;                         \
        }                                                                                       \
    }

// Each use needs a matching ZM_SIMPLE_GEOMBUILD_CLASS in the header, which declares the members
// defined here. The save name goes to both write_id_level and read_id_level, so changing one
// affects how existing data is read. All six classes share ATTRIB_ZM_ENT_GEOMBUILD_SIMPLE_LEVEL
// and are told apart by name. With false, copy_common leaves the target's flag alone: a source
// flag of 1 copied into a new curve attribute leaves 0 there, while the loop attribute would take
// the 1.
ZM_SIMPLE_GEOMBUILD_DEFINE(ATTRIB_ZM_ENT_GEOMBUILD_CURVE, "attrib_zm_curve_geombuild",
                           "heal/veviruza/attrib/curgmbld", false)
ZM_SIMPLE_GEOMBUILD_DEFINE(ATTRIB_ZM_ENT_GEOMBUILD_LOOP, "attrib_zm_loop_geombuild",
                           "heal/veviruza/attrib/lpgmbld", true)
ZM_SIMPLE_GEOMBUILD_DEFINE(ATTRIB_ZM_ENT_GEOMBUILD_LUMP, "attrib_zm_lump_geombuild",
                           "heal/veviruza/attrib/lmpgmbld", true)
ZM_SIMPLE_GEOMBUILD_DEFINE(ATTRIB_ZM_ENT_GEOMBUILD_PCURVE, "attrib_zm_pcurve_geombuild",
                           "heal/veviruza/attrib/pcgmbld", true)
ZM_SIMPLE_GEOMBUILD_DEFINE(ATTRIB_ZM_ENT_GEOMBUILD_SHELL, "attrib_zm_shell_geombuild",
                           "heal/veviruza/attrib/shlgmbld", true)
ZM_SIMPLE_GEOMBUILD_DEFINE(ATTRIB_ZM_ENT_GEOMBUILD_SURFACE, "attrib_zm_surface_geombuild",
                           "heal/veviruza/attrib/surgmbld", true)
