// Attribute chains, searches and owner events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/attrib.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/kernel/test_attribs.hpp"

namespace {

using namespace kernel_test;

class Attributes : public ::testing::Test {
  protected:
    // Puts three attributes with the values 1, 2 and 3 on the block's first face, the middle one
    // of the subclass. The log is cleared last so that tests see only the events they cause.
    void SetUp() override {
        block = make_block();
        face = block->lump()->shell()->face();
        a = new TEST_ATTRIB(face, 1);
        b = new TEST_SUB_ATTRIB(face, 2);
        c = new TEST_ATTRIB(face, 3);
        attrib_hook_log().clear();
    }
    void TearDown() override { delete_model(block); }

    // Lists the values in chain order. The cast is valid because these tests hang nothing but
    // TEST_ATTRIBs and their subclass on the face.
    std::vector<int> chain_values() const {
        std::vector<int> values;
        for (ATTRIB* x = face->attrib(); x != nullptr; x = x->next()) {
            values.push_back(static_cast<TEST_ATTRIB*>(x)->value());
        }
        return values;
    }

    BODY* block = nullptr;
    FACE* face = nullptr;
    TEST_ATTRIB* a = nullptr;
    TEST_ATTRIB* b = nullptr;
    TEST_ATTRIB* c = nullptr;
};

TEST_F(Attributes, ChainKeepsCreationOrderAndSurvivesLosingWhileWalking) {
    EXPECT_EQ(chain_values(), (std::vector<int>{1, 2, 3}));
    for (ATTRIB* x = face->attrib(); x != nullptr;) {
        // The successor is read first, because losing x takes it out of the chain and its own link
        // can no longer be followed.
        ATTRIB* next = x->next();
        if (static_cast<TEST_ATTRIB*>(x)->value() != 3) {
            x->lose();
        }
        x = next;
    }
    EXPECT_EQ(chain_values(), (std::vector<int>{3}));
    // With the two before it gone, c must have become the head of the chain.
    EXPECT_EQ(c->previous(), nullptr);
}

TEST_F(Attributes, UnhookDetachesWithoutDeleting) {
    b->unhook();
    EXPECT_EQ(chain_values(), (std::vector<int>{1, 3}));
    EXPECT_EQ(b->owner(), nullptr);
    // A detached attribute can be given a new owner, and then appears on that owner's chain.
    b->set_owner(face->next());
    EXPECT_EQ(face->next()->attrib(), b);
    b->unhook();
    // Once unhooked, b hangs on no entity of the block, so deleting the model in TearDown would
    // not reach it and the test loses it here.
    b->lose();
}

// The leaf search wants the exact class, the wide one accepts subclasses. Once a is lost, the same
// type therefore finds c with the first and b, which comes earlier in the chain, with the second.
TEST_F(Attributes, LeafSearchSkipsSubclassesAndWideSearchFindsThem) {
    EXPECT_EQ(find_leaf_attrib(face, TEST_ATTRIB_TYPE), a);
    EXPECT_EQ(find_leaf_attrib(face, TEST_SUB_ATTRIB_TYPE), b);
    a->lose();
    EXPECT_EQ(find_leaf_attrib(face, TEST_ATTRIB_TYPE), c) << "the subclass is not a match";
    EXPECT_EQ(find_attrib(face, TEST_ATTRIB_TYPE, -1, -1, -1), b);
    EXPECT_EQ(find_next_attrib(b, TEST_ATTRIB_TYPE), c);
    EXPECT_EQ(find_attrib(face, TEST_ATTRIB_TYPE, TEST_SUB_ATTRIB_TYPE), b);
    EXPECT_EQ(find_attrib(face, -1, -1, -1, ATTRIB_TYPE), nullptr);
    EXPECT_EQ(find_leaf_attrib(nullptr, TEST_ATTRIB_TYPE), nullptr);
}

// The split hook makes a new attribute on the piece while the face's chain is being walked. Three
// log entries show that each original was called once and the new ones not at all; the piece ends
// up with three attributes of its own.
TEST_F(Attributes, SplitCallsEachAttributeOnceWithTheNewPiece) {
    FACE* piece = face->next();
    split_attrib(face, piece);
    EXPECT_EQ(attrib_hook_log(), (std::vector<std::string>{"split:1", "split:2", "split:3"}));
    int on_piece = 0;
    for (ATTRIB* x = piece->attrib(); x != nullptr; x = x->next()) {
        ++on_piece;
    }
    EXPECT_EQ(on_piece, 3);
}

TEST_F(Attributes, MergeTellsBothSides) {
    FACE* other = face->next();
    new TEST_ATTRIB(other, 9);
    attrib_hook_log().clear();
    merge_attrib(face, other);
    // The digit is the owner_going flag: 0 for attributes of the face that stays, 1 for those of
    // the face about to go.
    EXPECT_EQ(attrib_hook_log(),
              (std::vector<std::string>{"merge0:1", "merge0:2", "merge0:3", "merge1:9"}));
    // Deleting the merged face takes its own attribute with it and must leave the chain of the
    // surviving face alone.
    delete_entity(other);
    EXPECT_EQ(chain_values(), (std::vector<int>{1, 2, 3}));
}

TEST_F(Attributes, CopyAndLocalChangeHooks) {
    // The copy comes first and the original second; the logged values 1, 2 and 3 show that the
    // hooks run on the original's attributes.
    copy_attrib(face->next(), face);
    lop_change_attrib(face);
    EXPECT_EQ(attrib_hook_log(),
              (std::vector<std::string>{"copy:1", "copy:2", "copy:3", "lop:1", "lop:2", "lop:3"}));
}

TEST_F(Attributes, DumpShowsAttributesAndTheirFields) {
    const std::string dump = dump_model(block);
    EXPECT_NE(dump.find("test_attrib"), std::string::npos);
    EXPECT_NE(dump.find("test_sub_attrib"), std::string::npos);
    EXPECT_NE(dump.find("value=3"), std::string::npos);
    // Two dumps of an unchanged model must be identical, since the roll-back tests compare dumps
    // to detect a change.
    EXPECT_EQ(dump, dump_model(block));
}

}  // namespace
