#pragma once
// The restore heads and registrations of the healing attribute bases, for
// the component's own classes that register below them.

#include "platform/kernel/save_restore.hpp"

extern restore_subclasses ATTRIB_ZM_subclasses;
extern restore_subclasses ATTRIB_ZM_AGGR_subclasses;
extern restore_subclasses ATTRIB_ZM_ENT_subclasses;

// Each registers its class once; the load-time registration calls them in
// the component's order.
void register_ATTRIB_ZM_restore();
void register_ATTRIB_ZM_AGGR_restore();
void register_ATTRIB_ZM_ENT_restore();
