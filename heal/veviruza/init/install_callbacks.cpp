/*
 * Points callback slots declared by the platform's kernel, repair and topology headers at this
 * component's healing functions, so platform code can reach them through the slots. The
 * assignments don't depend on one another, and a repeated call stores the same functions again.
 */
#include "heal/veviruza/init/install_callbacks.hpp"

#include "heal/veviruza/init/callback_functions.hpp"
#include "platform/kernel/callback_slots.hpp"
#include "platform/repair/callback_slots.hpp"
#include "platform/toputil/callback_slots.hpp"

void install_heal_callbacks() {
    fix_edge_group_v211_callback = QOR_HEALER::api_fix_edge_group;
    remove_sliver_callback = QOR_HEALER::api_remove_sliver_face;
    make_tolerant_edge_v211_callback = zm_make_tolerant_edge_v211;
    make_tolerant_edges_and_vertices_v211_callback = zm_make_tolerant_edges_and_vertices_v211;
    // The stored function has no v211 in its name, unlike its slot, so a search for the slot's
    // name misses it.
    split_vbl_surf_to_npatches_v211_callback = zm_split_vbl_surf_to_npatches;
    simplify_curve_geometry_v211_callback = simplify_curve_geometry_callback_impl;
    simplify_edge_geometry_v211_callback = simplify_edge_geometry_callback_impl;
    api_replace_vertex_direct_callback = QOR_HEALER::api_replace_vertex_direct;
    api_fix_shell_orient_callback = QOR_HEALER::api_fix_shell_orient;
    api_check_solid_orient_callback = QOR_HEALER::api_check_solid_orient;
    api_remove_degenrate_faces_callback = QOR_HEALER::api_remove_degenrate_faces;
    do_surface_smoothening_callback = do_surface_smoothening;
    trv_heal_callback = TRV_HEAL::heal;
    api_simplify_entity_geometry_callback = QOR_HEALER::api_simplify_entity_geometry;
    FaceCanBeSimplifiedCallback = FaceCanBeSimplified;
}
