/*
 * Ties surfaces and vertices to solver graph nodes through attributes that hold a counted
 * reference, and keeps a list of faces on a surface in a third attribute. Both snap attributes
 * leave the counted pointer to one shared helper, whose pointer field carries an array index while
 * a copy or restore is under way. A copy runs copy_scan to gather entities, copy_common to turn
 * pointers into list positions, and fix_common to turn positions into the new entities. The
 * pointer must not be followed between the last two steps.
 */
#include "heal/veviruza/solver/snap_attribs.hpp"

#include <new>

#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/solver/graph_node.hpp"
#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_SURFACE_SNAP_TYPE = 0;
int ATTRIB_ZM_VERTEX_SNAP_TYPE = 0;
int ATTRIB_ZM_FACE_MARKER_TYPE = 0;
restore_subclasses ATTRIB_ZM_SURFACE_SNAP_subclasses;
restore_subclasses ATTRIB_ZM_VERTEX_SNAP_subclasses;
restore_subclasses ATTRIB_ZM_FACE_MARKER_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/solver/snap_attribs";
// The save names are part of the saved format as it stands, spelling and all.
constexpr const char* surface_save_name = "surface_snape_node";
constexpr const char* vertex_save_name = "vertex_snape_node";
constexpr const char* marker_save_name = "face_marker_on_surface";
}  // namespace

// -------- the node reference --------

void zm_snap_node_ref::attach(ZM_GNode* node) {
    // A node already held is overwritten without giving its use back, so the reference must be
    // empty here; both callers are constructors, where it still is.
    node_ = node;
    if (node_ != nullptr) {
        node_->add();
    }
}

void zm_snap_node_ref::detach() {
    if (node_ != nullptr) {
        node_->remove(0);
        // Forgetting the node makes a second detach do nothing, so one use is given back only
        // once.
        node_ = nullptr;
    }
}

void zm_snap_node_ref::scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    if (node_ != nullptr && reason != SCAN_SAVE) {
        list.add(node_);
    }
}

void zm_snap_node_ref::to_index(const ENTITY_LIST& list, const zm_snap_node_ref& from) {
    // The lookup uses the source's node, not this one's. A node at position 2 of the list is
    // stored as index 2, and fix later replaces it with entry 2 of the array.
    node_ = zm_graph_index_of(list, from.node_);
}

void zm_snap_node_ref::fix(ENTITY* array[], int count, int level, int type) {
    node_ = static_cast<ZM_GNode*>(
        entity_from_index(array, count, pointer_as_index(node_), level, type));
}

void zm_snap_node_ref::set_restored() {
    // A plain null will not do, because the fix-up reads this field as an index and 0 is the
    // position of an array's first entry.
    node_ = persistence::index_pointer<ZM_GNode>(-1);
}

void zm_snap_node_ref::take_copy_use(SCAN_TYPE reason) {
    // This must run after fix, since until then the field holds an index and calling add through
    // it would follow a bad pointer. Reasons other than a copy leave the count alone.
    if (node_ != nullptr && reason == SCAN_COPY) {
        node_->add();
    }
}

// -------- ATTRIB_ZM_SURFACE_SNAP --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_SURFACE_SNAP, ATTRIB_ZM, ATTRIB_ZM_SURFACE_SNAP_LEVEL, surface_save_name,
                 source_file, ATTRIB_ZM_subclasses)

ATTRIB_ZM_SURFACE_SNAP::ATTRIB_ZM_SURFACE_SNAP(SURFACE* surface) : ATTRIB_ZM(surface) {}

ATTRIB_ZM_SURFACE_SNAP::ATTRIB_ZM_SURFACE_SNAP(SURFACE* surface, ZM_SurfSnap* node)
    : ATTRIB_ZM(surface) {
    node_.attach(node);
}

ATTRIB_ZM_SURFACE_SNAP* ATTRIB_ZM_SURFACE_SNAP::get_snap_node(const SURFACE* surface) {
    if (surface == nullptr) {
        return nullptr;
    }
    return static_cast<ATTRIB_ZM_SURFACE_SNAP*>(
        find_leaf_attrib(surface, ATTRIB_ZM_SURFACE_SNAP_TYPE));
}

ZM_SurfSnap* ATTRIB_ZM_SURFACE_SNAP::get_zm_surf_snap() const {
    // The cast relies on two rules: the constructor that stores a node accepts only a ZM_SurfSnap,
    // and fix_common checks the restored or copied entity against that type.
    return static_cast<ZM_SurfSnap*>(node_.get());
}

void ATTRIB_ZM_SURFACE_SNAP::free_surf_snap() {
    backup();
    if (ZM_SurfSnap* node = get_zm_surf_snap()) {
        // Passing this attribute tells the node which one to forget. The pointer on this side
        // stays set, which lets lose still detach it afterwards.
        node->forget_surface_attrib(this);
    }
}

void ATTRIB_ZM_SURFACE_SNAP::lose() {
    if (is_lost()) {
        return;
    }
    // The node has to be told before detach, because detach clears the pointer that free_surf_snap
    // needs to reach it.
    free_surf_snap();
    node_.detach();
    ATTRIB_ZM::lose();
}

void ATTRIB_ZM_SURFACE_SNAP::save_common(entity_writer& out) const {
    // Only the id, the level and the base's data are written; the node reference leaves no trace
    // in the saved record, so restore_common has nothing to read for it.
    out.write_id_level(surface_save_name, ATTRIB_ZM_SURFACE_SNAP_LEVEL);
    ATTRIB_ZM::save_common(out);
}

void ATTRIB_ZM_SURFACE_SNAP::restore_common(entity_reader& in) {
    in.read_id_level(surface_save_name, ATTRIB_ZM_SURFACE_SNAP_LEVEL);
    ATTRIB_ZM::restore_common(in);
    // The base's fields come in first, then the node is marked absent for the fix_common that
    // follows.
    node_.set_restored();
}

void ATTRIB_ZM_SURFACE_SNAP::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_ZM::copy_scan(list, reason);
    node_.scan(list, reason);
}

void ATTRIB_ZM_SURFACE_SNAP::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                         int flags, SCAN_TYPE reason) {
    ATTRIB_ZM::copy_common(list, from, map, flags, reason);
    node_.to_index(list, static_cast<const ATTRIB_ZM_SURFACE_SNAP*>(from)->node_);
}

void ATTRIB_ZM_SURFACE_SNAP::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM::fix_common(array, count, reason);
    // The backup comes before the index is replaced, so that the change to the node field is
    // covered by it.
    backup();
    node_.fix(array, count, ZM_SurfSnap_LEVEL, ZM_SurfSnap_TYPE);
    node_.take_copy_use(reason);
}

// -------- ATTRIB_ZM_VERTEX_SNAP --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_VERTEX_SNAP, ATTRIB_ZM, ATTRIB_ZM_VERTEX_SNAP_LEVEL, vertex_save_name,
                 source_file, ATTRIB_ZM_subclasses)

ATTRIB_ZM_VERTEX_SNAP::ATTRIB_ZM_VERTEX_SNAP(VERTEX* vertex) : ATTRIB_ZM(vertex) {}

ATTRIB_ZM_VERTEX_SNAP::ATTRIB_ZM_VERTEX_SNAP(VERTEX* vertex, ZM_GNode* node) : ATTRIB_ZM(vertex) {
    node_.attach(node);
}

ATTRIB_ZM_VERTEX_SNAP* ATTRIB_ZM_VERTEX_SNAP::get_snap_node(const VERTEX* vertex) {
    if (vertex == nullptr) {
        return nullptr;
    }
    return static_cast<ATTRIB_ZM_VERTEX_SNAP*>(
        find_leaf_attrib(vertex, ATTRIB_ZM_VERTEX_SNAP_TYPE));
}

// The vertex node keeps no reference to its attribute that this class could
// clear; the backups make the call a change of both.
void ATTRIB_ZM_VERTEX_SNAP::free_vert_snap() {
    backup();
    if (ZM_GNode* node = node_.get()) {
        node->backup();
    }
}

void ATTRIB_ZM_VERTEX_SNAP::lose() {
    if (is_lost()) {
        return;
    }
    free_vert_snap();
    // As with the surface attribute, detaching comes last of the node steps: free_vert_snap backs
    // the node up while the pointer is still there, before its use count drops.
    node_.detach();
    ATTRIB_ZM::lose();
}

void ATTRIB_ZM_VERTEX_SNAP::save_common(entity_writer& out) const {
    out.write_id_level(vertex_save_name, ATTRIB_ZM_VERTEX_SNAP_LEVEL);
    ATTRIB_ZM::save_common(out);
}

void ATTRIB_ZM_VERTEX_SNAP::restore_common(entity_reader& in) {
    in.read_id_level(vertex_save_name, ATTRIB_ZM_VERTEX_SNAP_LEVEL);
    ATTRIB_ZM::restore_common(in);
    node_.set_restored();
}

void ATTRIB_ZM_VERTEX_SNAP::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_ZM::copy_scan(list, reason);
    node_.scan(list, reason);
}

void ATTRIB_ZM_VERTEX_SNAP::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                        int flags, SCAN_TYPE reason) {
    ATTRIB_ZM::copy_common(list, from, map, flags, reason);
    node_.to_index(list, static_cast<const ATTRIB_ZM_VERTEX_SNAP*>(from)->node_);
}

void ATTRIB_ZM_VERTEX_SNAP::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM::fix_common(array, count, reason);
    backup();
    node_.fix(array, count, ZM_GNode_LEVEL, ZM_GNode_TYPE);
    // A surface node is also a ZM_GNode and so passes the type test in fix; it has to be turned
    // away separately. The check precedes take_copy_use, so a rejected node gains no use.
    if (is_ZM_SurfSnap(node_.get())) {
        raise_bad_entity("ATTRIB_ZM_VERTEX_SNAP::fix_common", "a vertex node");
    }
    node_.take_copy_use(reason);
}

// -------- ATTRIB_ZM_FACE_MARKER --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_FACE_MARKER, ATTRIB_ZM, ATTRIB_ZM_FACE_MARKER_LEVEL, marker_save_name,
                 source_file, ATTRIB_ZM_subclasses)

ATTRIB_ZM_FACE_MARKER::ATTRIB_ZM_FACE_MARKER(SURFACE* surface, FACE* face) : ATTRIB_ZM(surface) {
    faces_.add(face);
}

void ATTRIB_ZM_FACE_MARKER::add_face(FACE* face) {
    backup();
    faces_.add(face);
}

ENTITY_LIST& ATTRIB_ZM_FACE_MARKER::faces() {
    // The caller changes the list outside this class, where no backup would follow, so it is made
    // before the reference is handed out. Readers should use face_list, which makes none.
    backup();
    return faces_;
}

void ATTRIB_ZM_FACE_MARKER::copy_from(const ENTITY_LIST& list, const ATTRIB_ZM_FACE_MARKER* other) {
    for (int i = 0; i < other->faces_.count(); ++i) {
        if (const ENTITY* face = other->faces_[i]) {
            pending_faces_.push_back(list.lookup(face));
        }
    }
}

void ATTRIB_ZM_FACE_MARKER::save_common(entity_writer& out) const {
    out.write_id_level(marker_save_name, ATTRIB_ZM_FACE_MARKER_LEVEL);
    ATTRIB_ZM::save_common(out);
}

void ATTRIB_ZM_FACE_MARKER::restore_common(entity_reader& in) {
    in.read_id_level(marker_save_name, ATTRIB_ZM_FACE_MARKER_LEVEL);
    ATTRIB_ZM::restore_common(in);
}

// The faces join copies; a save leaves them to the model that holds them.
void ATTRIB_ZM_FACE_MARKER::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_ZM::copy_scan(list, reason);
    if (reason == SCAN_SAVE) {
        return;
    }
    for (int i = 0; i < faces_.count(); ++i) {
        list.add(faces_[i]);
    }
}

void ATTRIB_ZM_FACE_MARKER::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                        int flags, SCAN_TYPE reason) {
    ATTRIB_ZM::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_FACE_MARKER*>(from);
    // The indices are appended by copy_from, so any left from before would come back as extra
    // faces at the fix-up.
    pending_faces_.clear();
    copy_from(list, source);
    // The list stays empty until fix_common fills it with the copied faces; the originals must not
    // remain among them.
    faces_.clear();
}

void ATTRIB_ZM_FACE_MARKER::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM::fix_common(array, count, reason);
    backup();
    for (const std::intptr_t index : pending_faces_) {
        // Each index is resolved as a FACE: pending indices 4 and 7 add entries 4 and 7 of the
        // array.
        faces_.add(entity_from_index(array, count, index, 1, FACE_TYPE));
    }
    // Emptied so that another fix-up does not resolve the same indices against a different array.
    pending_faces_.clear();
}
