#pragma once
// ZM_SurfSnap: the tangency-graph node of one analytic SURFACE.
//
// The node reaches its SURFACE through the ATTRIB_ZM_SURFACE_SNAP it puts on
// it (the surface is the attribute's owner), carries the transform the
// tangent stage found for the surface and a node tolerance that caps the
// solver's limits when the node snaps. When the snapper reaches the node,
// snap_out moves the SURFACE so that it becomes tangent to the neighbours
// its arcs point to, trying in turn all neighbour groups at once, each group
// alone, and (when asked) each neighbour surface alone; each try gets one
// retry at widened limits. A node that finds no move leaves its SURFACE as
// it was.
//
// Only the class names are saved: a restored node has the identity
// transform, no node tolerance (-1) and no attribute.

#include "heal/veviruza/solver/graph_node.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"

class ATTRIB_ZM_SURFACE_SNAP;
class SURFACE;
struct ZM_SurfSnap_Node_Type;

extern int ZM_SurfSnap_TYPE;
inline constexpr int ZM_SurfSnap_LEVEL = 4;

class ZM_SurfSnap : public ZM_GNode {
    ATTRIB_ZM_FUNCTIONS(ZM_SurfSnap)
  public:
    // A node without a surface, for restores and copies.
    ZM_SurfSnap();
    // The node of the surface: puts the surface's snap attribute on it.
    explicit ZM_SurfSnap(SURFACE* surface);

    // The node's kind: the plain-node tag of the analytic aggregate of the
    // node's body; null while the body has none.
    virtual const ZM_SurfSnap_Node_Type* type() const;
    // Does nothing: surface nodes receive no moves from their neighbours.
    virtual void snap_in(ZM_Snap_Type kind);

    const ZM_Trans& get_transformation() const { return transformation_; }
    // Backed up.
    void set_transformation(const ZM_Trans& transformation);
    // -1 while unset.
    double get_node_tol() const { return node_tol_; }
    // Backed up.
    void set_node_tol(double tol);

    ATTRIB_ZM_SURFACE_SNAP* surface_attrib() const { return surface_attrib_; }
    // The SURFACE the node stands for: its attribute's owner, or null.
    SURFACE* owner_surface() const;
    // Backed up with the attribute: the attribute lets the node go (and its
    // use), and the node forgets the attribute.
    void free_surface_snap();

    // 1 when the surface is in place or was moved, 0 when no move was found
    // (the surface is then unchanged).
    int snap_out(ZM_Snap_Type kind) override;
    // 1 unless a solve of the surface against the surface of an out node
    // asks for a move (2) or finds none (3).
    int check_snapping();

    // The lists go, then the attribute is freed and lost.
    void cleanup() override;
    // The attribute goes with the node.
    void lose() override;

    void add_to_list(ENTITY_LIST& list) const override;
    void copy_from(ENTITY_LIST& list, const ZM_GNode* from) override;
    void fix_from_array(int count, ENTITY** array) override;

  protected:
    // For a subclass whose surface carries a snap attribute of a subclass:
    // the node keeps `attrib`, which the subclass made on its surface with
    // this node (taking the node's use). Only a node without an attribute
    // takes one.
    void adopt_surface_attrib(ATTRIB_ZM_SURFACE_SNAP* attrib);

  private:
    friend class ATTRIB_ZM_SURFACE_SNAP;
    // Backed up: the attribute's own free step; the node forgets it.
    void forget_surface_attrib(const ATTRIB_ZM_SURFACE_SNAP* attrib);
    // Frees the attribute and loses it.
    void lose_surface_attrib();

    ATTRIB_ZM_SURFACE_SNAP* surface_attrib_ = nullptr;
    ZM_Trans transformation_;
    double node_tol_ = -1.0;
};

int is_ZM_SurfSnap(const ENTITY* e);

// 1 when the kind is the tag at that address; kinds compare by address.
int zm_same_node_type(const ZM_SurfSnap_Node_Type* kind, const void* tag);
