/*
 * Keeps each entity's attributes in a doubly linked list that starts at the owner's attrib_, and
 * offers searches and owner events over it. set_owner and unhook are where the links change, and
 * they back up each object before altering it so that a roll-back can restore the list. The event
 * functions walk the list and call the matching virtual hook, which does nothing in the base
 * class.
 */
#include "platform/kernel/attrib.hpp"

#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology.hpp"

ENTITY_DEFINE(ATTRIB, ENTITY, ATTRIB_TYPE, 1, "attrib")

ATTRIB::ATTRIB(ENTITY* owner) {
    if (owner != nullptr) {
        set_owner(owner);
    }
}

void ATTRIB::set_owner(ENTITY* owner) {
    // Leaving the old list comes first, since the links are about to be overwritten. Setting the
    // same owner again therefore moves the attribute to the end of its list.
    if (owner_ != nullptr) {
        unhook();
    }
    if (owner == nullptr) {
        return;
    }
    backup();
    owner->backup();
    ATTRIB* tail = owner->attrib_;
    while (tail != nullptr && tail->next_ != nullptr) {
        tail = tail->next_;
    }
    if (tail == nullptr) {
        owner->attrib_ = this;
    } else {
        tail->backup();
        tail->next_ = this;
    }
    previous_ = tail;
    next_ = nullptr;
    owner_ = owner;
}

void ATTRIB::unhook() {
    if (owner_ == nullptr) {
        return;
    }
    backup();
    owner_->backup();
    // Without a predecessor this is the head, so the owner's pointer moves on. Taking B out of A,
    // B, C links A to C both ways.
    if (previous_ != nullptr) {
        previous_->backup();
        previous_->next_ = next_;
    } else {
        owner_->attrib_ = next_;
    }
    if (next_ != nullptr) {
        next_->backup();
        next_->previous_ = previous_;
    }
    owner_ = nullptr;
    next_ = nullptr;
    previous_ = nullptr;
}

void ATTRIB::lose() {
    if (is_lost()) {
        return;
    }
    unhook();
    ENTITY::lose();
}

void ATTRIB::split_owner(ENTITY*) {}
void ATTRIB::merge_owner(ENTITY*, int) {}
void ATTRIB::copy_owner(ENTITY*) {}
void ATTRIB::trans_owner(const QOR::transf&) {}
void ATTRIB::replace_owner(ENTITY*) {}
void ATTRIB::lop_change_owner() {}

void ATTRIB::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("owner", owner_);
}

// -------- searches --------

namespace {

// A type of -1 matches anything. Level 0 is used for the leaf type.
bool level_matches(const ATTRIB* a, int level, int type) {
    return type == -1 || a->identity(level) == type;
}

bool attrib_matches(const ATTRIB* a, int l2, int l3, int l4, int leaf) {
    return level_matches(a, 2, l2) && level_matches(a, 3, l3) && level_matches(a, 4, l4) &&
           level_matches(a, 0, leaf);
}

ATTRIB* find_from(ATTRIB* a, int l2, int l3, int l4, int leaf) {
    for (; a != nullptr; a = a->next()) {
        if (attrib_matches(a, l2, l3, l4, leaf)) {
            return a;
        }
    }
    return nullptr;
}

// Calls `hook` on every attribute of the entity, taking each successor first
// so that a hook may unhook or lose its own attribute.
template <class Hook>
void for_each_attrib(ENTITY* entity, Hook hook) {
    if (entity == nullptr) {
        return;
    }
    for (ATTRIB* a = entity->attrib(); a != nullptr;) {
        // An attribute appended while the last one is being visited is not visited, as the
        // successor was already read as null.
        ATTRIB* next = a->next();
        hook(a);
        a = next;
    }
}

}  // namespace

ATTRIB* find_leaf_attrib(const ENTITY* entity, int type) {
    return entity == nullptr ? nullptr : find_from(entity->attrib(), -1, -1, -1, type);
}

ATTRIB* find_attrib(const ENTITY* entity, int l2, int l3, int l4, int leaf) {
    return entity == nullptr ? nullptr : find_from(entity->attrib(), l2, l3, l4, leaf);
}

// Passing each result back in lists the matches in order. Search on before unhooking or losing an
// attribute, because unhook clears its next link and ends the search.
ATTRIB* find_next_attrib(const ATTRIB* from, int l2, int l3, int l4, int leaf) {
    return from == nullptr ? nullptr : find_from(from->next(), l2, l3, l4, leaf);
}

// -------- owner events --------

void split_attrib(ENTITY* original, ENTITY* new_piece) {
    for_each_attrib(original, [new_piece](ATTRIB* a) { a->split_owner(new_piece); });
}

void merge_attrib(ENTITY* keep, ENTITY* lost) {
    // The second argument tells a hook its side: 0 on the entity that stays, 1 on the one that
    // goes.
    for_each_attrib(keep, [lost](ATTRIB* a) { a->merge_owner(lost, 0); });
    for_each_attrib(lost, [keep](ATTRIB* a) { a->merge_owner(keep, 1); });
}

void copy_attrib(ENTITY* to, ENTITY* from) {
    for_each_attrib(from, [to](ATTRIB* a) { a->copy_owner(to); });
}

void trans_attrib(ENTITY* entity, const QOR::transf& t) {
    for_each_attrib(entity, [&t](ATTRIB* a) { a->trans_owner(t); });
}

void replace_attrib(ENTITY* old_owner, ENTITY* new_owner) {
    if (old_owner == nullptr || new_owner == nullptr || old_owner == new_owner) {
        return;
    }
    // All attributes move before any replace_owner hook runs, so each hook finds the whole set on
    // the new owner. They keep their order, behind those already there.
    qstd::qor_vector<ATTRIB*> moved;
    for_each_attrib(old_owner, [&](ATTRIB* a) {
        a->set_owner(new_owner);
        moved.push_back(a);
    });
    for (ATTRIB* a : moved) {
        a->replace_owner(new_owner);
    }
}

void lop_change_attrib(FACE* face) {
    for_each_attrib(face, [](ATTRIB* a) { a->lop_change_owner(); });
}
