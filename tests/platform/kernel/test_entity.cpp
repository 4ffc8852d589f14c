// Identity levels, use counts, safe pointers and the bad-entity error.

#include <gtest/gtest.h>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/kernel/test_attribs.hpp"

namespace {

using namespace kernel_test;

// Each row builds its own entity through make, so the loop can lose it without touching other
// rows. An expected value of -1 means that the level lies beyond the end of the class chain.
struct identity_case {
    const char* name;
    ENTITY* (*make)();
    int level;
    int expected;
};

ENTITY* make_tedge() {
    return new TEDGE(nullptr, nullptr, nullptr, FORWARD, cvty_unknown, 0.1);
}
ENTITY* make_sub_attrib() {
    return new TEST_SUB_ATTRIB;
}

TEST(EntityIdentity, LevelsFollowTheRule) {
    // Level 0 is the leaf type, positive levels count down from ENTITY, and negative ones count up
    // from the leaf. For the chain ENTITY, EDGE, TEDGE, level 1 is EDGE, 2 is TEDGE and 3 runs
    // past the leaf and gives -1; level -1 is EDGE and -2 is ENTITY.
    const identity_case cases[] = {
        {"body level 0", []() -> ENTITY* { return new BODY; }, 0, BODY_TYPE},
        {"body own level", []() -> ENTITY* { return new BODY; }, 1, BODY_TYPE},
        {"body above its level", []() -> ENTITY* { return new BODY; }, 2, -1},
        {"body level -1 is entity", []() -> ENTITY* { return new BODY; }, -1, ENTITY_TYPE},
        {"tedge leaf", make_tedge, 0, TEDGE_TYPE},
        {"tedge at level 1 is an edge", make_tedge, 1, EDGE_TYPE},
        {"tedge own level", make_tedge, 2, TEDGE_TYPE},
        {"tedge above", make_tedge, 3, -1},
        {"tedge level -1 is edge", make_tedge, -1, EDGE_TYPE},
        {"tedge level -2 is entity", make_tedge, -2, ENTITY_TYPE},
        {"surface level 1", []() -> ENTITY* { return new SURFACE; }, 1, SURFACE_TYPE},
        {"sub attrib leaf", make_sub_attrib, 0, TEST_SUB_ATTRIB_TYPE},
        {"sub attrib level 1", make_sub_attrib, 1, ATTRIB_TYPE},
        {"sub attrib level 2", make_sub_attrib, 2, TEST_ATTRIB_TYPE},
        {"sub attrib level 3", make_sub_attrib, 3, TEST_SUB_ATTRIB_TYPE},
        {"sub attrib level -1", make_sub_attrib, -1, TEST_ATTRIB_TYPE},
        {"sub attrib level -2", make_sub_attrib, -2, ATTRIB_TYPE},
        {"ee_list level 1", []() -> ENTITY* { return new EE_LIST(1); }, 1, EE_LIST_TYPE},
    };
    for (const identity_case& c : cases) {
        ENTITY* e = c.make();
        EXPECT_EQ(e->identity(c.level), c.expected) << c.name;
        e->lose();
    }
}

TEST(EntityIdentity, TypeTests) {
    ENTITY* tedge = make_tedge();
    EXPECT_TRUE(is_EDGE(tedge));
    EXPECT_TRUE(is_TEDGE(tedge));
    // A type test holds for the class itself and its bases, but not for a sibling branch, and null
    // answers false instead of raising.
    EXPECT_FALSE(is_TVERTEX(tedge));
    EXPECT_FALSE(is_BODY(nullptr));
    EXPECT_TRUE(entity_has_type(tedge, EDGE_TYPE));
    EXPECT_STREQ(tedge->type_name(), "tedge");
    tedge->lose();
}

TEST(EntityUseCount, RemoveLosesOnlyWhenAsked) {
    api_bb_save frame;  // keeps lost entities readable
    auto* s = new SURFACE;
    s->add();
    // The argument decides what happens at zero uses: with 0 the surface stays alive and can be
    // counted again, with 1 it is lost.
    s->remove(0);
    EXPECT_EQ(s->use_count(), 0);
    EXPECT_FALSE(s->is_lost());
    s->add();
    s->remove(1);
    EXPECT_TRUE(s->is_lost());
    frame.update_from_bb();
}

TEST(EntityUseCount, SettingTheSameSurfaceKeepsIt) {
    BODY* block = make_block();
    FACE* face = block->lump()->shell()->face();
    SURFACE* s = face->geometry();
    ASSERT_EQ(s->use_count(), 1);
    // The face holds the only use. A setter that released the old surface before counting the new
    // one would go from 1 to 0 and lose the very surface it is about to store.
    face->set_geometry(s);
    EXPECT_EQ(s->use_count(), 1);
    EXPECT_FALSE(s->is_lost());
    auto* other = new SURFACE;
    // The face gives up its one use of s here, so s is not read again.
    face->set_geometry(other);
    EXPECT_EQ(other->use_count(), 1);
    delete_model(block);
}

TEST(EntityUseCount, NotCountedEntitiesIgnoreUses) {
    auto* v = new VERTEX;
    // A vertex takes no part in use counting: add leaves the count at 0, and remove(1) does not
    // treat that zero as a reason to lose it. It therefore needs the explicit lose below.
    v->add();
    EXPECT_EQ(v->use_count(), 0);
    v->remove(1);
    EXPECT_FALSE(v->is_lost());
    v->lose();
}

TEST(SafeEntityPtr, NoticesLossRollBackAndSuccess) {
    BODY* kept = nullptr;
    {
        safe_entity_ptr created_in_failed_frame;
        api_frame(bb_type::api, [&](outcome& result) {
            created_in_failed_frame.reset(new BODY);
            EXPECT_TRUE(created_in_failed_frame.alive());
            // Setting a failed result makes the frame roll back when it closes. That undoes the
            // creation of the body, and the pointer must notice although nobody called lose.
            result = kernel_api_failure();
        });
        EXPECT_FALSE(created_in_failed_frame.alive());
    }
    safe_entity_ptr survivor;
    // This frame succeeds, so the body outlives it and the later frames can lose the same body
    // twice, first undone and then for good.
    api_frame(bb_type::api, [&] {
        kept = new BODY;
        survivor.reset(kept);
    });
    EXPECT_EQ(survivor.get(), kept);

    api_frame(bb_type::api, [&](outcome& result) {
        kept->lose();
        EXPECT_FALSE(survivor.alive());
        result = kernel_api_failure();
    });
    EXPECT_EQ(survivor.get(), kept) << "roll-back of the loss brings it back";

    // With no failure to undo the loss, the pointer now yields null instead of a stale address.
    api_frame(bb_type::api, [&] { kept->lose(); });
    EXPECT_EQ(survivor.get(), nullptr);
}

TEST(BadEntity, WrongKindOrIndexRaises) {
    auto* face = new FACE;
    auto* body = new BODY;
    ENTITY* array[] = {face, body};
    // With these arguments index -1 yields null and raises nothing, unlike index 2 below, which is
    // one past the end of the two-element array.
    EXPECT_EQ(entity_from_index(array, 2, -1, 1, FACE_TYPE), nullptr);
    EXPECT_EQ(entity_from_index(array, 2, 0, 1, FACE_TYPE), face);
    const err_mess_type bad = kernel_api_error_code(kernel_api_error::BAD_ENTITY);
    // The frame turns the raised error into an outcome, so its number can be compared. Entry 1 is
    // a body where a face is asked for.
    const outcome wrong_kind =
        api_frame(bb_type::none, [&] { entity_from_index(array, 2, 1, 1, FACE_TYPE); });
    EXPECT_EQ(wrong_kind.error_number(), bad);
    const outcome out_of_range = api_frame(bb_type::none, [&] { entity_from_index(array, 2, 2); });
    EXPECT_EQ(out_of_range.error_number(), bad);
    EXPECT_STREQ(out_of_range.error_identifier(), "BAD_ENTITY");
    face->lose();
    body->lose();
}

}  // namespace

TEST(BadEntity, NullAndLostEntitiesRaiseTheirOwnErrors) {
    // A lost entity lives on until its bulletin board closes: checked inside
    // the frame that lost it.
    api_frame(bb_type::api, [&](outcome& result) {
        auto* face = new FACE;
        face->lose();
        const struct {
            const ENTITY* entity;
            int error;
        } rows[] = {{nullptr, kernel_api_error::NULL_ENTITY},
                    {face, kernel_api_error::LOST_ENTITY}};
        for (const auto& row : rows) {
            const outcome raised =
                api_frame(bb_type::none, [&] { check_entity_usable(row.entity, "test"); });
            EXPECT_EQ(raised.error_number(), kernel_api_error_code(row.error));
        }
        // Failing the outer frame rolls back both the creation and the loss of the face, so no
        // cleanup follows.
        result = kernel_api_failure();
    });
}
