#pragma once
// The restore heads and registrations of the tangency graph's classes and
// the snap attributes, for the component's load-time registration.

#include "platform/kernel/save_restore.hpp"

extern restore_subclasses ZM_GNode_subclasses;
extern restore_subclasses ZM_GArc_subclasses;
extern restore_subclasses ZM_SurfSnap_subclasses;
extern restore_subclasses ATTRIB_ZM_SURFACE_SNAP_subclasses;

// Each registers its class once.
void register_ZM_GNode_restore();
void register_ZM_GArc_restore();
void register_ZM_GArc_Snap_restore();
void register_ZM_SurfSnap_restore();
void register_ATTRIB_ZM_SURFACE_SNAP_restore();
void register_ATTRIB_ZM_VERTEX_SNAP_restore();
void register_ATTRIB_ZM_FACE_MARKER_restore();
