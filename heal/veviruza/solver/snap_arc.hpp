#pragma once
// ZM_GArc_Snap: the arc between two surface nodes of the tangent stage.
//
// It behaves as the plain arc, except that create passes the direction on:
// the arc stores it, and it reaches the nodes' in and out lists only when
// set_direction or force_direction is called. Snap arcs save under the
// plain arc's name, "ZM_GArc", once at their own level and once at the
// base's, and a restored snap arc has no ends.

#include "heal/veviruza/solver/graph_arc.hpp"

class ZM_SurfSnap;

extern int ZM_GArc_Snap_TYPE;
inline constexpr int ZM_GArc_Snap_LEVEL = 4;

class ZM_GArc_Snap : public ZM_GArc {
    ATTRIB_ZM_FUNCTIONS(ZM_GArc_Snap)
  public:
    ZM_GArc_Snap() = default;
    ZM_GArc_Snap(ZM_SurfSnap* first, ZM_SurfSnap* second, ZM_GArcDir direction, ZM_GArcType type);

    static ZM_GArc_Snap* create(ZM_SurfSnap* first, ZM_SurfSnap* second, ZM_GArcDir direction,
                                ZM_GArcType type);
};

int is_ZM_GArc_Snap(const ENTITY* e);
