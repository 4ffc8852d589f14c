#pragma once
// List walks and list copies of the solver.

#include <cstdint>

class ENTITY;
class ENTITY_LIST;
class EE_LIST;
class VOID_LIST;

// A walk over an ENTITY_LIST by index, so that walks nested over one list
// do not disturb each other (the list's own iterator is not used).
struct zm_list_cursor {
    int index = -1;
    std::uintptr_t tag = 0;
    ENTITY* current = nullptr;
    const ENTITY_LIST* list = nullptr;
};

// Starts at the list's first live entry; without a list the walk is empty.
void zm_list_cursor_begin(zm_list_cursor& cursor, const ENTITY_LIST* list);
// The current entry, then steps to the next live one; null at the end.
ENTITY* zm_list_cursor_next(zm_list_cursor& cursor);

// Each adds every live entry of the first list, in order, to the second
// (which keeps an entry once).
void zm_append_entity_list(const ENTITY_LIST& from, ENTITY_LIST& to);
void zm_append_void_list(const VOID_LIST& from, VOID_LIST& to);
void zm_void_list_to_ee_list(const VOID_LIST& from, EE_LIST& to);
void zm_ee_list_to_void_list(const EE_LIST& from, VOID_LIST& to);
void zm_ee_list_append(const EE_LIST& from, EE_LIST& to);
// Loses every entity of the list, then clears it. Only for lists of
// entities the caller owns: never for shared, use-counted geometry.
void zm_lose_all(ENTITY_LIST& list);
