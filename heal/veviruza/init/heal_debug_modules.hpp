#pragma once
// The component's 26 debug modules. Only the levels of the five API-file
// modules (heal_clean to heal_stch) are read, by the trace lines of the API
// functions of those files.

#include "platform/base/debug.hpp"

enum class heal_debug : int {
    ntq_anal_stch = 0,
    ntq_curve_check,
    ntq_ent_check,
    ntq_pos_check,
    ntq_surf_check,
    ntq_geom_int,
    ntq_pcurve,
    ntq_open_geom,
    ntq_trim,
    ntq_geom_build_util,
    heal_clean,
    heal_autoh,
    heal_gmbld,
    heal_init,
    heal_stch,
    ntq_snap_old,
    ntq_snap_new,
    ntq_bend_surf,
    ntq_uv_tang,
    ntq_uv_util,
    ntq_trim_sur,
    ntq_merge,
    ntq_stitch,
    ntq_geom_utl,
    ntq_stit_list,
    ntq_stit_fix_norm,
};

inline constexpr int heal_debug_module_count = 26;

// The module, registered first if the load-time registration has not
// reached it yet.
module_debug& heal_debug_module(heal_debug which);

// Registers the modules from `first` to `last` (inclusive) that are not
// registered yet, in that order.
void register_heal_debug_modules(heal_debug first, heal_debug last);
