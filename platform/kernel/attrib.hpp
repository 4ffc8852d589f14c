#pragma once
// ATTRIB: the base of attributes, and the owner-event notifications.
//
// An attribute belongs to the entity that owns it; the constructor appends it
// at the tail of the owner's chain, so that "first" means the oldest. A null
// owner gives an unattached attribute (restore, copies, graph nodes).
// Walkers take each attribute's successor before touching it: unhooking or
// losing the current attribute during a walk is then safe.
//
// Every library that splits, merges, copies, transforms or replaces an
// entity tells its attributes through the functions at the end of this file;
// each hook does nothing by default.

#include "platform/base/transf.hpp"
#include "platform/kernel/entity.hpp"

class FACE;

class ATTRIB : public ENTITY {
    ENTITY_FUNCTIONS(ATTRIB)
    ENTITY_PERSISTENCE_FUNCTIONS(ATTRIB)
  public:
    explicit ATTRIB(ENTITY* owner = nullptr);

    ENTITY* owner() const override { return owner_; }
    ATTRIB* next() const { return next_; }
    ATTRIB* previous() const { return previous_; }

    // Attaches an unattached attribute at the tail of the owner's chain.
    void set_owner(ENTITY* owner);
    // Detaches it from its owner, backed up, without deleting it.
    void unhook();
    // Unhooks it if attached, then loses it.
    void lose() override;

    // Owner-event hooks.
    // The owner was split; `new_piece` is the new part.
    virtual void split_owner(ENTITY* new_piece);
    // The owner is merged with `other`; `owner_going` is 1 when this
    // attribute's owner is the one that goes away.
    virtual void merge_owner(ENTITY* other, int owner_going);
    // The owner was copied singly into `copy`.
    virtual void copy_owner(ENTITY* copy);
    // The owner was transformed.
    virtual void trans_owner(const QOR::transf& t);
    // The owner was replaced by `new_owner` (a tolerant entity by an exact one
    // or the other way round); the attribute is already on the new owner.
    virtual void replace_owner(ENTITY* new_owner);
    // A local operation changed the owner face.
    virtual void lop_change_owner();

    void dump_fields(model_dump_writer& out) const override;

  private:
    friend class ENTITY;
    ENTITY* owner_ = nullptr;
    ATTRIB* next_ = nullptr;
    ATTRIB* previous_ = nullptr;
};

inline bool is_ATTRIB(const ENTITY* e) {
    return is_entity_type(e, 1, ATTRIB_TYPE);
}

// The first attribute of the chain whose leaf type equals `type`; a subclass
// does not match.
ATTRIB* find_leaf_attrib(const ENTITY* entity, int type);
// The first attribute whose types at levels 2, 3, 4 and leaf match, -1
// meaning any; derived classes match a level they pass through.
ATTRIB* find_attrib(const ENTITY* entity, int level2_type = -1, int level3_type = -1,
                    int level4_type = -1, int leaf_type = -1);
// The attribute after `from` in the same search.
ATTRIB* find_next_attrib(const ATTRIB* from, int level2_type = -1, int level3_type = -1,
                         int level4_type = -1, int leaf_type = -1);

// Owner events, sent to every attribute of the entity concerned.
// Calls split_owner(new_piece) on each attribute of `original`.
void split_attrib(ENTITY* original, ENTITY* new_piece);
// Calls merge_owner(lost, 0) on each attribute of `keep`, then
// merge_owner(keep, 1) on each attribute of `lost`; the lost entity's
// attributes then go with it.
void merge_attrib(ENTITY* keep, ENTITY* lost);
// Calls copy_owner(to) on each attribute of `from`.
void copy_attrib(ENTITY* to, ENTITY* from);
void trans_attrib(ENTITY* entity, const QOR::transf& t);
// Moves every attribute of `old_owner` to `new_owner`, then calls
// replace_owner(new_owner) on each.
void replace_attrib(ENTITY* old_owner, ENTITY* new_owner);
void lop_change_attrib(FACE* face);
