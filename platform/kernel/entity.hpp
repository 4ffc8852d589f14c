#pragma once
// ENTITY: the base of every model object, with its protocol.
//
// Identity. Every class sits at a level of the class tree (ENTITY at 0, the
// topology, geometry and ATTRIB bases at 1, their subclasses below) and has a
// type id. identity(0) answers the leaf type id, identity(L) the class's own
// id at its level L, a level between 1 and L the ancestor at that depth, a
// level above L -1, and a negative level k the base class's identity(k + 1).
//
// Model state. Every change of a member goes through backup() first, so that
// the bulletin board of the open frame can roll it back (bulletin_board.hpp).
// An entity is created into the model by its constructor, leaves it through
// lose(), and is deleted only by the kernel: at once when no board is open,
// else when the outermost board is discarded, so that callers may keep
// reading a lost entity until their frame ends.
//
// Backup copies. The copy constructor and the copy assignment of an entity
// class exist for the bulletin board only: they copy the class's fields and
// the rolled-back part of the entity header (the attribute chain head and the
// use count), never the kernel's bookkeeping. A class that owns heap data
// must deep-copy it there. Destructors run for backup copies too, so they
// must never touch other entities: uses of geometry are released in lose().

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/base/memory.hpp"

class ENTITY;
class ATTRIB;
class ENTITY_LIST;
class model_dump_writer;
class entity_writer;  // save stream, defined with save and restore
class entity_reader;  // restore stream, defined with save and restore
class bulletin_board;

// -------- type ids --------

// The kernel's own classes have fixed ids; classes registered for restore get
// theirs from next_registered_type_id(), so no id depends on the order of
// static initialisation.
inline constexpr int ENTITY_TYPE = 1;
inline constexpr int BODY_TYPE = 2;
inline constexpr int LUMP_TYPE = 3;
inline constexpr int SHELL_TYPE = 4;
inline constexpr int SUBSHELL_TYPE = 5;
inline constexpr int FACE_TYPE = 6;
inline constexpr int LOOP_TYPE = 7;
inline constexpr int COEDGE_TYPE = 8;
inline constexpr int EDGE_TYPE = 9;
inline constexpr int VERTEX_TYPE = 10;
inline constexpr int WIRE_TYPE = 11;
inline constexpr int TEDGE_TYPE = 12;
inline constexpr int TCOEDGE_TYPE = 13;
inline constexpr int TVERTEX_TYPE = 14;
inline constexpr int SURFACE_TYPE = 20;
inline constexpr int CURVE_TYPE = 21;
inline constexpr int PCURVE_TYPE = 22;
inline constexpr int APOINT_TYPE = 23;
inline constexpr int PLANE_TYPE = 30;
inline constexpr int CONE_TYPE = 31;
inline constexpr int SPHERE_TYPE = 32;
inline constexpr int TORUS_TYPE = 33;
inline constexpr int SPLINE_TYPE = 34;
inline constexpr int STRAIGHT_TYPE = 40;
inline constexpr int ELLIPSE_TYPE = 41;
inline constexpr int INTCURVE_TYPE = 42;
inline constexpr int ATTRIB_TYPE = 50;
inline constexpr int EE_LIST_TYPE = 51;
inline constexpr int PROGENITOR_ATTRIB_TYPE = 52;
inline constexpr int ANNOTATION_ATTRIB_TYPE = 53;
inline constexpr int ATTRIB_TAG_TYPE = 54;
// Ids below this are reserved for the kernel's own classes.
inline constexpr int first_registered_type_id = 1000;

// A fresh id for a class registered at load; thread-safe.
int next_registered_type_id();

// Why a copy, scan or fix-up step runs.
enum SCAN_TYPE : int {
    SCAN_COPY = 0,     // copying entities
    SCAN_SAVE = 1,     // saving
    SCAN_RESTORE = 2,  // restoring
    SCAN_DELETE = 3,   // deleting downward
};

// Maps entities being copied to their copies; defined with the copy driver.
class pointer_map;

// Kinds of bulletin passed to roll_notify.
enum bulletin_kind : int {
    bulletin_undo_creation = 1,  // the entity is taken out again
    bulletin_undo_change = 2,    // the entity's state was exchanged with its backup
    bulletin_undo_deletion = 3,  // the entity is brought back
};

class ENTITY_Visitor {
  public:
    virtual ~ENTITY_Visitor();
    virtual void visit(ENTITY* entity) = 0;
};

// -------- ENTITY --------

class ENTITY {
  public:
    // Entities are zero-filled when allocated, so that fields a class forgets
    // to initialise read as zero; constructors still initialise their fields.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const char* file, int line);
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const char* file, int line) noexcept;

    // Identity and description.
    virtual int identity(int level = 0) const;
    virtual const char* type_name() const;
    virtual std::size_t size() const;

    // Model state.
    // Records this entity's state in the open bulletin board before a change.
    // Cheap, harmless when repeated, a no-op when no board is open.
    void backup();
    // Removes this entity and its attributes from the model as a change that
    // roll-back undoes. It does not cascade to other topology; classes that
    // hold uses of geometry release them.
    virtual void lose();
    bool is_lost() const { return (flags_ & flag_lost) != 0; }
    // Called by the kernel when a roll-back brings the entity back (enlist)
    // and when it leaves the model (delist, from lose and from roll-back of
    // its creation). The defaults do nothing.
    virtual void enlist() {}
    virtual void delist() {}

    // Use counting. Only use-counted entities count; for the others these do
    // nothing. remove(1) loses the entity when the count reaches zero,
    // remove(0) does not. While roll-back restores history they do nothing,
    // because every count comes back through its own bulletin.
    virtual int is_use_counted() const { return 0; }
    virtual void add();
    virtual void remove(int lose_if_zero = 1);
    int use_count() const { return use_count_; }
    void set_use_count(int count);

    // Links.
    ATTRIB* attrib() const { return attrib_; }
    // The entity this one belongs to, or null.
    virtual ENTITY* owner() const { return nullptr; }

    // Roll-back notifications, called after the kernel's own handling.
    virtual void roll_notify(int kind, ENTITY* other);
    virtual void roll_exchange_external_data(ENTITY* other);

    // Copy protocol (driven by the copy driver and by save and restore).
    // The bulletin board's backup copy: the class's state and the entity
    // header, then fixup_copy on it. Only the kernel calls it.
    virtual ENTITY* make_copy() const = 0;
    // Lets the object being copied fix its backup copy up (own strings...).
    virtual void fixup_copy(ENTITY* copy) const;
    virtual void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const;
    virtual ENTITY* copy_data(ENTITY_LIST& list, pointer_map* map = nullptr, int flags = 0,
                              SCAN_TYPE reason = SCAN_COPY) const;
    virtual void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                             int flags = 0, SCAN_TYPE reason = SCAN_COPY);
    virtual void copy_pointers_under_this(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY);
    // Turns indices back into pointers after a copy or a restore; `array`
    // holds `count` entities. Calls fix_common.
    virtual void fix_pointers(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY);
    virtual void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY);
    virtual int is_deepcopyable() const { return 1; }
    virtual int pattern_compatible() const { return 1; }

    // Save and restore: save() writes the class's record through the
    // virtual save_common; the defaults write and read nothing.
    virtual int savable() const { return 1; }
    virtual void save_common(entity_writer& out) const;
    virtual void restore_common(entity_reader& in);

    // Queries and debugging.
    virtual void accept(ENTITY_Visitor& visitor);
    // Writes the entity's fields through the writer; the dump and the debug
    // print are built on it. A class writes its base's fields first.
    virtual void dump_fields(model_dump_writer& out) const;
    // Prints the entity and its fields to the file, pointers by address.
    virtual void debug_ent(FILE* file) const;

  protected:
    // Records the entity's creation in the open bulletin board.
    ENTITY();
    // Backup copies only: see the header comment.
    ENTITY(const ENTITY& other);
    ENTITY& operator=(const ENTITY& other);
    virtual ~ENTITY();

    // Exchanges the whole state of this entity with that of its backup copy
    // `other` (same class); the bulletin board's roll-back step.
    virtual void exchange_state(ENTITY& other) = 0;

  private:
    friend class ATTRIB;
    friend class bulletin_board;
    // The entity header's part of save, restore, copy and fix-up.
    template <class V>
    void own_fields(V& v);
    friend class safe_entity_ptr;
    friend void destroy_entity(ENTITY* entity);

    void lose_attributes();

    static constexpr std::uint8_t flag_lost = 1;
    static constexpr std::uint8_t flag_backup_copy = 2;
    static constexpr std::uint8_t flag_weak_refs = 4;

    ATTRIB* attrib_ = nullptr;
    int use_count_ = 0;
    // Bookkeeping of the bulletin board: the serial of the board holding this
    // entity's bulletin, and the bulletin's index in it.
    std::uint32_t bb_index_ = 0;
    std::uint64_t bb_serial_ = 0;
    std::uint8_t flags_ = 0;
};

// The identity rule for a class at level `own_level` with id `type`, whose
// base class is Base.
template <class Base>
int entity_identity_rule(const Base* self, int level, int type, int own_level) {
    if (level == 0 || level == own_level) {
        return type;
    }
    if (level > own_level) {
        return -1;
    }
    if (level < 0) {
        return self->Base::identity(level + 1);
    }
    return self->Base::identity(level);
}

// Declares the per-class part of the entity protocol. Put it first in the
// class body; it leaves the class body in private access.
#define ENTITY_FUNCTIONS(CLASS)                  \
  public:                                        \
    int identity(int level = 0) const override;  \
    const char* type_name() const override;      \
    std::size_t size() const override;           \
    ENTITY* make_copy() const override;          \
                                                 \
  protected:                                     \
    CLASS(const CLASS&) = default;               \
    CLASS& operator=(const CLASS&) = default;    \
    void exchange_state(ENTITY& other) override; \
                                                 \
  private:

// Declares the persistence protocol of a kernel class; put it in the class
// body after ENTITY_FUNCTIONS. The class then defines own_fields.
#define ENTITY_PERSISTENCE_FUNCTIONS(CLASS)                                             \
  public:                                                                               \
    void save_common(entity_writer& out) const override;                                \
    void restore_common(entity_reader& in) override;                                    \
    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const override;     \
    ENTITY* copy_data(ENTITY_LIST& list, pointer_map* map = nullptr, int flags = 0,     \
                      SCAN_TYPE reason = SCAN_COPY) const override;                     \
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr, \
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;             \
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override; \
                                                                                        \
  private:                                                                              \
    template <class V>                                                                  \
    void own_fields(V& v);

// Defines it in the class's source file.
#define ENTITY_DEFINE(CLASS, BASE, TYPE_ID, LEVEL, NAME)                \
    int CLASS::identity(int level) const {                              \
        return entity_identity_rule<BASE>(this, level, TYPE_ID, LEVEL); \
    }                                                                   \
    const char* CLASS::type_name() const {                              \
        return NAME;                                                    \
    }                                                                   \
    std::size_t CLASS::size() const {                                   \
        return sizeof(CLASS);                                           \
    }                                                                   \
    ENTITY* CLASS::make_copy() const {                                  \
        ENTITY* copy = new CLASS(*this);                                \
        fixup_copy(copy);                                               \
        return copy;                                                    \
    }                                                                   \
    void CLASS::exchange_state(ENTITY& other) {                         \
        CLASS& backup_copy = static_cast<CLASS&>(other);                \
        CLASS current(*this);                                           \
        *this = backup_copy;                                            \
        backup_copy = current;                                          \
    }

// Whether e is of the class with id `type` at `level` (null is not).
inline bool is_entity_type(const ENTITY* e, int level, int type) {
    return e != nullptr && e->identity(level) == type;
}
// Whether e is of the class with id `type` at any level (null is not).
bool entity_has_type(const ENTITY* e, int type);

// Deletes an entity's memory; the kernel's own step, never a way to take an
// entity out of the model (that is lose()).
void destroy_entity(ENTITY* entity);

// -------- indices in copies and restores --------

// An entity pointer held as an index while copying or restoring: -1 is null.
inline ENTITY* index_as_pointer(std::intptr_t index) {
    return reinterpret_cast<ENTITY*>(index);
}
inline std::intptr_t pointer_as_index(const ENTITY* p) {
    return reinterpret_cast<std::intptr_t>(p);
}

// The entity at `index` of the array, null for -1. Raises the bad-entity
// error for an index out of range or, when `type` is not 0, for an entity
// that is not of that type at `level`.
ENTITY* entity_from_index(ENTITY* array[], int count, std::intptr_t index, int level = 0,
                          int type = 0);

// -------- safe_entity_ptr --------

// A weak reference to an entity: it answers null once the entity is lost
// (also by roll-back of its creation) and stays null after its memory goes.
// A roll-back of the loss makes it answer the entity again.
class safe_entity_ptr : public QOR::QOR_heap {
  public:
    safe_entity_ptr() = default;
    explicit safe_entity_ptr(ENTITY* entity);
    ~safe_entity_ptr();
    safe_entity_ptr(const safe_entity_ptr&) = delete;
    safe_entity_ptr& operator=(const safe_entity_ptr&) = delete;

    void reset(ENTITY* entity = nullptr);
    ENTITY* get() const;
    bool alive() const { return get() != nullptr; }

  private:
    friend class ENTITY;
    static void entity_destroyed(ENTITY* entity);
    ENTITY* entity_ = nullptr;
};
