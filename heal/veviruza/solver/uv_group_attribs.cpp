/*
 * Keeps two kinds of attribute: one that ties an entity to a group and may name a representative
 * surface for it, and one that ties a surface to its snap node. A group lives as long as its
 * memberships: losing a membership takes the owner out, and the last one out loses the group.
 * Merging is built on that rule, so it gathers all it needs from the second group before it loses
 * the first membership. During copying the representative is held as a list index until fix_common
 * turns it back into a pointer.
 */
#include "heal/veviruza/solver/uv_group_attribs.hpp"

#include <new>
#include <vector>

#include "heal/veviruza/solver/graph_node.hpp"
#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/save_restore.hpp"

int ATTRIB_ZM_UVERTEX_GROUP_TYPE = 0;
int ATTRIB_ZM_UNSTABLE_SURF_TYPE = 0;
restore_subclasses ATTRIB_ZM_UVERTEX_GROUP_subclasses;
restore_subclasses ATTRIB_ZM_UNSTABLE_SURF_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/solver/uv_group_attribs";
// The two save names differ only in underscores against blanks; both are
// part of the saved format as it stands.
constexpr const char* group_save_name = "Unstable_Vertex_Group_Member";
constexpr const char* unstable_surf_save_name = "Unstable Vertex Group Member";
}  // namespace

// -------- ATTRIB_ZM_UVERTEX_GROUP --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_UVERTEX_GROUP, ATTRIB_GROUP, ATTRIB_ZM_UVERTEX_GROUP_LEVEL,
                 group_save_name, source_file, ATTRIB_GROUP_subclasses)

ATTRIB_ZM_UVERTEX_GROUP::ATTRIB_ZM_UVERTEX_GROUP(ENTITY* owner, GROUP* group)
    : ATTRIB_GROUP(owner, group) {}

void ATTRIB_ZM_UVERTEX_GROUP::set_representative(SURFACE* surface) {
    // The backup comes before the write so that a rollback can bring the former representative
    // back.
    backup();
    representative_ = surface;
}

void ATTRIB_ZM_UVERTEX_GROUP::lose() {
    if (is_lost()) {
        return;
    }
    // Group and owner are read before the base class loses the attribute, since they are needed
    // afterwards. In a group of two, the first loss leaves a count of 1 and the group stays; the
    // second brings it to 0 and the group goes too. The test for a lost group keeps this from
    // touching one that is already on its way out.
    GROUP* g = group();
    ENTITY* member = owner();
    ATTRIB_GROUP::lose();
    if (g != nullptr && !g->is_lost()) {
        g->remove(member);
        if (g->count() == 0) {
            g->lose();
        }
    }
}

// The representative is not saved: a restored attribute has none.
void ATTRIB_ZM_UVERTEX_GROUP::save_common(entity_writer& out) const {
    out.write_id_level(group_save_name, ATTRIB_ZM_UVERTEX_GROUP_LEVEL);
    ATTRIB_GROUP::save_common(out);
}

void ATTRIB_ZM_UVERTEX_GROUP::restore_common(entity_reader& in) {
    in.read_id_level(group_save_name, ATTRIB_ZM_UVERTEX_GROUP_LEVEL);
    ATTRIB_GROUP::restore_common(in);
    // The field must hold an index here, not a plain null, because fix_common passes it through
    // entity_from_index; -1 is the index for no entity.
    representative_ = persistence::index_pointer<SURFACE>(-1);
}

void ATTRIB_ZM_UVERTEX_GROUP::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_GROUP::copy_scan(list, reason);
    // The representative is not written to the file, so a save scan must not pull its surface in
    // on this attribute's account.
    if (representative_ != nullptr && reason != SCAN_SAVE) {
        list.add(representative_);
    }
}

void ATTRIB_ZM_UVERTEX_GROUP::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                          int flags, SCAN_TYPE reason) {
    ATTRIB_GROUP::copy_common(list, from, map, flags, reason);
    // From here until fix_common the field holds a position in the list and must not be followed
    // as a pointer.
    representative_ =
        zm_graph_index_of(list, static_cast<const ATTRIB_ZM_UVERTEX_GROUP*>(from)->representative_);
}

void ATTRIB_ZM_UVERTEX_GROUP::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_GROUP::fix_common(array, count, reason);
    representative_ = static_cast<SURFACE*>(
        entity_from_index(array, count, pointer_as_index(representative_), 1, SURFACE_TYPE));
}

// Copies the attribute onto itself, which replaces its pointers by list indices in place. The
// backup has to come first, while the pointers are still real.
void ATTRIB_ZM_UVERTEX_GROUP::copy_pointers_under_this(ENTITY_LIST& list, SCAN_TYPE reason) {
    backup();
    copy_common(list, this, nullptr, 0, reason);
}

// -------- group operations --------

ATTRIB_ZM_UVERTEX_GROUP* zm_find_uvertex_group_attrib(const ENTITY* entity) {
    if (entity == nullptr) {
        return nullptr;
    }
    return static_cast<ATTRIB_ZM_UVERTEX_GROUP*>(
        find_leaf_attrib(entity, ATTRIB_ZM_UVERTEX_GROUP_TYPE));
}

GROUP* zm_uvertex_group_of(const ENTITY* entity) {
    const ATTRIB_ZM_UVERTEX_GROUP* attrib = zm_find_uvertex_group_attrib(entity);
    return attrib == nullptr ? nullptr : attrib->group();
}

namespace {

// Re-homes every member of B's group into A's. The members are taken from a
// copy of B's list made first, as each move takes its member out of B's
// group. B's group goes with its last membership, which may free it at once
// outside a bulletin board: it is not touched once memberships are lost.
// Members of B's group without a membership naming it (and B itself when it
// is not listed) are taken out or moved all the same.
void merge_uvertex_groups(ENTITY* a, ENTITY* b, bool keep_representative) {
    const ATTRIB_ZM_UVERTEX_GROUP* in_a = zm_find_uvertex_group_attrib(a);
    const ATTRIB_ZM_UVERTEX_GROUP* in_b = zm_find_uvertex_group_attrib(b);
    if (in_a == nullptr || in_b == nullptr) {
        return;
    }
    GROUP* ga = in_a->group();
    GROUP* gb = in_b->group();
    if (ga == nullptr || gb == nullptr || ga == gb) {
        return;
    }
    // Read while both groups are untouched. Members that move over all get this one surface, or
    // none, whatever they had before; the members already in A's group keep theirs.
    SURFACE* representative = keep_representative ? in_a->get_representative() : nullptr;
    std::vector<ENTITY*> members;
    for (int i = 0; i < gb->count(); ++i) {
        members.push_back(gb->member(i));
    }
    if (!gb->contains(b)) {
        members.push_back(b);
    }
    std::vector<ATTRIB_ZM_UVERTEX_GROUP*> memberships;
    for (ENTITY* member : members) {
        ATTRIB_ZM_UVERTEX_GROUP* old = zm_find_uvertex_group_attrib(member);
        // Only a membership that names B's group is kept for the loop below. One that names
        // another group is lost here, which also takes the member out of that group, and the
        // member is then removed from B's group by hand.
        if (old != nullptr && old->group() == gb) {
            memberships.push_back(old);
        } else {
            if (old != nullptr) {
                old->lose();
            }
            gb->remove(member);
        }
    }
    // With no membership left to lose, nothing below would empty B's group and end it, so it is
    // lost here.
    if (memberships.empty()) {
        gb->lose();
    }
    for (ATTRIB_ZM_UVERTEX_GROUP* old : memberships) {
        old->lose();
    }
    // The old memberships are all gone by now, so each member gets a single new one that names A's
    // group. Doing this inside the loop above would mix new attributes with old ones still waiting
    // to be lost.
    for (ENTITY* member : members) {
        auto* moved = new (source_file, __LINE__) ATTRIB_ZM_UVERTEX_GROUP(member, ga);
        moved->set_representative(representative);
    }
}

}  // namespace

void zm_merge_uvertex_groups_with_rep(ENTITY* a, ENTITY* b) {
    merge_uvertex_groups(a, b, true);
}

// Differs from the form above in that the moved members end up without a representative.
void zm_merge_uvertex_groups(ENTITY* a, ENTITY* b) {
    merge_uvertex_groups(a, b, false);
}

// -------- ATTRIB_ZM_UNSTABLE_SURF --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_UNSTABLE_SURF, ATTRIB_ZM_SURFACE_SNAP, ATTRIB_ZM_UNSTABLE_SURF_LEVEL,
                 unstable_surf_save_name, source_file, ATTRIB_ZM_SURFACE_SNAP_subclasses)

ATTRIB_ZM_UNSTABLE_SURF::ATTRIB_ZM_UNSTABLE_SURF(SURFACE* surface)
    : ATTRIB_ZM_SURFACE_SNAP(surface) {}

ATTRIB_ZM_UNSTABLE_SURF::ATTRIB_ZM_UNSTABLE_SURF(SURFACE* surface, ZM_SurfSnap* node)
    : ATTRIB_ZM_SURFACE_SNAP(surface, node) {}

ATTRIB_ZM_UNSTABLE_SURF* ATTRIB_ZM_UNSTABLE_SURF::find(const SURFACE* surface) {
    if (surface == nullptr) {
        return nullptr;
    }
    return static_cast<ATTRIB_ZM_UNSTABLE_SURF*>(
        find_leaf_attrib(surface, ATTRIB_ZM_UNSTABLE_SURF_TYPE));
}

void ATTRIB_ZM_UNSTABLE_SURF::save_common(entity_writer& out) const {
    // The level record goes out before the base class's data, and restore_common has to read the
    // two in the same order.
    out.write_id_level(unstable_surf_save_name, ATTRIB_ZM_UNSTABLE_SURF_LEVEL);
    ATTRIB_ZM_SURFACE_SNAP::save_common(out);
}

void ATTRIB_ZM_UNSTABLE_SURF::restore_common(entity_reader& in) {
    in.read_id_level(unstable_surf_save_name, ATTRIB_ZM_UNSTABLE_SURF_LEVEL);
    ATTRIB_ZM_SURFACE_SNAP::restore_common(in);
}
