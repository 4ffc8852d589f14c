// ENTITY_LIST and EE_LIST semantics, one table run against both.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// The operations the table uses, over either kind of list.
struct list_ops {
    std::function<int(ENTITY*)> add;
    std::function<int(ENTITY*)> remove;
    std::function<int(ENTITY*)> lookup;
    std::function<ENTITY*(int)> at;
    std::function<int()> count;
    std::function<int()> iteration_count;
    std::function<void()> init;
    std::function<ENTITY*()> next;
};

template <class List>
list_ops ops_of(List& l) {
    // The initialisers follow the member order of list_ops. The lambdas hold the list by
    // reference, so it must outlive the returned operations.
    return {[&l](ENTITY* e) { return l.add(e); },
            [&l](ENTITY* e) { return l.remove(e); },
            [&l](ENTITY* e) { return l.lookup(e); },
            [&l](int i) { return l[i]; },
            [&l] { return l.count(); },
            [&l] { return l.iteration_count(); },
            [&l] { l.init(); },
            [&l] { return l.next(); }};
}

class ListSemantics : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        for (int i = 0; i < 4; ++i) {
            items.push_back(new VERTEX);
        }
        if (GetParam()) {
            // This list is itself an entity and is ended with lose() in TearDown, whereas the
            // plain list is an ordinary member.
            ee = new EE_LIST(1);
            ops = ops_of(*ee);
        } else {
            ops = ops_of(plain);
        }
    }
    void TearDown() override {
        for (ENTITY* e : items) {
            e->lose();
        }
        if (ee != nullptr) {
            ee->lose();
        }
    }
    std::vector<ENTITY*> items;
    ENTITY_LIST plain;
    EE_LIST* ee = nullptr;
    list_ops ops;
};

TEST_P(ListSemantics, AddKeepsOnceAndAnswersTheIndex) {
    EXPECT_EQ(ops.add(items[0]), 0);
    EXPECT_EQ(ops.add(items[1]), 1);
    // Adding a kept entity again answers its old index and leaves the count at 2. Null is refused
    // with -1.
    EXPECT_EQ(ops.add(items[0]), 0);
    EXPECT_EQ(ops.add(nullptr), -1);
    EXPECT_EQ(ops.count(), 2);
    EXPECT_EQ(ops.lookup(items[1]), 1);
    EXPECT_EQ(ops.lookup(items[2]), -1);
}

TEST_P(ListSemantics, RemovalDuringIterationSkipsAndKeepsIndices) {
    for (int i = 0; i < 3; ++i) {
        ops.add(items[static_cast<size_t>(i)]);
    }
    std::vector<ENTITY*> seen;
    ops.init();
    for (ENTITY* e = ops.next(); e != nullptr; e = ops.next()) {
        seen.push_back(e);
        if (e == items[0]) {
            // Removal empties slot 1 without moving later entries, so the cursor neither skips
            // items[2] nor visits the removed entity.
            ops.remove(items[1]);
            ops.add(items[3]);  // appended on the way: visited
        }
    }
    EXPECT_EQ(seen, (std::vector<ENTITY*>{items[0], items[2], items[3]}));
    EXPECT_EQ(ops.at(1), nullptr);
    EXPECT_EQ(ops.lookup(items[2]), 2);
    EXPECT_EQ(ops.lookup(items[1]), -1);
    // The slots are now items[0], empty, items[2], items[3]: count() includes the empty one and
    // gives 4, while iteration_count() gives the 3 live entries. Loops up to count() must expect
    // null.
    EXPECT_EQ(ops.count(), 4);
    EXPECT_EQ(ops.iteration_count(), 3);
    EXPECT_EQ(ops.add(items[1]), 4) << "a removed entity comes back in a new slot";
}

INSTANTIATE_TEST_SUITE_P(PlainAndEntity, ListSemantics, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             // Test names may hold only letters, digits and underscores, so the
                             // flag is turned into a readable suffix.
                             return p.param ? "EE_LIST" : "ENTITY_LIST";
                         });

TEST(EntityList, NextFromWalksLiveEntries) {
    ENTITY_LIST l;
    auto* a = new VERTEX;
    auto* b = new VERTEX;
    l.add(a);
    l.add(b);
    l.remove(a);
    // The index is passed in and out. Starting at 0, the call steps over the slot emptied by
    // removing a, and leaves 1, the place of b. The caller must advance it before asking again, or
    // it would get b once more.
    int index = 0;
    EXPECT_EQ(l.next_from(index), b);
    EXPECT_EQ(index, 1);
    ++index;
    EXPECT_EQ(l.next_from(index), nullptr);
    // Copying keeps empty slots, so indices taken from the original hold for the copy: b is still
    // at 1.
    ENTITY_LIST copy = l;
    EXPECT_EQ(copy.lookup(b), 1);
    a->lose();
    b->lose();
}

TEST(EeList, AddIsRolledBackWithTheFrame) {
    auto* list = new EE_LIST(1);
    auto* a = new VERTEX;
    auto* b = new VERTEX;
    // Added before the frame opens, so this entry belongs to the state that the rollback returns
    // to.
    list->add(a);
    const outcome result = api_frame(bb_type::api, [&](outcome& r) {
        list->add(b);
        list->remove(a);
        // A failing result is enough to roll back; nothing is thrown here.
        r = kernel_api_failure();
    });
    EXPECT_FALSE(result.ok());
    // The removed entity is back in its old slot 0 and not appended in a new one, which a plain
    // second add() would have done.
    EXPECT_EQ(list->lookup(a), 0);
    EXPECT_EQ(list->lookup(b), -1);
    EXPECT_EQ(list->iteration_count(), 1);
    EXPECT_EQ(list->ownership(), 1);
    list->lose();
    a->lose();
    b->lose();
}

}  // namespace
