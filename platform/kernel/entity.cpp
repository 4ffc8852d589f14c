/*
 * Carries out the life cycle shared by model objects: creation, backup, use counting, loss and
 * final deletion, together with weak references that go null when their target is destroyed. A
 * constructor reports to the bulletin board, changes call backup(), and lose() either leaves the
 * entity with the board or destroys it at once. Flags in the entity header tell the destructor
 * whether it is running for a backup copy, which skips all bookkeeping.
 */
#include "platform/kernel/entity.hpp"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/kernel/attrib.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/internal/geometry_epoch.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_dump.hpp"

int next_registered_type_id() {
    static std::atomic<int> next{first_registered_type_id};
    // Returns the value before the increment, so the first id handed out is
    // first_registered_type_id itself, 1000.
    return next.fetch_add(1);
}

ENTITY_Visitor::~ENTITY_Visitor() = default;

// -------- allocation --------

void* ENTITY::operator new(std::size_t size) {
    return obri_allocate(size, alloc_tag_class_new, nullptr, 0, true);
}
void* ENTITY::operator new(std::size_t size, const char* file, int line) {
    return obri_allocate(size, alloc_tag_class_new_located, file, line, true);
}
void ENTITY::operator delete(void* block) noexcept {
    obri_discard(block, alloc_tag_class_delete);
}
// The language calls this form only when a constructor throws after the located operator new.
void ENTITY::operator delete(void* block, const char*, int) noexcept {
    obri_discard(block, alloc_tag_class_delete);
}

// -------- construction --------

ENTITY::ENTITY() {
    // Runs before the derived parts are built, so at this point virtual calls on the entity would
    // still reach ENTITY's versions.
    bulletin_board::note_creation(this);
}

ENTITY::ENTITY(const ENTITY& other)
    : attrib_(other.attrib_), use_count_(other.use_count_), flags_(flag_backup_copy) {}

// The flags are left out on purpose: exchange_state() assigns in both directions, and copying them
// would mark the live entity as a backup copy.
ENTITY& ENTITY::operator=(const ENTITY& other) {
    attrib_ = other.attrib_;
    use_count_ = other.use_count_;
    return *this;
}

ENTITY::~ENTITY() {
    if ((flags_ & flag_backup_copy) != 0) {
        return;
    }
    if ((flags_ & flag_weak_refs) != 0) {
        safe_entity_ptr::entity_destroyed(this);
    }
    if (bb_serial_ != 0) {
        bulletin_board::forget(this);
    }
}

void destroy_entity(ENTITY* entity) {
    if (entity != nullptr) {
        if ((entity->flags_ & ENTITY::flag_backup_copy) == 0) {
            // The kernel deletes it: no board may refer to it any more.
            entity->bb_serial_ = 0;
            // A later geometry entity may take its address, which a
            // remembered box's key would take for this one.
            if (kernel_internal::is_geometry_entity(entity)) {
                kernel_internal::advance_geometry_epoch();
            }
        }
        delete entity;
    }
}

// -------- identity --------

int ENTITY::identity(int level) const {
    return level == 0 ? ENTITY_TYPE : -1;
}
const char* ENTITY::type_name() const {
    return "entity";
}
std::size_t ENTITY::size() const {
    return sizeof(ENTITY);
}

bool entity_has_type(const ENTITY* e, int type) {
    if (e == nullptr) {
        return false;
    }
    // Level 0 gives the leaf id, then the levels go down the class tree until -1 marks the end. An
    // EDGE answers 9, 9, -1.
    for (int level = 0;; ++level) {
        const int id = e->identity(level);
        if (id == type) {
            return true;
        }
        if (id == -1) {
            return false;
        }
    }
}

// -------- model state --------

void ENTITY::backup() {
    bulletin_board::note_backup(this);
}

void ENTITY::lose_attributes() {
    for (ATTRIB* a = attrib_; a != nullptr;) {
        // Fetched before the loss, which may delete the attribute at once.
        ATTRIB* next = a->next();
        a->lose();
        a = next;
    }
}

void ENTITY::lose() {
    if (is_lost()) {
        return;
    }
    // The state is recorded before the attributes go, so that roll-back finds the entity as it
    // was. When note_loss() answers false the entity is deleted here, so neither an override nor a
    // caller may touch it afterwards.
    backup();
    lose_attributes();
    delist();
    flags_ |= flag_lost;
    if (!bulletin_board::note_loss(this)) {
        destroy_entity(this);
    }
}

void ENTITY::add() {
    if (!is_use_counted() || is_restoring_history()) {
        return;
    }
    backup();
    ++use_count_;
}

void ENTITY::remove(int lose_if_zero) {
    if (!is_use_counted() || is_restoring_history()) {
        return;
    }
    backup();
    // The count never drops below zero here. Going from 1 to 0 loses the entity unless
    // lose_if_zero is 0, and lose() may delete it, so it has to come last.
    if (use_count_ > 0) {
        --use_count_;
    }
    if (use_count_ == 0 && lose_if_zero != 0) {
        lose();
    }
}

void ENTITY::set_use_count(int count) {
    backup();
    use_count_ = count;
}

void ENTITY::roll_notify(int, ENTITY*) {}
void ENTITY::roll_exchange_external_data(ENTITY*) {}

// -------- copy protocol defaults --------

void ENTITY::fixup_copy(ENTITY*) const {}
void ENTITY::copy_pointers_under_this(ENTITY_LIST&, SCAN_TYPE) {
    backup();
}
void ENTITY::fix_pointers(ENTITY* array[], int count, SCAN_TYPE reason) {
    fix_common(array, count, reason);
}

ENTITY* entity_from_index(ENTITY* array[], int count, std::intptr_t index, int level, int type) {
    if (index == -1) {
        return nullptr;
    }
    if (index < 0 || index >= count) {
        raise_bad_entity("entity_from_index", "an index inside the entity array");
    }
    ENTITY* e = array[index];
    // A null entry also raises the error when a type is asked for; with type 0 it is returned as
    // it is.
    if (type != 0 && !is_entity_type(e, level, type)) {
        raise_bad_entity("entity_from_index", "an entity of another kind");
    }
    return e;
}

// -------- queries and debugging --------

void ENTITY::accept(ENTITY_Visitor& visitor) {
    visitor.visit(this);
}

void ENTITY::dump_fields(model_dump_writer& out) const {
    if (is_use_counted()) {
        out.field("use_count", use_count_);
    }
}

void ENTITY::debug_ent(FILE* file) const {
    ENTITY_LIST none;
    model_dump_writer out(model_dump_writer::mode::addresses, none);
    out.entity_record(this);
    std::fputs(out.text().c_str(), file);
}

// -------- safe_entity_ptr --------

namespace {

// Maps an entity's address to the weak pointers watching it, several per entity if need be; the
// lock guards the map.
struct weak_registry {
    std::mutex lock;
    std::unordered_multimap<const ENTITY*, safe_entity_ptr*> refs;
};

weak_registry& registry() {
    static weak_registry r;
    return r;
}

}  // namespace

safe_entity_ptr::safe_entity_ptr(ENTITY* entity) {
    reset(entity);
}

safe_entity_ptr::~safe_entity_ptr() {
    // Takes the entry out of the registry, or entity_destroyed() would later write through a dead
    // pointer.
    reset(nullptr);
}

void safe_entity_ptr::reset(ENTITY* entity) {
    weak_registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (entity_ != nullptr) {
        auto [first, last] = r.refs.equal_range(entity_);
        for (auto it = first; it != last; ++it) {
            if (it->second == this) {
                r.refs.erase(it);
                break;
            }
        }
    }
    entity_ = entity;
    if (entity_ != nullptr) {
        // Makes the entity's destructor consult the registry. The flag stays set after the last
        // weak pointer leaves, which costs only a lookup that finds nothing.
        entity_->flags_ |= ENTITY::flag_weak_refs;
        r.refs.emplace(entity_, this);
    }
}

ENTITY* safe_entity_ptr::get() const {
    return entity_ != nullptr && !entity_->is_lost() ? entity_ : nullptr;
}

void safe_entity_ptr::entity_destroyed(ENTITY* entity) {
    weak_registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto [first, last] = r.refs.equal_range(entity);
    for (auto it = first; it != last; ++it) {
        it->second->entity_ = nullptr;
    }
    // Entries are keyed by address, so they must go now, or a new entity at the same address would
    // inherit them.
    r.refs.erase(first, last);
}
