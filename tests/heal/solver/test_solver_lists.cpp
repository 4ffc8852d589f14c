// The solver's list walks and list copies.

#include <gtest/gtest.h>

#include "heal/veviruza/solver/solver_lists.hpp"
#include "platform/base/containers.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/surface_entities.hpp"

namespace {

TEST(SolverLists, CursorWalksSkipRemovedEntriesAndNestWithoutInterfering) {
    PLANE* a = new PLANE();
    PLANE* b = new PLANE();
    PLANE* c = new PLANE();
    ENTITY_LIST list;
    list.add(a);
    list.add(b);
    list.add(c);
    list.remove(b);
    int pairs = 0;
    zm_list_cursor outer;
    zm_list_cursor_begin(outer, &list);
    // The list still holds a and c, so the nested walks meet 2 * 2 = 4 pairs, of which two have
    // different members. If the cursors shared a position, the count would differ.
    while (ENTITY* x = zm_list_cursor_next(outer)) {
        zm_list_cursor inner;
        zm_list_cursor_begin(inner, &list);
        while (ENTITY* y = zm_list_cursor_next(inner)) {
            EXPECT_NE(y, b);
            pairs += x != y ? 1 : 0;
        }
    }
    EXPECT_EQ(pairs, 2);
    zm_list_cursor none;
    zm_list_cursor_begin(none, nullptr);
    EXPECT_EQ(zm_list_cursor_next(none), nullptr);

    VOID_LIST voids;
    zm_ee_list_to_void_list(EE_LIST(), voids);
    EXPECT_EQ(voids.iteration_count(), 0);
    auto* ee = new EE_LIST();
    ee->add(a);
    // The source list is a temporary, so voids must hold its own entries afterwards.
    zm_append_void_list(
        [&] {
            VOID_LIST v;
            v.add(a);
            v.add(c);
            return v;
        }(),
        voids);
    // The target already holds a, so adding a and c gives two entries, not three, and a keeps
    // index 0.
    zm_void_list_to_ee_list(voids, *ee);
    EXPECT_EQ(ee->iteration_count(), 2);
    EXPECT_EQ(ee->lookup(a), 0);
    ENTITY_LIST copy;
    zm_append_entity_list(list, copy);
    zm_append_entity_list(list, copy);
    EXPECT_EQ(copy.iteration_count(), 2);
    ee->lose();
    // Removed from the list but still alive, so zm_lose_all would not reach it.
    b->lose();
    zm_lose_all(list);
    EXPECT_EQ(list.iteration_count(), 0);
}

}  // namespace
