#pragma once
// ZM_Unstable_SurfSnap: the tangency-graph node of the surface group of an
// unstable vertex (a vertex where more than three analytic faces meet).
//
// The node is made on one surface of the group; that surface carries the
// group membership (ATTRIB_ZM_UVERTEX_GROUP), whose GROUP lists the members,
// and the node's own snap attribute, an ATTRIB_ZM_UNSTABLE_SURF. The node
// records which member surfaces were paired with which neighbour surfaces
// when the graph was built, so that a neighbour node is fitted to the
// members it meets, not to the whole group. When it snaps, it moves every
// member but its own surface by one common transform.
//
// Only the class names are saved: a restored node has no pairs, and a copy
// keeps its pairs, naming the copies of the surfaces.

#include <utility>

#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/base/containers.hpp"

class GROUP;

extern int ZM_Unstable_SurfSnap_TYPE;
inline constexpr int ZM_Unstable_SurfSnap_LEVEL = 5;

class ZM_Unstable_SurfSnap : public ZM_SurfSnap {
    ATTRIB_ZM_FUNCTIONS(ZM_Unstable_SurfSnap)
  public:
    // A node without a surface, for restores and copies.
    ZM_Unstable_SurfSnap();
    // The node of the group of `surface`: puts the node's unstable-surface
    // attribute on the surface.
    explicit ZM_Unstable_SurfSnap(SURFACE* surface);

    // The unstable tag of the aggregate of the node's body; null while the
    // body has none.
    const ZM_SurfSnap_Node_Type* type() const override;

    // Backed up: records the pair (a, b); its index among the pairs.
    int add_pair(SURFACE* a, SURFACE* b);
    // 1 when (a, b) or (b, a) is recorded.
    int has_pair(const SURFACE* a, const SURFACE* b) const;
    int pair_count() const { return static_cast<int>(pairs_.size()); }
    // Appends to `out` the partner of `s` in every pair that holds it (each
    // once); the number of such pairs.
    int partners_of_surface(const SURFACE* s, ENTITY_LIST& out) const;
    // The partners of the other node's surface, or for another unstable
    // node of every member of its group, summed over those surfaces; 0 for
    // this node itself and for other kinds of node.
    int partners_of_node(const ZM_GNode* other, ENTITY_LIST& out) const;

    // The GROUP of the node's surface, or null.
    GROUP* group() const;

    // 1 when the members were in place or were moved, 0 otherwise (nothing
    // moves then).
    int snap_out(ZM_Snap_Type kind) override;

    // The surface node's cleanup, then the pairs go.
    void cleanup() override;

    void add_to_list(ENTITY_LIST& list) const override;
    void copy_from(ENTITY_LIST& list, const ZM_GNode* from) override;
    void fix_from_array(int count, ENTITY** array) override;

  private:
    qstd::qor_vector<std::pair<SURFACE*, SURFACE*>> pairs_;
};

int is_ZM_Unstable_SurfSnap(const ENTITY* e);

void register_ZM_Unstable_SurfSnap_restore();
