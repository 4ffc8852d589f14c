/*
 * Keeps the two-way link between a graph node and the snap attribute on its SURFACE, and carries
 * that link through backup, loss, copy and restore. The surface itself is not stored: it is read
 * each time as the attribute's owner. A copy goes in two steps, copy_from writing list indexes
 * into the pointer field and fix_from_array turning them back into pointers, so the field must not
 * be followed in between.
 */
#include "heal/veviruza/solver/surface_snap_node.hpp"

#include <new>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/save_restore.hpp"

int ZM_SurfSnap_TYPE = 0;
restore_subclasses ZM_SurfSnap_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/solver/surface_snap_node";
constexpr const char* save_name = "ZM_SurfSnap";
}  // namespace

ATTRIB_ZM_DEFINE(ZM_SurfSnap, ZM_GNode, ZM_SurfSnap_LEVEL, save_name, source_file,
                 ZM_GNode_subclasses)

ZM_SurfSnap::ZM_SurfSnap() = default;

ZM_SurfSnap::ZM_SurfSnap(SURFACE* surface)
    : surface_attrib_(new (source_file, __LINE__) ATTRIB_ZM_SURFACE_SNAP(surface, this)) {}

const ZM_SurfSnap_Node_Type* ZM_SurfSnap::type() const {
    const ATTRIB_ZM_AGGR_ANALYTIC* aggr = find_aggr_analytic(get_body());
    return aggr == nullptr ? nullptr : aggr->plain_node_tag();
}

int zm_same_node_type(const ZM_SurfSnap_Node_Type* kind, const void* tag) {
    // A null kind matches nothing, not even a null tag, so a body without the aggregate has no
    // plain nodes.
    return kind != nullptr && kind == tag ? 1 : 0;
}

void ZM_SurfSnap::snap_in(ZM_Snap_Type) {}

void ZM_SurfSnap::set_transformation(const ZM_Trans& transformation) {
    backup();
    transformation_ = transformation;
}

void ZM_SurfSnap::set_node_tol(double tol) {
    backup();
    node_tol_ = tol;
}

SURFACE* ZM_SurfSnap::owner_surface() const {
    if (surface_attrib_ == nullptr) {
        return nullptr;
    }
    ENTITY* owner = surface_attrib_->owner();
    return is_SURFACE(owner) ? static_cast<SURFACE*>(owner) : nullptr;
}

void ZM_SurfSnap::adopt_surface_attrib(ATTRIB_ZM_SURFACE_SNAP* attrib) {
    if (surface_attrib_ == nullptr) {
        surface_attrib_ = attrib;
    }
}

void ZM_SurfSnap::forget_surface_attrib(const ATTRIB_ZM_SURFACE_SNAP* attrib) {
    // Another attribute's call changes nothing and takes no backup.
    if (surface_attrib_ == attrib) {
        backup();
        surface_attrib_ = nullptr;
    }
}

void ZM_SurfSnap::free_surface_snap() {
    backup();
    if (surface_attrib_ != nullptr) {
        // The attribute is reached through the node's own pointer, so its backup and its detach
        // must both come before that pointer is cleared.
        surface_attrib_->backup();
        surface_attrib_->node_.detach();
        surface_attrib_ = nullptr;
    }
}

void ZM_SurfSnap::lose_surface_attrib() {
    // The local copy is needed because freeing the attribute can clear surface_attrib_ through
    // forget_surface_attrib, and lose() still has to reach it.
    if (ATTRIB_ZM_SURFACE_SNAP* attrib = surface_attrib_) {
        attrib->free_surf_snap();
        attrib->lose();
    }
}

void ZM_SurfSnap::cleanup() {
    ZM_GNode::cleanup();
    lose_surface_attrib();
}

void ZM_SurfSnap::lose() {
    if (is_lost()) {
        return;
    }
    lose_surface_attrib();
    ZM_GNode::lose();
}

// Only the names are saved; see the header.
void ZM_SurfSnap::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ZM_SurfSnap_LEVEL);
    ZM_GNode::save_common(out);
}

void ZM_SurfSnap::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ZM_SurfSnap_LEVEL);
    ZM_GNode::restore_common(in);
    // Index -1 stands for no entity; fix_from_array later turns it into null.
    surface_attrib_ = persistence::index_pointer<ATTRIB_ZM_SURFACE_SNAP>(-1);
}

void ZM_SurfSnap::add_to_list(ENTITY_LIST& list) const {
    ZM_GNode::add_to_list(list);
    list.add(surface_attrib_);
}

void ZM_SurfSnap::copy_from(ENTITY_LIST& list, const ZM_GNode* from) {
    ZM_GNode::copy_from(list, from);
    const auto* source = static_cast<const ZM_SurfSnap*>(from);
    // The index refers to the list that add_to_list helped fill, which is why the attribute is
    // added there.
    surface_attrib_ = zm_graph_index_of(list, source->surface_attrib_);
    transformation_ = source->transformation_;
    node_tol_ = source->node_tol_;
}

void ZM_SurfSnap::fix_from_array(int count, ENTITY** array) {
    ZM_GNode::fix_from_array(count, array);
    surface_attrib_ = static_cast<ATTRIB_ZM_SURFACE_SNAP*>(
        entity_from_index(array, count, pointer_as_index(surface_attrib_),
                          ATTRIB_ZM_SURFACE_SNAP_LEVEL, ATTRIB_ZM_SURFACE_SNAP_TYPE));
}
