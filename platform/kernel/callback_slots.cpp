/*
 * Defines the storage for the three slots, each null until filled.
 */
#include "platform/kernel/callback_slots.hpp"

simplify_curve_geometry_fn simplify_curve_geometry_v211_callback = nullptr;
simplify_edge_geometry_fn simplify_edge_geometry_v211_callback = nullptr;
trv_heal_fn trv_heal_callback = nullptr;
