/*
 * Declares the shared heads and the registration functions through which the healing attribute
 * classes are made known to the kernel's restore code. A head is one object used by several source
 * files: child classes are entered below it, while the functions take no arguments and return
 * nothing, so their effect lies wholly in shared state.
 */
#pragma once
// The restore heads and registrations of the healing attribute classes: each
// class registers below its parent's head, and the load-time registration
// calls the functions in the component's order.

#include "platform/kernel/save_restore.hpp"

// These lines define no object. The program needs exactly one definition of a head that it uses,
// and the source files that name it then share that object.
extern restore_subclasses ATTRIB_ZM_subclasses;
extern restore_subclasses ATTRIB_ZM_AGGR_subclasses;
extern restore_subclasses ATTRIB_ZM_ENT_subclasses;
extern restore_subclasses ATTRIB_ZM_ENT_GEOMBUILD_BASE_subclasses;
extern restore_subclasses ATTRIB_ZM_AGGR_GEOMBUILD_BASE_subclasses;
extern restore_subclasses ATTRIB_ZM_AGGR_STITCH_BASE_subclasses;
extern restore_subclasses ATTRIB_ZM_ENT_STITCH_BASE_subclasses;

// Each registers its class once.
void register_ATTRIB_ZM_restore();
// The order of these declarations has no effect; only the order of the calls decides which class
// is registered first.
void register_ATTRIB_ZM_AGGR_restore();
void register_ATTRIB_ZM_ENT_restore();
void register_ATTRIB_ZM_ENT_GEOMBUILD_BASE_restore();
void register_ATTRIB_ZM_ENT_GEOMBUILD_CURVE_restore();
void register_ATTRIB_ZM_ENT_GEOMBUILD_LOOP_restore();
void register_ATTRIB_ZM_ENT_GEOMBUILD_LUMP_restore();
void register_ATTRIB_ZM_ENT_GEOMBUILD_PCURVE_restore();
void register_ATTRIB_ZM_ENT_GEOMBUILD_SHELL_restore();
void register_ATTRIB_ZM_ENT_GEOMBUILD_SURFACE_restore();
void register_ATTRIB_ZM_ENT_GEOMBUILD_EDGE_restore();
void register_ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_restore();
void register_ATTRIB_ZM_ENT_GEOMBUILD_FACE_restore();
void register_ATTRIB_ZM_ENT_STITCH_BASE_restore();
void register_ATTRIB_ZM_ENT_STITCH_EDGE_restore();
void register_ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_restore();
void register_ATTRIB_ZM_AGGR_GEOMBUILD_BASE_restore();
void register_ATTRIB_ZM_AGGR_GEOMBUILD_restore();
void register_ATTRIB_ZM_AGGR_ANALYTIC_restore();
void register_ATTRIB_ZM_AGGR_STITCH_BASE_restore();
void register_ATTRIB_ZM_AGGR_STITCH_restore();
void register_ATTRIB_ZM_AGGR_WRAPUP_restore();
// No head is declared above for the classes from here down.
void register_ATTRIB_ZM_EDGE_COMP_restore();
void register_ATTRIB_ZM_SCALE_SNAP_restore();
void register_ATTRIB_ZM_NO_FACE_SNAP_restore();
void register_ATTRIB_ZM_FACE_SNAP_restore();
void register_ATTRIB_ZM_EDGE_FACE_SNAP_restore();
void register_ATTRIB_ZM_INITIAL_EDGE_SNAP_restore();
