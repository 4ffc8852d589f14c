/*
 * Creates the component's options on first request, as function-local statics, so a caller in
 * another file's static initialiser still gets a finished option.
 */
#include "heal/veviruza/init/heal_options.hpp"

// The third argument is the platform's "listed" flag, true for all five.
option_header& stitch_lump_lump_check_option() {
    static option_header option("stitch_lump_lump_check", 0, true);
    return option;
}

option_header& debug_torus_simplification_option() {
    static option_header option("debug_torus_simplification", 0, true);
    return option;
}

option_header& qc_surface_nearly_irregular_option() {
    static option_header option("qc_surface_nearly_irregular", 0, true);
    return option;
}

option_header& overlaps_use_matchface_option() {
    static option_header option("overlaps_use_matchface", 1, true);
    return option;
}

option_header& zm_split_tol_option() {
    static option_header option("zm_split_tol", -1.0, true);
    return option;
}

// Bound during this file's static initialisation; code that may run earlier should call
// zm_split_tol_option() instead.
option_header& zm_split_tol = zm_split_tol_option();
