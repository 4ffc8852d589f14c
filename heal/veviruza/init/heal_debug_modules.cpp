/*
 * Keeps one lazily made debug module per heal_debug value and hands out references to it. Lookup
 * by enum value and registration of a range both go through the same slot function, so whichever
 * comes first makes the module and the other finds it.
 */
#include "heal/veviruza/init/heal_debug_modules.hpp"

#include <array>
#include <optional>

namespace {

// The position is the enum value: heal_clean is 10 and takes the eleventh name. Change names, enum
// and count together, since a missing name would leave a null pointer.
constexpr std::array<const char*, heal_debug_module_count> module_names = {
    "ntq_anal_stch",     "ntq_curve_check", "ntq_ent_check", "ntq_pos_check", "ntq_surf_check",
    "ntq_geom_int",      "ntq_pcurve",      "ntq_open_geom", "ntq_trim",      "ntq_geom_build_util",
    "heal_clean",        "heal_autoh",      "heal_gmbld",    "heal_init",     "heal_stch",
    "ntq_snap_old",      "ntq_snap_new",    "ntq_bend_surf", "ntq_uv_tang",   "ntq_uv_util",
    "ntq_trim_sur",      "ntq_merge",       "ntq_stitch",    "ntq_geom_utl",  "ntq_stit_list",
    "ntq_stit_fix_norm",
};

std::array<std::optional<module_debug>, heal_debug_module_count>& modules() {
    static std::array<std::optional<module_debug>, heal_debug_module_count> all;
    return all;
}

module_debug& registered(int index) {
    std::optional<module_debug>& slot = modules()[static_cast<std::size_t>(index)];
    if (!slot) {
        slot.emplace(module_names[static_cast<std::size_t>(index)]);
    }
    return *slot;
}

}  // namespace

module_debug& heal_debug_module(heal_debug which) {
    return registered(static_cast<int>(which));
}

void register_heal_debug_modules(heal_debug first, heal_debug last) {
    // Nothing is registered when first lies after last.
    for (int i = static_cast<int>(first); i <= static_cast<int>(last); ++i) {
        registered(i);
    }
}
