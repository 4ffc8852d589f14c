/*
 * Keeps the tags of a healed entity's progenitors attached to it through the kernel's attribute
 * events, and gives them out as records. When the owner is split or copied, a new mark with copied
 * tags is built on the other entity, so that losing one mark does not take the tags of the other.
 * Enlisting, delisting and announcing a mark first ask live_manager, because a mark may outlast
 * its manager. A copy made through copy_data starts without an owner and is announced only in
 * fix_common.
 */
#include "heal/veviruza/anno/heal_progenitor.hpp"

#include "heal/veviruza/anno/heal_anno_manager.hpp"

#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/save_restore.hpp"

int HEAL_PROGENITOR_ATTRIB_TYPE = 0;
restore_subclasses HEAL_PROGENITOR_ATTRIB_subclasses;

namespace {

constexpr const char* source_file = "heal/veviruza/anno/heal_progenitor";
constexpr const char* save_name = "heal_progenitor_attrib";

// Copies each tag rather than the pointer, because a mark loses its tags with itself. Entries must
// be ATTRIB_TAG entities: the cast is unchecked.
ENTITY_LIST fresh_copies(const ENTITY_LIST& tags) {
    ENTITY_LIST copies;
    for (int at = 0; ENTITY* tag = tags.next_from(at); ++at) {
        copies.add(static_cast<ATTRIB_TAG*>(tag)->copy());
    }
    return copies;
}

ENTITY* restore_HEAL_PROGENITOR_ATTRIB() {
    return new (source_file, __LINE__) HEAL_PROGENITOR_ATTRIB;
}

}  // namespace

ENTITY_DEFINE(HEAL_PROGENITOR_ATTRIB, PROGENITOR_ATTRIB, HEAL_PROGENITOR_ATTRIB_TYPE,
              HEAL_PROGENITOR_ATTRIB_LEVEL, save_name)

int is_HEAL_PROGENITOR_ATTRIB(const ENTITY* e) {
    return is_entity_type(e, HEAL_PROGENITOR_ATTRIB_LEVEL, HEAL_PROGENITOR_ATTRIB_TYPE) ? 1 : 0;
}

void register_HEAL_PROGENITOR_ATTRIB_restore() {
    // A function-local static is built on the first call only, so later calls register nothing
    // again.
    static const restore_def registration(
        PROGENITOR_ATTRIB_subclasses, save_name, &HEAL_PROGENITOR_ATTRIB_TYPE,
        restore_HEAL_PROGENITOR_ATTRIB, HEAL_PROGENITOR_ATTRIB_subclasses);
}

HEAL_PROGENITOR_ATTRIB::HEAL_PROGENITOR_ATTRIB(ENTITY* owner, AnnoManager* manager, unsigned flag,
                                               const ENTITY_LIST& tags)
    : PROGENITOR_ATTRIB(owner, manager), flag_(flag), tags_(tags) {
    // The type test must come before the cast, since only a HealAnnoManager offers liveness().
    if (manager != nullptr && manager->identity(2) == heal_anno_manager_type()) {
        manager_alive_ = static_cast<const HealAnnoManager*>(manager)->liveness();
        manager_tracked_ = true;
    }
}

AnnoManager* HEAL_PROGENITOR_ATTRIB::live_manager() const {
    // An empty weak_ptr also counts as expired, so the flag is needed to tell a manager that has
    // gone from one that was never tracked. With a manager of another type the flag stays false
    // and manager() is returned as it is.
    return manager_tracked_ && manager_alive_.expired() ? nullptr : manager();
}

void HEAL_PROGENITOR_ATTRIB::tell_manager_about(PROGENITOR_ATTRIB* mark) const {
    if (live_manager() != nullptr) {
        propagate_to_anno_manager(mark);
    }
}

void HEAL_PROGENITOR_ATTRIB::enlist() {
    if (live_manager() != nullptr) {
        PROGENITOR_ATTRIB::enlist();
    }
}

void HEAL_PROGENITOR_ATTRIB::delist() {
    if (live_manager() != nullptr) {
        PROGENITOR_ATTRIB::delist();
    }
}

Progenitor* HEAL_PROGENITOR_ATTRIB::get_progenitor() {
    return new (source_file, __LINE__) HealProgenitor(flag_, 0, tags_);
}

void HEAL_PROGENITOR_ATTRIB::get_progenitors(ENTITY_LIST& out) {
    const ENTITY_LIST copies = fresh_copies(tags_);
    for (int at = 0; ENTITY* tag = copies.next_from(at); ++at) {
        out.add(tag);
    }
}

void HEAL_PROGENITOR_ATTRIB::propagate_to(ENTITY* entity) {
    // Without an entity there is nothing to mark, and no tags are copied.
    if (entity == nullptr) {
        return;
    }
    // The new mark gets live_manager(), not manager(): a manager that has gone is passed on as
    // null, so the constructor does not call identity() on a destroyed object.
    auto* mark = new (source_file, __LINE__)
        HEAL_PROGENITOR_ATTRIB(entity, live_manager(), flag_, fresh_copies(tags_));
    tell_manager_about(mark);
}

void HEAL_PROGENITOR_ATTRIB::split_owner(ENTITY* new_piece) {
    propagate_to(new_piece);
}

void HEAL_PROGENITOR_ATTRIB::copy_owner(ENTITY* copy) {
    propagate_to(copy);
}

void HEAL_PROGENITOR_ATTRIB::merge_owner(ENTITY*, int) {}

void HEAL_PROGENITOR_ATTRIB::lose() {
    for (int at = 0; ENTITY* tag = tags_.next_from(at); ++at) {
        // The mark owns its tags, so they go before the mark itself. One that was lost earlier by
        // another path is skipped, not lost twice.
        if (!tag->is_lost()) {
            tag->lose();
        }
    }
    PROGENITOR_ATTRIB::lose();
}

void HEAL_PROGENITOR_ATTRIB::save_common(entity_writer& out) const {
    // Flag and tags are not written. restore_common reads the same level and base data in this
    // order, so the two must change together.
    out.write_id_level(save_name, HEAL_PROGENITOR_ATTRIB_LEVEL);
    PROGENITOR_ATTRIB::save_common(out);
}

void HEAL_PROGENITOR_ATTRIB::restore_common(entity_reader& in) {
    in.read_id_level(save_name, HEAL_PROGENITOR_ATTRIB_LEVEL);
    PROGENITOR_ATTRIB::restore_common(in);
}

ENTITY* HEAL_PROGENITOR_ATTRIB::copy_data(ENTITY_LIST& list, pointer_map* map, int flags,
                                          SCAN_TYPE reason) const {
    // The owner is null here, so the manager is not told yet; fix_common does that once the copy
    // has its owner.
    auto* copy = new (source_file, __LINE__)
        HEAL_PROGENITOR_ATTRIB(nullptr, live_manager(), flag_, fresh_copies(tags_));
    copy->copy_common(list, this, map, flags, reason);
    return copy;
}

void HEAL_PROGENITOR_ATTRIB::copy_pointers_under_this(ENTITY_LIST& list, SCAN_TYPE reason) {
    // The state is backed up before copy_common rewrites this object, which is here both source
    // and target.
    backup();
    copy_common(list, this, nullptr, 0, reason);
}

void HEAL_PROGENITOR_ATTRIB::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    // The base goes first: the manager sorts marks by the kind of their owner, so the owner must
    // be in place before the mark is announced.
    PROGENITOR_ATTRIB::fix_common(array, count, reason);
    tell_manager_about(this);
}

void HEAL_PROGENITOR_ATTRIB::dump_fields(model_dump_writer& out) const {
    PROGENITOR_ATTRIB::dump_fields(out);
    out.field("Flag", flag_ != Progenitor::e_prog_flag_null ? "UNKNOWN falg"
                                                            : "Progenitor::e_prog_flag_null");
    out.field("Heal progenitors", "Progenitor List");
}

void HEAL_PROGENITOR_ATTRIB::debug_ent(FILE* file) const {
    PROGENITOR_ATTRIB::debug_ent(file);
    for (int at = 0; ENTITY* tag = tags_.next_from(at); ++at) {
        tag->debug_ent(file);
    }
}

// -------- HealProgenitor --------

void HealProgenitor::get_heal_progenitors(ENTITY_LIST& out) const {
    for (int at = 0; ENTITY* tag = list().next_from(at); ++at) {
        out.add(tag);
    }
}

ENTITY* HealProgenitor::get_progenitor() const {
    int at = 0;
    return list().next_from(at);
}

int HealProgenitor::get_progenitors_count() const {
    return list().iteration_count();
}
