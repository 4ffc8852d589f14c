/*
 * Records which surfaces of an unstable vertex's group were paired with which neighbours, and uses
 * the pairs to fit the group by one common transform. snap_out reads them from both sides: this
 * node's pairs for a plain neighbour, the neighbour's pairs when that node is unstable too. In a
 * copy, add_to_list first collects the paired surfaces, copy_from stores their list indices in
 * place of pointers, and fix_from_array turns these back; in between no pair may be dereferenced.
 */
#include "heal/veviruza/solver/unstable_surface_node.hpp"

#include <new>
#include <utility>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/surface_snap_pack_impl.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "platform/cellular/group.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/save_restore.hpp"

int ZM_Unstable_SurfSnap_TYPE = 0;
restore_subclasses ZM_Unstable_SurfSnap_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/solver/unstable_surface_node";
constexpr const char* save_name = "ZM_Unstable_SurfSnap";
}  // namespace

ATTRIB_ZM_DEFINE(ZM_Unstable_SurfSnap, ZM_SurfSnap, ZM_Unstable_SurfSnap_LEVEL, save_name,
                 source_file, ZM_SurfSnap_subclasses)

ZM_Unstable_SurfSnap::ZM_Unstable_SurfSnap() = default;

ZM_Unstable_SurfSnap::ZM_Unstable_SurfSnap(SURFACE* surface) {
    adopt_surface_attrib(new (source_file, __LINE__) ATTRIB_ZM_UNSTABLE_SURF(surface, this));
}

const ZM_SurfSnap_Node_Type* ZM_Unstable_SurfSnap::type() const {
    const ATTRIB_ZM_AGGR_ANALYTIC* aggr = find_aggr_analytic(get_body());
    return aggr == nullptr ? nullptr : aggr->unstable_node_tag();
}

// The backup precedes the change so that a roll-back can bring the old list back. Duplicates are
// not filtered: the same pair added twice to an empty list gets indices 0 and 1.
int ZM_Unstable_SurfSnap::add_pair(SURFACE* a, SURFACE* b) {
    backup();
    pairs_.emplace_back(a, b);
    return static_cast<int>(pairs_.size()) - 1;
}

int ZM_Unstable_SurfSnap::has_pair(const SURFACE* a, const SURFACE* b) const {
    for (const auto& [first, second] : pairs_) {
        if ((first == a && second == b) || (first == b && second == a)) {
            return 1;
        }
    }
    return 0;
}

// The result counts pairs, not entries of out: with (s, p) and (p, s) both recorded it is 2,
// though p is listed once.
int ZM_Unstable_SurfSnap::partners_of_surface(const SURFACE* s, ENTITY_LIST& out) const {
    int matches = 0;
    for (const auto& [first, second] : pairs_) {
        if (first == s) {
            out.add(second);
            ++matches;
        } else if (second == s) {
            out.add(first);
            ++matches;
        }
    }
    return matches;
}

int ZM_Unstable_SurfSnap::partners_of_node(const ZM_GNode* other, ENTITY_LIST& out) const {
    if (other == this || !is_ZM_SurfSnap(other)) {
        return 0;
    }
    if (!is_ZM_Unstable_SurfSnap(other)) {
        return partners_of_surface(static_cast<const ZM_SurfSnap*>(other)->owner_surface(), out);
    }
    const GROUP* members = static_cast<const ZM_Unstable_SurfSnap*>(other)->group();
    if (members == nullptr) {
        return 0;
    }
    // A pair whose two surfaces both belong to the other group is met from each end and adds 2 to
    // the sum, so the result can exceed the number of pairs.
    int matches = 0;
    for (int i = 0; i < members->count(); ++i) {
        if (is_SURFACE(members->member(i))) {
            matches += partners_of_surface(static_cast<const SURFACE*>(members->member(i)), out);
        }
    }
    return matches;
}

GROUP* ZM_Unstable_SurfSnap::group() const {
    return zm_uvertex_group_of(owner_surface());
}

namespace {

// Result 1 means the surfaces already fit, 2 that a transform is still to be applied; other values
// count as failure.
bool found(int result) {
    return result == 1 || result == 2;
}

// One step of the ladder on every pack in turn.
int first_satisfied(const std::vector<zm_snap_surface_pack>& packs,
                    int (*attempt)(const zm_snap_surface_pack&, ZM_Trans&), ZM_Trans& out) {
    return zm_first_satisfied(
        static_cast<int>(packs.size()),
        [&](int i, ZM_Trans& t) { return attempt(packs[static_cast<std::size_t>(i)], t); }, out);
}

}  // namespace

// One pack for every member but the node's own surface. A plain out node
// constrains the members paired with its surface; an unstable out node
// constrains every member by the partners it recorded with this node, and
// lets the node go on to single members. With more than one constrained
// member and no such node, no common move can be trusted: nothing moves.
int ZM_Unstable_SurfSnap::snap_out(ZM_Snap_Type kind) {
    const GROUP* members = group();
    const SURFACE* own = owner_surface();
    if (members == nullptr || members->count() < 2) {
        return 0;
    }
    std::vector<zm_snap_surface_pack> packs;
    int constrained = 0;
    const ENTITY_LIST& outs = out_nodes();
    for (int m = 0; m < members->count(); ++m) {
        ENTITY* member = members->member(m);
        // The packs are also the surfaces moved at the end, so skipping the own surface here is
        // what keeps it fixed.
        if (!is_SURFACE(member) || member == own ||
            !static_cast<SURFACE*>(member)->has_equation()) {
            continue;
        }
        zm_snap_surface_pack pack;
        pack.surface = static_cast<SURFACE*>(member);
        pack.node_tol = get_node_tol();
        pack.context_node = this;
        for (int i = 0; i < outs.count(); ++i) {
            if (!is_ZM_SurfSnap(outs[i])) {
                continue;
            }
            ENTITY_LIST partners;
            if (is_ZM_Unstable_SurfSnap(outs[i])) {
                // The answer does not depend on member, so one such neighbour constrains every
                // pack: a group of four usable surfaces gives three packs and constrained reaches
                // 3, yet the test below lets it through because kind has changed.
                static_cast<const ZM_Unstable_SurfSnap*>(outs[i])->partners_of_node(this, partners);
                if (partners.iteration_count() > 0) {
                    pack.groups.push_back(partners);
                    kind = ZM_SNAP_TRY_MEMBERS;
                }
            } else if (partners_of_node(static_cast<const ZM_GNode*>(outs[i]), partners) > 0 &&
                       partners.lookup(member) >= 0) {
                // The member is fitted to the neighbour's own surface; the partners only decide
                // whether the two meet.
                ENTITY_LIST neighbour;
                neighbour.add(static_cast<ZM_SurfSnap*>(outs[i])->owner_surface());
                pack.groups.push_back(neighbour);
            }
        }
        // A pack counts once however many groups it has. One without groups is kept too, since it
        // must follow the common move.
        constrained += pack.groups.empty() ? 0 : 1;
        packs.push_back(std::move(pack));
    }
    if (constrained > 1 && kind == ZM_SNAP_GROUPS_ONLY) {
        return 0;
    }
    ZM_Trans out;
    int result = first_satisfied(packs, zm_pack_snap_together, out);
    if (!found(result)) {
        set_snap_outcome(0);
        result = first_satisfied(packs, zm_pack_snap_by_group, out);
    }
    if (!found(result)) {
        result = first_satisfied(packs, zm_pack_snap_by_member, out);
    }
    // With result 1 the equations stay untouched. Each surface is backed up before its equation is
    // changed, so that a roll-back can undo the move.
    if (result == 2) {
        set_surface_modify(1);
        for (const zm_snap_surface_pack& pack : packs) {
            pack.surface->backup();
            zm_transform_surface(pack.surface->equation_for_update(), out);
        }
    }
    return found(result) ? 1 : 0;
}

void ZM_Unstable_SurfSnap::cleanup() {
    backup();
    ZM_SurfSnap::cleanup();
    pairs_.clear();
}

// Only the names are saved; see the header.
void ZM_Unstable_SurfSnap::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ZM_Unstable_SurfSnap_LEVEL);
    ZM_SurfSnap::save_common(out);
}

// Reads in the order save_common writes: the level first, then the base data. No pairs follow, so
// the list is emptied.
void ZM_Unstable_SurfSnap::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ZM_Unstable_SurfSnap_LEVEL);
    ZM_SurfSnap::restore_common(in);
    pairs_.clear();
}

void ZM_Unstable_SurfSnap::add_to_list(ENTITY_LIST& list) const {
    ZM_SurfSnap::add_to_list(list);
    for (const auto& [first, second] : pairs_) {
        list.add(first);
        list.add(second);
    }
}

// The cast is unchecked, so from must be an unstable node. The index pairs are built aside and
// moved in last, which leaves the source list unchanged while it is read.
void ZM_Unstable_SurfSnap::copy_from(ENTITY_LIST& list, const ZM_GNode* from) {
    ZM_SurfSnap::copy_from(list, from);
    const auto* source = static_cast<const ZM_Unstable_SurfSnap*>(from);
    qstd::qor_vector<std::pair<SURFACE*, SURFACE*>> indexed;
    for (const auto& [first, second] : source->pairs_) {
        indexed.emplace_back(zm_graph_index_of(list, first), zm_graph_index_of(list, second));
    }
    pairs_ = std::move(indexed);
}

void ZM_Unstable_SurfSnap::fix_from_array(int count, ENTITY** array) {
    ZM_SurfSnap::fix_from_array(count, array);
    auto surface_at = [&](const SURFACE* index) {
        return static_cast<SURFACE*>(
            entity_from_index(array, count, pointer_as_index(index), 1, SURFACE_TYPE));
    };
    for (auto& [first, second] : pairs_) {
        first = surface_at(first);
        second = surface_at(second);
    }
}
