/*
 * Holds the process-wide slot for the active annotation manager, the default behaviour of
 * managers, and the attributes and tags that record where entities came from. A progenitor
 * attribute reports to the manager it was built with, not to whichever is active, through its
 * constructor, enlist and delist. The base manager ignores those reports, so a collecting manager
 * has to override the hooks. Tags reach their entity through a safe_entity_ptr and answer null
 * once it is gone.
 */
#include "platform/kernel/annotation.hpp"

#include <atomic>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/persistence.hpp"

namespace {

std::atomic<AnnoManager*> active_manager{nullptr};
// Starts at the base manager's own number, 1, so the first call to next_annotation_type answers 2.
std::atomic<int> annotation_type_counter{ANNO_MANAGER_TYPE};
std::atomic<bool> converting{false};
std::atomic<AnnoManager*> converting_wrapped{nullptr};

}  // namespace

Progenitor::~Progenitor() = default;

AnnoManager::~AnnoManager() {
    AnnoManager* self = this;
    // Empties the slot only if it still holds this manager, so destroying an old one leaves its
    // successor active. The exchange overwrites its first argument on a mismatch, hence the local
    // copy of this.
    active_manager.compare_exchange_strong(self, nullptr);
}

void AnnoManager::get_annotated_entities(unsigned, ENTITY_LIST&) const {}
void AnnoManager::get_progenitors(const ENTITY*, VOID_LIST&) {
    clear_cached_progenitor();
}
outcome AnnoManager::reset_annotation() {
    return outcome();
}
void AnnoManager::add_progenitor(const ENTITY*) {}
void AnnoManager::remove_progenitor(const ENTITY*) {}

int AnnoManager::identity(unsigned level) const {
    return level == 0 || level == 1 ? ANNO_MANAGER_TYPE : -1;
}

void AnnoManager::debug_anno_manager(FILE*) const {}

AnnoManager* get_active_anno_manager() {
    return active_manager.load();
}
void set_active_anno_manager(AnnoManager* manager) {
    active_manager.store(manager);
}

int next_annotation_type() {
    // fetch_add answers the old value, so 1 is added to give the new one; concurrent callers get
    // different numbers.
    return annotation_type_counter.fetch_add(1) + 1;
}

bool AnnoManagerConvertHandler::under_converting() {
    return converting.load();
}
AnnoManager* AnnoManagerConvertHandler::wrapped_manager() {
    return converting_wrapped.load();
}
void AnnoManagerConvertHandler::set_for_test(bool on, AnnoManager* wrapped) {
    converting.store(on);
    converting_wrapped.store(wrapped);
}

// -------- attributes --------

ENTITY_DEFINE(ANNOTATION_ATTRIB, ATTRIB, ANNOTATION_ATTRIB_TYPE, 2, "annotation")
ENTITY_DEFINE(PROGENITOR_ATTRIB, ANNOTATION_ATTRIB, PROGENITOR_ATTRIB_TYPE, 3, "progenitor_attrib")

template <class V>
void ANNOTATION_ATTRIB::own_fields(V&) {}
ENTITY_DEFINE_PERSISTENCE(ANNOTATION_ATTRIB, ATTRIB, 2)

template <class V>
void PROGENITOR_ATTRIB::own_fields(V&) {}
ENTITY_DEFINE_PERSISTENCE(PROGENITOR_ATTRIB, ANNOTATION_ATTRIB, 3)

PROGENITOR_ATTRIB::PROGENITOR_ATTRIB(ENTITY* owner, AnnoManager* manager)
    : ANNOTATION_ATTRIB(owner), manager_(manager) {
    if (manager_ != nullptr) {
        // The base constructor has already hooked the attribute to its owner, so the manager can
        // read the owner. Parts of a class derived from this one are not built yet, and virtual
        // calls do not reach them.
        manager_->add_progenitor(this);
    }
}

Progenitor* PROGENITOR_ATTRIB::get_progenitor() {
    return QOR_NEW Progenitor(Progenitor::e_prog_flag_null, 0, ENTITY_LIST());
}

void PROGENITOR_ATTRIB::get_progenitors(ENTITY_LIST&) {}

void PROGENITOR_ATTRIB::propagate_to_anno_manager(PROGENITOR_ATTRIB* attribute) const {
    if (manager_ != nullptr && attribute != nullptr) {
        manager_->add_progenitor(attribute);
    }
}

void PROGENITOR_ATTRIB::enlist() {
    if (manager_ != nullptr) {
        manager_->add_progenitor(this);
    }
}

void PROGENITOR_ATTRIB::delist() {
    if (manager_ != nullptr) {
        manager_->remove_progenitor(this);
    }
}

// -------- tags --------

ENTITY_DEFINE(ATTRIB_TAG, ENTITY, ATTRIB_TAG_TYPE, 1, "attrib_tag")

ATTRIB_TAG::ATTRIB_TAG(ENTITY* target) : target_(std::make_shared<safe_entity_ptr>(target)) {}

ENTITY* ATTRIB_TAG::origin() const {
    // A tag made by the default constructor has no target pointer at all.
    return target_ ? target_->get() : nullptr;
}

ATTRIB_TAG* ATTRIB_TAG::copy() const {
    // The copy gets its own pointer instead of sharing this one; if the entity is already gone,
    // the copy stands for null.
    return QOR_NEW ATTRIB_TAG(origin());
}

void ATTRIB_TAG::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("origin", origin());
}

ATTRIB_TAG* copy_ATTRIB_TAG(ENTITY* entity) {
    return QOR_NEW ATTRIB_TAG(entity);
}

// -------- restore registrations --------

restore_subclasses ANNOTATION_ATTRIB_subclasses;
restore_subclasses PROGENITOR_ATTRIB_subclasses;

namespace {

const restore_def annotation_registration(ATTRIB_subclasses, "annotation", nullptr,
                                          restore_default<ANNOTATION_ATTRIB>,
                                          ANNOTATION_ATTRIB_subclasses);
// Registered under the annotation head, not the general attribute head, to follow the class
// hierarchy.
const restore_def progenitor_registration(ANNOTATION_ATTRIB_subclasses, "progenitor_attrib",
                                          nullptr, restore_default<PROGENITOR_ATTRIB>,
                                          PROGENITOR_ATTRIB_subclasses);

}  // namespace
