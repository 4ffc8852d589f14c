/*
 * Saves, restores and copies small healing attributes whose state is a few integers and, in three
 * of them, faces. The leaves of a pair share a base class that does the work and is handed the
 * leaf's save name. Setters call backup() before they change a field, so that a roll-back can
 * bring the old value back. A face field has two forms: a real pointer in normal use, and an index
 * in the pointer's bits after copy_common or restore_common. Until fix_common has turned the index
 * into a face, the field must not be dereferenced.
 */
#include "heal/veviruza/attrib/snap_attribs.hpp"

#include <cstdint>
#include <cstring>

#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_EDGE_COMP_TYPE = 0;
int ATTRIB_ZM_SCALE_SNAP_TYPE = 0;
int ATTRIB_ZM_NO_FACE_SNAP_TYPE = 0;
int ATTRIB_ZM_FACE_SNAP_TYPE = 0;
int ATTRIB_ZM_EDGE_FACE_SNAP_TYPE = 0;
int ATTRIB_ZM_INITIAL_EDGE_SNAP_TYPE = 0;

namespace {

restore_subclasses ATTRIB_ZM_EDGE_COMP_subclasses;
restore_subclasses ATTRIB_ZM_SCALE_SNAP_subclasses;
restore_subclasses ATTRIB_ZM_NO_FACE_SNAP_subclasses;
restore_subclasses ATTRIB_ZM_FACE_SNAP_subclasses;
restore_subclasses ATTRIB_ZM_EDGE_FACE_SNAP_subclasses;
restore_subclasses ATTRIB_ZM_INITIAL_EDGE_SNAP_subclasses;

constexpr const char* source_file = "heal/veviruza/attrib/snap_attribs";
// These strings go into the saved data through write_id_level and are passed to read_id_level on
// restore, so changing one changes the saved form. They need not resemble the class: the scale
// snap is saved as "face_scale".
constexpr const char* edge_comp_name = "edge_comp";
constexpr const char* scale_snap_name = "face_scale";
constexpr const char* no_face_snap_name = "no_face_snap";
constexpr const char* face_snap_name = "face_snapped";
constexpr const char* edge_face_snap_name = "edge_face";
constexpr const char* initial_edge_snap_name = "edge_init";

// While copying or restoring, a face field holds an index in its bits; these
// conversions never treat such a value as a face.
FACE* face_index_pointer(std::intptr_t index) {
    return reinterpret_cast<FACE*>(index);
}

// A face as its index in the copy list, the form the fix-up turns back.
FACE* face_as_index(const ENTITY_LIST& list, const FACE* face) {
    // Null needs a value of its own because index 0 is a real place in the list. A face at place 7
    // becomes the bits of 7, and no face becomes the bits of -1.
    return face_index_pointer(face == nullptr ? -1 : list.lookup(face));
}

// What read_ptr gives at this stage is an index, not an address. It is kept as it is, since the
// face it refers to can be looked up only once fix_common receives the array of entities.
FACE* face_read(entity_reader& in) {
    return face_index_pointer(reinterpret_cast<std::intptr_t>(in.read_ptr()));
}

// The face an index stands for; null stays null, a non-face raises the
// bad-entity error.
FACE* face_from_index(ENTITY* array[], int count, const FACE* index) {
    // The cast down to FACE relies on FACE_TYPE being checked by entity_from_index first.
    return static_cast<FACE*>(
        entity_from_index(array, count, reinterpret_cast<std::intptr_t>(index), 1, FACE_TYPE));
}

}  // namespace

// -------- the changed-curve pair --------

void zm_changed_curve_attrib::store_changed_curve(int changed_curve) {
    backup();
    changed_curve_ = changed_curve;
}

void zm_changed_curve_attrib::save_as(entity_writer& out, const char* save_name) const {
    out.write_id_level(save_name, ATTRIB_ZM_SNAP_LEVEL);
    // The qualified name writes just the ATTRIB_ZM part. A virtual call here would reach the
    // leaf's save_common, which calls save_as again without end.
    ATTRIB_ZM::save_common(out);
    out.write_int(changed_curve_);
}

// Reads in exactly the order save_as writes: name and level, the ATTRIB_ZM part, the value. A
// field added to one must be added to the other at the same place.
void zm_changed_curve_attrib::restore_as(entity_reader& in, const char* save_name) {
    in.read_id_level(save_name, ATTRIB_ZM_SNAP_LEVEL);
    ATTRIB_ZM::restore_common(in);
    changed_curve_ = in.read_int32();
}

void zm_changed_curve_attrib::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                          int flags, SCAN_TYPE reason) {
    ATTRIB_ZM::copy_common(list, from, map, flags, reason);
    // The cast is unchecked: from must be of this family. Both leaves can share this copy because
    // neither adds a field.
    changed_curve_ = static_cast<const zm_changed_curve_attrib*>(from)->changed_curve_;
}

ATTRIB_ZM_DEFINE(ATTRIB_ZM_EDGE_COMP, ATTRIB_ZM, ATTRIB_ZM_SNAP_LEVEL, edge_comp_name, source_file,
                 ATTRIB_ZM_subclasses)

void ATTRIB_ZM_EDGE_COMP::save_common(entity_writer& out) const {
    save_as(out, edge_comp_name);
}

void ATTRIB_ZM_EDGE_COMP::restore_common(entity_reader& in) {
    restore_as(in, edge_comp_name);
}

ATTRIB_ZM_DEFINE(ATTRIB_ZM_SCALE_SNAP, ATTRIB_ZM, ATTRIB_ZM_SNAP_LEVEL, scale_snap_name,
                 source_file, ATTRIB_ZM_subclasses)

void ATTRIB_ZM_SCALE_SNAP::save_common(entity_writer& out) const {
    save_as(out, scale_snap_name);
}

void ATTRIB_ZM_SCALE_SNAP::restore_common(entity_reader& in) {
    restore_as(in, scale_snap_name);
}

// -------- ATTRIB_ZM_NO_FACE_SNAP --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_NO_FACE_SNAP, ATTRIB_ZM, ATTRIB_ZM_SNAP_LEVEL, no_face_snap_name,
                 source_file, ATTRIB_ZM_subclasses)

ATTRIB_ZM_NO_FACE_SNAP::ATTRIB_ZM_NO_FACE_SNAP(ENTITY* owner, int snap_count)
    : ATTRIB_ZM(owner), snap_count_(snap_count) {}

void ATTRIB_ZM_NO_FACE_SNAP::set_snap(int count) {
    backup();
    snap_count_ = count;
}

// Reads and changes the count in place, so the backup has to come first to keep the count from
// before the step.
void ATTRIB_ZM_NO_FACE_SNAP::add_snap() {
    backup();
    ++snap_count_;
}

// The count is a plain signed number with no lower limit here: one step down from 0 gives -1.
void ATTRIB_ZM_NO_FACE_SNAP::sub_snap() {
    backup();
    --snap_count_;
}

// A second name for sub_snap; going through it means one backup and one step, not two.
void ATTRIB_ZM_NO_FACE_SNAP::decr_snap() {
    sub_snap();
}

void ATTRIB_ZM_NO_FACE_SNAP::set_name(const char* name) {
    if (name == nullptr) {
        return;
    }
    // Comes after the null test, so a call that changes nothing asks for no backup.
    backup();
    // strncpy fills the rest of the range with zeros, so a short name leaves no tail of a longer
    // earlier one. It adds no terminator when the name has 15 or more characters, which is why the
    // last place is set by hand: of a 20-character name the first 15 are kept and name_[15] is
    // zero.
    std::strncpy(name_, name, name_capacity - 1);
    name_[name_capacity - 1] = '\0';
}

void ATTRIB_ZM_NO_FACE_SNAP::save_common(entity_writer& out) const {
    out.write_id_level(no_face_snap_name, ATTRIB_ZM_SNAP_LEVEL);
    ATTRIB_ZM::save_common(out);
    out.write_int(snap_count_);
}

void ATTRIB_ZM_NO_FACE_SNAP::restore_common(entity_reader& in) {
    in.read_id_level(no_face_snap_name, ATTRIB_ZM_SNAP_LEVEL);
    ATTRIB_ZM::restore_common(in);
    // The count is the one field of this class in the saved data; name_ and nbr_tgtl_list_ are not
    // touched by a restore.
    snap_count_ = in.read_int32();
}

void ATTRIB_ZM_NO_FACE_SNAP::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                         int flags, SCAN_TYPE reason) {
    ATTRIB_ZM::copy_common(list, from, map, flags, reason);
    snap_count_ = static_cast<const ATTRIB_ZM_NO_FACE_SNAP*>(from)->snap_count_;
}

// -------- ATTRIB_ZM_FACE_SNAP --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_FACE_SNAP, ATTRIB_ZM, ATTRIB_ZM_SNAP_LEVEL, face_snap_name, source_file,
                 ATTRIB_ZM_subclasses)

ATTRIB_ZM_FACE_SNAP::ATTRIB_ZM_FACE_SNAP(ENTITY* owner, int count, FACE* face)
    : ATTRIB_ZM(owner), count_(count), face_(face) {}

void ATTRIB_ZM_FACE_SNAP::set_count(int count) {
    backup();
    count_ = count;
}

void ATTRIB_ZM_FACE_SNAP::set_face(FACE* face) {
    backup();
    face_ = face;
}

// Count first, then face: restore_common depends on this order.
void ATTRIB_ZM_FACE_SNAP::save_common(entity_writer& out) const {
    out.write_id_level(face_snap_name, ATTRIB_ZM_SNAP_LEVEL);
    ATTRIB_ZM::save_common(out);
    out.write_int(count_);
    out.write_ptr(face_);
}

void ATTRIB_ZM_FACE_SNAP::restore_common(entity_reader& in) {
    in.read_id_level(face_snap_name, ATTRIB_ZM_SNAP_LEVEL);
    ATTRIB_ZM::restore_common(in);
    count_ = in.read_int32();
    // From here until fix_common runs, face_ holds an index and get_face() must not be used as a
    // face.
    face_ = face_read(in);
}

void ATTRIB_ZM_FACE_SNAP::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                      int flags, SCAN_TYPE reason) {
    ATTRIB_ZM::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_FACE_SNAP*>(from);
    count_ = source->count_;
    // Works when from is this attribute too: the old pointer is read and looked up before the
    // index replaces it. The index has meaning only together with this list.
    face_ = face_as_index(list, source->face_);
}

void ATTRIB_ZM_FACE_SNAP::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM::fix_common(array, count, reason);
    // The index is resolved before backup() and the store, so if the lookup raises its error,
    // face_ still holds what it held. An index of 7 gives the face at array[7], and -1 gives null.
    FACE* face = face_from_index(array, count, face_);
    backup();
    face_ = face;
}

void ATTRIB_ZM_FACE_SNAP::dump_fields(model_dump_writer& out) const {
    ATTRIB_ZM::dump_fields(out);
    // The dump shows the face alone; count_ is left out.
    out.field("Face Attribute", face_);
}

// -------- the edge snaps --------

void zm_edge_snap_attrib::set_deg(int deg) {
    backup();
    fields_.deg = deg;
}

void zm_edge_snap_attrib::set_face1(FACE* face) {
    backup();
    fields_.first = face;
}

void zm_edge_snap_attrib::set_face2(FACE* face) {
    backup();
    fields_.second = face;
}

// Protected in the class, so that each leaf decides how its state may change: one can just reset
// it to 1, the other can set it freely or reset it to 0.
void zm_edge_snap_attrib::store_state(int state) {
    backup();
    fields_.state = state;
}

void zm_edge_snap_attrib::save_as(entity_writer& out, const char* save_name) const {
    out.write_id_level(save_name, ATTRIB_ZM_SNAP_LEVEL);
    ATTRIB_ZM::save_common(out);
    // The order degree, first face, second face, state is the saved layout of both edge snaps, and
    // restore_as must follow it step by step.
    out.write_int(fields_.deg);
    out.write_ptr(fields_.first);
    out.write_ptr(fields_.second);
    out.write_int(fields_.state);
}

void zm_edge_snap_attrib::restore_as(entity_reader& in, const char* save_name) {
    in.read_id_level(save_name, ATTRIB_ZM_SNAP_LEVEL);
    ATTRIB_ZM::restore_common(in);
    fields_.deg = in.read_int32();
    // Both faces arrive as indices and stay so until fix_common; two separate reads keep the first
    // before the second.
    fields_.first = face_read(in);
    fields_.second = face_read(in);
    fields_.state = in.read_int32();
}

// The source may be this attribute (turning its own pointers into indices).
void zm_edge_snap_attrib::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map,
                                      int flags, SCAN_TYPE reason) {
    ATTRIB_ZM::copy_common(list, from, map, flags, reason);
    const zm_edge_snap_fields& f = static_cast<const zm_edge_snap_attrib*>(from)->fields_;
    // When from is this attribute, f refers to the very fields being assigned. The braces build a
    // whole new value first, so both old pointers are looked up before either is overwritten. With
    // the first face at place 3 and no second face, the two fields become 3 and -1.
    fields_ = {f.deg, face_as_index(list, f.first), face_as_index(list, f.second), f.state};
}

void zm_edge_snap_attrib::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM::fix_common(array, count, reason);
    // Both indices are resolved before either field changes. If the second one raises the error,
    // the attribute keeps two indices rather than one face and one index.
    FACE* first = face_from_index(array, count, fields_.first);
    FACE* second = face_from_index(array, count, fields_.second);
    backup();
    fields_.first = first;
    fields_.second = second;
}

void zm_edge_snap_attrib::dump_fields(model_dump_writer& out) const {
    ATTRIB_ZM::dump_fields(out);
    // Just the first face is dumped; the second face, the degree and the state do not appear.
    out.field("Edge Attribute", fields_.first);
}

ATTRIB_ZM_DEFINE(ATTRIB_ZM_EDGE_FACE_SNAP, ATTRIB_ZM, ATTRIB_ZM_SNAP_LEVEL, edge_face_snap_name,
                 source_file, ATTRIB_ZM_subclasses)

void ATTRIB_ZM_EDGE_FACE_SNAP::save_common(entity_writer& out) const {
    save_as(out, edge_face_snap_name);
}

void ATTRIB_ZM_EDGE_FACE_SNAP::restore_common(entity_reader& in) {
    restore_as(in, edge_face_snap_name);
}

ATTRIB_ZM_DEFINE(ATTRIB_ZM_INITIAL_EDGE_SNAP, ATTRIB_ZM, ATTRIB_ZM_SNAP_LEVEL,
                 initial_edge_snap_name, source_file, ATTRIB_ZM_subclasses)

void ATTRIB_ZM_INITIAL_EDGE_SNAP::save_common(entity_writer& out) const {
    save_as(out, initial_edge_snap_name);
}

void ATTRIB_ZM_INITIAL_EDGE_SNAP::restore_common(entity_reader& in) {
    // Must pass the same name as save_common above, since the shared reader has no other way to
    // know which leaf it serves.
    restore_as(in, initial_edge_snap_name);
}
