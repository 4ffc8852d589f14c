#pragma once
// ZM_UV_GArc_Snap: the arc of the unstable-vertex graph, from a vertex node
// (ZM_UVertSnap) to a surface-set node (ZM_UVSurfSnap).
//
// It orients itself by its own rules rather than as asked. set_direction
// makes a vertex node receive its arcs until only one of its neighbours is
// not an in-neighbour, and the next arc leave it. force_direction takes the
// asked sense, but leaves the arc undirected when the vertex node would be
// fitted to more than three surfaces: its solve takes one to three.
// UV arcs save as the plain arc does, under "ZM_GArc", and a restored one
// has no ends.

#include "heal/veviruza/solver/graph_arc.hpp"

class ZM_UVertSnap;
class ZM_UVSurfSnap;

extern int ZM_UV_GArc_Snap_TYPE;
inline constexpr int ZM_UV_GArc_Snap_LEVEL = 4;

class ZM_UV_GArc_Snap : public ZM_GArc {
    ATTRIB_ZM_FUNCTIONS(ZM_UV_GArc_Snap)
  public:
    ZM_UV_GArc_Snap() = default;

    // A new arc from the vertex node to the surface node; like the snap
    // arc, it stores the direction but enters no in or out list.
    static ZM_UV_GArc_Snap* create(ZM_UVertSnap* vertex, ZM_UVSurfSnap* surfaces,
                                   ZM_GArcDir direction, ZM_GArcType type);

    // Backed up. The previous entries go; undirected adds none; otherwise
    // the sense follows the vertex node's counts, whatever `direction` says.
    void set_direction(ZM_GArcDir direction) override;
    // Backed up. The previous entries go; the asked sense, unless the
    // vertex node's out nodes and the surfaces it shares with the surface
    // node number more than three: the arc is then stored undirected.
    void force_direction(ZM_GArcDir direction) override;
    void cleanup() override;

  protected:
    ZM_UV_GArc_Snap(ZM_UVertSnap* vertex, ZM_UVSurfSnap* surfaces, ZM_GArcDir direction,
                    ZM_GArcType type);
};

int is_ZM_UV_GArc_Snap(const ENTITY* e);

void register_ZM_UV_GArc_Snap_restore();
