/*
 * Walks entity lists and copies entries between the list types. A cursor holds the entry it will
 * hand out next, so begin must run before the first next, and the list must outlive the walk. The
 * copies and the losing of entities share one index loop that skips null entries, and the copies
 * append without clearing the target.
 */
#include "heal/veviruza/solver/solver_lists.hpp"

#include "platform/base/containers.hpp"
#include "platform/kernel/entity_list.hpp"

void zm_list_cursor_begin(zm_list_cursor& cursor, const ENTITY_LIST* list) {
    // The reset drops any earlier walk, so a cursor can be reused.
    cursor = zm_list_cursor{};
    cursor.list = list;
    if (list != nullptr) {
        cursor.index = 0;
        cursor.current = list->next_from(cursor.index);
    }
}

ENTITY* zm_list_cursor_next(zm_list_cursor& cursor) {
    ENTITY* entry = cursor.current;
    if (cursor.list == nullptr || entry == nullptr) {
        return nullptr;
    }
    ++cursor.index;
    // The following entry is fetched before the current one is returned.
    cursor.current = cursor.list->next_from(cursor.index);
    return entry;
}

namespace {

// Calls take(entry) for every live entry of a list with index access.
template <class List, class Take>
void each_entry(const List& list, Take take) {
    for (int i = 0; i < list.count(); ++i) {
        if (auto* entry = list[i]) {
            take(entry);
        }
    }
}

}  // namespace

void zm_append_entity_list(const ENTITY_LIST& from, ENTITY_LIST& to) {
    each_entry(from, [&](ENTITY* e) { to.add(e); });
}

void zm_append_void_list(const VOID_LIST& from, VOID_LIST& to) {
    each_entry(from, [&](void* p) { to.add(p); });
}

// The cast is unchecked, so every pointer in the source list must have been stored as an ENTITY
// pointer.
void zm_void_list_to_ee_list(const VOID_LIST& from, EE_LIST& to) {
    each_entry(from, [&](void* p) { to.add(static_cast<ENTITY*>(p)); });
}

void zm_ee_list_to_void_list(const EE_LIST& from, VOID_LIST& to) {
    each_entry(from, [&](ENTITY* e) { to.add(e); });
}

void zm_ee_list_append(const EE_LIST& from, EE_LIST& to) {
    each_entry(from, [&](ENTITY* e) { to.add(e); });
}

void zm_lose_all(ENTITY_LIST& list) {
    each_entry(list, [](ENTITY* e) { e->lose(); });
    // Clearing comes last because the loop still needs the entries, and it leaves no pointers to
    // lost entities behind.
    list.clear();
}
