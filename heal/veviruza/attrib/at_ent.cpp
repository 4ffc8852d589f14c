/*
 * Keeps a log of text lines on a healing attribute and owns every string in it. Lines enter
 * through append_to_log, which backs the attribute up before the log copies the text; the list is
 * made on the first line and freed with its strings when the log is destroyed or overwritten.
 * Copying an attribute duplicates the strings, while save and restore pass the log by.
 */
#include "heal/veviruza/attrib/at_ent.hpp"

#include <new>

#include "heal/veviruza/attrib/owner_body.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "platform/base/memory.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_ENT_TYPE = 0;
restore_subclasses ATTRIB_ZM_ENT_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/attrib/at_ent";
constexpr const char* save_name = "individual_entity_attribute";

// The list is built by placement new in tagged memory, so release() must undo it in two steps with
// the same tag; a plain delete would not match.
VOID_LIST* new_log_list() {
    void* memory = obri_allocate(sizeof(VOID_LIST), alloc_tag_new_located, source_file, __LINE__);
    return new (memory) VOID_LIST;
}
}  // namespace

// -------- the log --------

zm_log::zm_log(const zm_log& other) {
    copy_from(other);
}

zm_log& zm_log::operator=(const zm_log& other) {
    // Without this test a self-assignment would free the very strings it is about to copy.
    if (this != &other) {
        release();
        copy_from(other);
    }
    return *this;
}

zm_log::~zm_log() {
    release();
}

void zm_log::append(const char* text) {
    if (list_ == nullptr) {
        list_ = new_log_list();
    }
    list_->add(qor_new_str_from(text));
}

// Expects list_ to be null, as it is in a new log or after release(); an existing list would be
// overwritten and leaked. An empty source leaves this log empty.
void zm_log::copy_from(const zm_log& other) {
    if (other.list_ == nullptr) {
        return;
    }
    list_ = new_log_list();
    // The walk uses the source list's own cursor, so it moves that cursor although other is const.
    other.list_->init();
    while (void* text = other.list_->next()) {
        list_->add(qor_new_str_from(static_cast<const char*>(text)));
    }
}

void zm_log::release() {
    if (list_ == nullptr) {
        return;
    }
    // The strings go before the list, which holds the only pointers to them.
    list_->init();
    while (void* text = list_->next()) {
        qor_delete_str(static_cast<char*>(text));
    }
    list_->~VOID_LIST();
    obri_discard(list_, alloc_tag_new_located);
    list_ = nullptr;
}

// -------- ATTRIB_ZM_ENT --------

ATTRIB_ZM_DEFINE(ATTRIB_ZM_ENT, ATTRIB_ZM, ATTRIB_ZM_ENT_LEVEL, save_name, source_file,
                 ATTRIB_ZM_subclasses)

ATTRIB_ZM_ENT::ATTRIB_ZM_ENT(ENTITY* owner) : ATTRIB_ZM(owner) {}

void ATTRIB_ZM_ENT::draw() {}
void ATTRIB_ZM_ENT::draw_in_col(int) {}

void ATTRIB_ZM_ENT::append_to_log(const char* text) {
    backup();
    log_.append(text);
}

VOID_LIST* ATTRIB_ZM_ENT::get_log_list() {
    return log_.list();
}

BODY* ATTRIB_ZM_ENT::get_owner_body() const {
    return static_cast<BODY*>(zm_find_owner_body(owner()));
}

// The log is not saved.
void ATTRIB_ZM_ENT::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ATTRIB_ZM_ENT_LEVEL);
    ATTRIB_ZM::save_common(out);
}

void ATTRIB_ZM_ENT::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_ENT_LEVEL);
    ATTRIB_ZM::restore_common(in);
}

void ATTRIB_ZM_ENT::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map, int flags,
                                SCAN_TYPE reason) {
    ATTRIB_ZM::copy_common(list, from, map, flags, reason);
    const auto* source = static_cast<const ATTRIB_ZM_ENT*>(from);
    // A log that already has lines is kept, so copying an attribute onto itself, as
    // copy_pointers_under_this does, changes nothing here.
    if (log_.empty() && !source->log_.empty()) {
        log_ = source->log_;
    }
}
