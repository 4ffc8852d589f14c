/*
 * Holds the list operations that need more than one call to the underlying VOID_LIST, and an
 * entity that wraps such a list so that its edits can be rolled back. Adding to or removing from
 * an EE_LIST looks the entity up first and calls backup() only when the membership will change,
 * before the change is made.
 */
#include "platform/kernel/entity_list.hpp"

#include "platform/kernel/model_dump.hpp"

void ENTITY_LIST::add(const ENTITY_LIST& other) {
    for (int i = 0; i < other.count(); ++i) {
        add(other[i]);
    }
}

int ENTITY_LIST::remove(int index) {
    ENTITY* e = (*this)[index];
    // A tombstone reads as null, so removing the same index twice answers -1 the second time.
    return e == nullptr ? -1 : remove(e);
}

ENTITY* ENTITY_LIST::next_from(int& index) const {
    if (index < 0) {
        index = 0;
    }
    for (; index < count(); ++index) {
        if (ENTITY* e = (*this)[index]) {
            return e;
        }
    }
    return nullptr;
}

ENTITY* ENTITY_LIST::first() const {
    int index = 0;
    return next_from(index);
}

// -------- EE_LIST --------

ENTITY_DEFINE(EE_LIST, ENTITY, EE_LIST_TYPE, 1, "ee_list")

EE_LIST::EE_LIST(int ownership) : ownership_(ownership) {}

int EE_LIST::add(ENTITY* entity) {
    if (entity == nullptr) {
        return -1;
    }
    const int existing = list_.lookup(entity);
    if (existing >= 0) {
        return existing;
    }
    backup();
    return list_.add(entity);
}

int EE_LIST::remove(const ENTITY* entity) {
    if (list_.lookup(entity) < 0) {
        return -1;
    }
    backup();
    return list_.remove(entity);
}

void EE_LIST::clear() {
    backup();
    list_.clear();
}

void EE_LIST::dump_fields(model_dump_writer& out) const {
    ENTITY::dump_fields(out);
    out.field("ownership", ownership_);
    for (int i = 0; i < list_.count(); ++i) {
        out.field("entry", list_[i]);
    }
}
