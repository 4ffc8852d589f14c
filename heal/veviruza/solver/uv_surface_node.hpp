#pragma once
// ZM_UVSurfSnap: the surface node of the unstable-vertex graph, standing for
// a set of surfaces that move together, with the vertex nodes it must pass
// through as its out nodes.
//
// The node is made on the first surface of its set and puts an
// ATTRIB_ZM_UNSTABLE_SURF on it; it is of the plain kind. Its snap moves the
// set through the points its vertex nodes have fixed, or narrows their
// domains, by the UV-stage solves of the solver context.
//
// Only the class names are saved, and the two lists are working state: a
// restored or copied node has neither surfaces nor vertices.

#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/kernel/entity_list.hpp"

extern int ZM_UVSurfSnap_TYPE;
inline constexpr int ZM_UVSurfSnap_LEVEL = 5;

class ZM_UVSurfSnap : public ZM_SurfSnap {
    ATTRIB_ZM_FUNCTIONS(ZM_UVSurfSnap)
  public:
    // A node without a surface, for restores and copies.
    ZM_UVSurfSnap();
    // The node of a set whose first surface is `surface`: puts the node's
    // unstable-surface attribute on it.
    explicit ZM_UVSurfSnap(SURFACE* surface);

    // Backed up; each surface is listed once.
    void add_surface(SURFACE* surface);
    // The first surface, or null.
    SURFACE* get_first_surface() const;
    int get_surface_count() const { return surfaces_.iteration_count(); }
    // Appends every surface of the set.
    void get_surfaces(ENTITY_LIST& out) const;
    const ENTITY_LIST& surfaces() const { return surfaces_; }
    // Backed up: the surface list, for change.
    ENTITY_LIST& get_surface_list();
    int get_vertex_count() const { return vertices_.iteration_count(); }
    void get_vertices(ENTITY_LIST& out) const;

    // Fits the set to its out nodes (the vertex nodes) by the UV-stage
    // solve; on a move every surface of the set moves and the context's
    // UV-moved flag is set. 1 when the set was in place or was moved.
    int snap_out(ZM_Snap_Type kind) override;

    // The surface node's cleanup, then both lists are emptied.
    void cleanup() override;

    void copy_from(ENTITY_LIST& list, const ZM_GNode* from) override;

  private:
    ENTITY_LIST vertices_;
    ENTITY_LIST surfaces_;
};

int is_ZM_UVSurfSnap(const ENTITY* e);

void register_ZM_UVSurfSnap_restore();
