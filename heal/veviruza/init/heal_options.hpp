#pragma once
// The component's registered options. Each is made the first time it is
// asked for; the load-time registration asks for them in the component's
// fixed order, so their registration does not depend on the order of static
// initialisers.

#include "platform/base/options.hpp"

// "stitch_lump_lump_check" (int, 0): the core stitch's lump-lump check.
option_header& stitch_lump_lump_check_option();
// "debug_torus_simplification" (int, 0).
option_header& debug_torus_simplification_option();
// "qc_surface_nearly_irregular" (int, 0): the quality check's surface test.
option_header& qc_surface_nearly_irregular_option();
// "overlaps_use_matchface" (int, 1): the overlapping-face search.
option_header& overlaps_use_matchface_option();
// "zm_split_tol" (double, -1.0): every thread's context record binds a
// context option to it; a positive value overrides the stitch's split
// tolerance.
option_header& zm_split_tol_option();

// The option "zm_split_tol" under its exported name.
extern option_header& zm_split_tol;
