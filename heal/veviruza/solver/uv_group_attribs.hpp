#pragma once
// The membership of a surface in an unstable-vertex group, and the surface
// attribute of the unstable-vertex graph's surface nodes.
//
// Surfaces that must meet in one point, or that the solver made tangent to
// one another, move together: they form a cellular-topology GROUP, and each
// member carries an ATTRIB_ZM_UVERTEX_GROUP naming the group and the
// representative surface that stands for the whole group in the tangency
// graph. The representative is working state and is not saved: a restored
// attribute has none, and so have members a merge without representative
// moved; users of the groups must cope with a null representative.
//
// Groups are working objects of the solver. Losing a member's attribute
// takes the member out of its group, and the group goes with its last
// member, so that neither lost owners nor empty groups stay in the model
// and its saves.

#include "heal/veviruza/solver/snap_attribs.hpp"
#include "platform/cellular/group.hpp"

class SURFACE;

extern int ATTRIB_ZM_UVERTEX_GROUP_TYPE;
inline constexpr int ATTRIB_ZM_UVERTEX_GROUP_LEVEL = 4;

class ATTRIB_ZM_UVERTEX_GROUP : public ATTRIB_GROUP {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_UVERTEX_GROUP)
  public:
    // Membership of the owner in the group (the group gains the owner); no
    // representative.
    explicit ATTRIB_ZM_UVERTEX_GROUP(ENTITY* owner = nullptr, GROUP* group = nullptr);

    // Null when not set.
    SURFACE* get_representative() const { return representative_; }
    // Backed up.
    void set_representative(SURFACE* surface);

    int is_deepcopyable() const override { return 0; }
    int pattern_compatible() const override { return 1; }
    // The owner leaves the group; an empty group is lost as well.
    void lose() override;
    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const override;
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;
    void copy_pointers_under_this(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) override;

  private:
    SURFACE* representative_ = nullptr;
};

int is_ATTRIB_ZM_UVERTEX_GROUP(const ENTITY* e);

// The entity's group attribute, or null.
ATTRIB_ZM_UVERTEX_GROUP* zm_find_uvertex_group_attrib(const ENTITY* entity);
// The group the entity's attribute names; null when the entity has none.
GROUP* zm_uvertex_group_of(const ENTITY* entity);
// Every member of B's group moves into A's group and takes A's
// representative. Nothing happens when either has no group or both share
// one.
void zm_merge_uvertex_groups_with_rep(ENTITY* a, ENTITY* b);
// The same, but the moved members have no representative.
void zm_merge_uvertex_groups(ENTITY* a, ENTITY* b);

extern int ATTRIB_ZM_UNSTABLE_SURF_TYPE;
inline constexpr int ATTRIB_ZM_UNSTABLE_SURF_LEVEL = 4;

// The snap attribute an unstable-vertex surface node puts on the first
// surface of its group; it behaves as its base in every respect.
class ATTRIB_ZM_UNSTABLE_SURF : public ATTRIB_ZM_SURFACE_SNAP {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_UNSTABLE_SURF)
  public:
    // An attribute without a node.
    explicit ATTRIB_ZM_UNSTABLE_SURF(SURFACE* surface = nullptr);
    // The node's own attribute, taking a use of the node.
    ATTRIB_ZM_UNSTABLE_SURF(SURFACE* surface, ZM_SurfSnap* node);

    // The surface's attribute of this class, or null.
    static ATTRIB_ZM_UNSTABLE_SURF* find(const SURFACE* surface);
};

int is_ATTRIB_ZM_UNSTABLE_SURF(const ENTITY* e);

void register_ATTRIB_ZM_UVERTEX_GROUP_restore();
void register_ATTRIB_ZM_UNSTABLE_SURF_restore();
