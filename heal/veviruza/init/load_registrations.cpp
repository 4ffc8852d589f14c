#include <dlfcn.h>

#include "heal/veviruza/anno/heal_anno_manager.hpp"
#include "heal/veviruza/anno/heal_progenitor.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/init/heal_debug_modules.hpp"
#include "heal/veviruza/init/heal_options.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/init/load_registrations_impl.hpp"
#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "heal/veviruza/solver/unstable_surface_node.hpp"
#include "heal/veviruza/solver/uv_arc.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/entity_list_table_impl.hpp"
#include "heal/veviruza/util/heal_errors.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/os/library_entry.hpp"

namespace {

module_handle the_module_handle = nullptr;

// Restore rows of the classes that exist, in the component's table order.
void register_frame_attribute_classes() {
    register_HEAL_PROGENITOR_ATTRIB_restore();
    register_ATTRIB_ZM_AGGR_GEOMBUILD_BASE_restore();
    register_ATTRIB_ZM_AGGR_STITCH_restore();
    register_ATTRIB_ZM_AGGR_STITCH_BASE_restore();
    register_ATTRIB_ZM_AGGR_restore();
    register_ATTRIB_ZM_ENT_restore();
    register_ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_restore();
    register_ATTRIB_ZM_EDGE_COMP_restore();
    register_ATTRIB_ZM_ENT_GEOMBUILD_CURVE_restore();
    register_ATTRIB_ZM_ENT_GEOMBUILD_EDGE_restore();
    register_ATTRIB_ZM_ENT_GEOMBUILD_BASE_restore();
    register_ATTRIB_ZM_ENT_STITCH_BASE_restore();
    register_ATTRIB_ZM_ENT_STITCH_EDGE_restore();
    register_ATTRIB_ZM_ENT_GEOMBUILD_FACE_restore();
    register_ATTRIB_ZM_AGGR_ANALYTIC_restore();
    register_ATTRIB_ZM_restore();
    register_ATTRIB_ZM_AGGR_GEOMBUILD_restore();
    register_ATTRIB_ZM_AGGR_WRAPUP_restore();
    register_ATTRIB_ZM_ENT_GEOMBUILD_LUMP_restore();
    register_ATTRIB_ZM_ENT_GEOMBUILD_LOOP_restore();
    register_ATTRIB_ZM_ENT_GEOMBUILD_PCURVE_restore();
    register_ATTRIB_ZM_ENT_GEOMBUILD_SHELL_restore();
    register_ATTRIB_ZM_EDGE_FACE_SNAP_restore();
    register_ATTRIB_ZM_NO_FACE_SNAP_restore();
    register_ATTRIB_ZM_FACE_SNAP_restore();
    register_ATTRIB_ZM_INITIAL_EDGE_SNAP_restore();
    register_ATTRIB_ZM_SCALE_SNAP_restore();
    register_ATTRIB_ZM_ENT_GEOMBUILD_SURFACE_restore();
    register_ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_restore();
}

// The solver's graph and snap attributes. Both snap-arc classes save under
// the plain arc's name; the registry answers the first for that name.
void register_solver_graph_classes() {
    register_ZM_GNode_restore();
    register_ZM_GArc_restore();
    register_ZM_GArc_Snap_restore();
    register_ZM_SurfSnap_restore();
    register_ATTRIB_ZM_SURFACE_SNAP_restore();
    register_ATTRIB_ZM_VERTEX_SNAP_restore();
    register_ATTRIB_ZM_FACE_MARKER_restore();
    register_ATTRIB_ZM_UVERTEX_GROUP_restore();
    register_ATTRIB_ZM_UNSTABLE_SURF_restore();
    register_ZM_UVertSnap_restore();
    register_ZM_Unstable_SurfSnap_restore();
    register_ZM_UVSurfSnap_restore();
    register_ZM_UV_GArc_Snap_restore();
}

// Vertex walks see the ends of a recorded stitch pair as one vertex, so that
// the passes can treat a paired edge as merged before the fix phase.
bool stitch_vertex_equivalence(VERTEX* a, VERTEX* b) {
    return zm_are_vertices_same(a, b) != 0;
}

COEDGE* stitch_walk_partner(COEDGE* c) {
    COEDGE* partner = zm_get_partner_coedge(c);
    return partner == c ? nullptr : partner;
}

void register_component_with_manager() {
    component_manager::register_callbacks(initialize_healing, terminate_healing);
}

// The module handle as the loader knows this library: the base address it
// was mapped at, which names the library uniquely in the process.
module_handle find_own_module_handle() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&find_own_module_handle), &info) != 0) {
        return info.dli_fbase;
    }
    return &the_module_handle;
}

// The load-time hook that stands in for the operating system's call of the
// entry point. It runs before the library's ordinary static initialisers, so
// the registrations below are made before anything of the library is used.
__attribute__((constructor(200))) void heal_library_loaded() {
    heal_library_entry(find_own_module_handle(), library_entry_reason::process_attach, nullptr);
    register_healing_at_load();
}

}  // namespace

// C++ does not order static initialisers across files, so every registration
// is made from here, each object being built on its first use.
void register_healing_at_load() {
    static const bool done = [] {
        register_heal_debug_modules(heal_debug::ntq_anal_stch, heal_debug::ntq_anal_stch);
        heal_anno_manager_type();
        register_frame_attribute_classes();
        register_solver_graph_classes();
        register_heal_debug_modules(heal_debug::ntq_curve_check, heal_debug::heal_stch);
        stitch_lump_lump_check_option();
        debug_torus_simplification_option();
        register_component_with_manager();
        qc_surface_nearly_irregular_option();
        overlaps_use_matchface_option();
        register_heal_debug_modules(heal_debug::ntq_snap_old, heal_debug::ntq_bend_surf);
        register_heal_debug_modules(heal_debug::ntq_uv_tang, heal_debug::ntq_stit_fix_norm);
        zm_split_tol_option();
        get_veviruza_healer_errmod();
        heal_entity_list_table();
        set_vertex_equivalence(stitch_vertex_equivalence);
        set_walk_partner(stitch_walk_partner);
        return true;
    }();
    (void)done;
}

void record_heal_module_handle(module_handle handle) {
    the_module_handle = handle;
}

int heal_library_entry(module_handle handle, int reason, void*) {
    if (reason == library_entry_reason::process_attach) {
        record_heal_module_handle(handle);
    }
    return 1;
}

module_handle heal_module_handle() {
    return the_module_handle;
}
