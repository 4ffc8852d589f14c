#include "heal/veviruza/solver/unstable_surface_node.hpp"

#include <new>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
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

int ZM_Unstable_SurfSnap::snap_out(ZM_Snap_Type) {
    return 0;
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
