// Groups and group attributes: membership, look-up, roll-back, save and
// restore.

#include <gtest/gtest.h>

#include "platform/cellular/group.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// Checks groups of entities on the faces of a block, and in the last test on its surfaces. This
// fixture owns the block and its face list, while the groups are separate and have to be lost or
// deleted by the test that made them. A group keeps an ordered member list, and an ATTRIB_GROUP on
// an entity leads back to the group. The tests follow that pair through adding and removing,
// through a rolled-back frame, and through save and restore, where the attributes are the way from
// the body to the group.
struct block_faces {
    BODY* body = make_block();
    ENTITY_LIST faces;
    block_faces() { get_faces(body, faces); }
    ~block_faces() { delete_model(body); }
    FACE* face(int i) const { return static_cast<FACE*>(faces[i]); }
};

// Gives null when the entity has no group attribute, which the tests use to show that one is gone.
// The cast relies on the search asking for exactly this attribute type.
ATTRIB_GROUP* group_attrib(ENTITY* e) {
    return static_cast<ATTRIB_GROUP*>(find_attrib(e, ATTRIB_CT_TYPE, ATTRIB_GROUP_TYPE));
}

TEST(Group, MembershipCases) {
    block_faces model;
    ASSERT_TRUE(api_frame(bb_type::api, [&] {
                    // Made on one entity: that entity is its member.
                    auto* one = new GROUP(model.face(0));
                    EXPECT_EQ(one->count(), 1);
                    EXPECT_EQ(one->member(0), model.face(0));

                    // Made from a list, members keep its order; add keeps each once.
                    ENTITY_LIST ab;
                    ab.add(model.face(1));
                    ab.add(model.face(2));
                    auto* pair = new GROUP(ab);
                    pair->add(model.face(1));
                    // Face 1 was already in the list, so adding it again leaves two members.
                    EXPECT_EQ(pair->count(), 2);
                    EXPECT_EQ(pair->member(1), model.face(2));
                    // Index 2 is one past the last member and yields null rather than an error.
                    EXPECT_EQ(pair->member(2), nullptr);

                    // The attribute adds its owner; an explicit add first is harmless.
                    auto* empty = new GROUP();
                    empty->add(model.face(3));
                    new ATTRIB_GROUP(model.face(3), empty);
                    new ATTRIB_GROUP(model.face(4), empty);
                    // Face 3 was added by hand and again by its attribute, face 4 by its attribute
                    // alone, which makes two members and not three.
                    EXPECT_EQ(empty->count(), 2);
                    EXPECT_EQ(empty->member(1), model.face(4));
                    EXPECT_EQ(group_attrib(model.face(4))->group(), empty);

                    // Removal keeps the order of the others.
                    pair->add(model.face(5));
                    pair->remove(model.face(2));
                    // The list went from faces 1, 2, 5 to faces 1, 5, so face 5 moved up from
                    // index 2 to index 1.
                    EXPECT_EQ(pair->count(), 2);
                    EXPECT_EQ(pair->member(0), model.face(1));
                    EXPECT_EQ(pair->member(1), model.face(5));

                    // Losing an attribute leaves the member list alone.
                    group_attrib(model.face(3))->lose();
                    EXPECT_EQ(group_attrib(model.face(3)), nullptr);
                    // The link is one-way here: the face no longer leads to the group, yet the
                    // group still lists the face.
                    EXPECT_TRUE(empty->contains(model.face(3)));
                    EXPECT_EQ(group_attrib(model.face(4))->group(), empty);
                    group_attrib(model.face(4))->lose();
                    one->lose();
                    pair->lose();
                    empty->lose();
                }).ok());
    // The search now names only the wider attribute type, so it would also find a group attribute
    // that had survived.
    EXPECT_EQ(find_attrib(model.face(4), ATTRIB_CT_TYPE), nullptr);
}

TEST(Group, AddAndRemoveRollBack) {
    block_faces model;
    // Made outside the trial frame, so the roll-back returns it to this state instead of removing
    // it.
    auto* group = new GROUP(model.face(0));
    api_frame(bb_type::trial, [&](outcome& result) {
        group->add(model.face(1));
        group->remove(model.face(0));
        new ATTRIB_GROUP(model.face(2), group);
        // Nothing is thrown; setting a failed result is enough to make the frame undo its work.
        // Without the roll-back the group would hold faces 1 and 2 instead of face 0.
        result = kernel_api_failure();
    });
    EXPECT_EQ(group->count(), 1);
    EXPECT_EQ(group->member(0), model.face(0));
    EXPECT_EQ(group_attrib(model.face(2)), nullptr);
    delete_model(group);
}

TEST(Group, SaveAndRestoreKeepTheGroup) {
    block_faces model;
    auto* group = new GROUP();
    auto* a = new ATTRIB_GROUP(model.face(0), group);
    new ATTRIB_GROUP(model.face(1), group);
    // The levels count from the general to the specific: 1 is the attribute base, 3 the group
    // attribute itself.
    ASSERT_EQ(a->identity(1), ATTRIB_TYPE);
    ASSERT_EQ(a->identity(2), ATTRIB_CT_TYPE);
    ASSERT_EQ(a->identity(3), ATTRIB_GROUP_TYPE);

    ENTITY_LIST roots;
    // Only the body is a root. The group gets into the saved data because the attributes on the
    // faces point to it.
    roots.add(model.body);
    const std::string saved = save_entities(roots);
    ENTITY_LIST restored = restore_entities(saved);
    // The restored group is not returned as a root either, so it has to be fetched through a
    // face's attribute.
    ASSERT_EQ(restored.count(), 1);
    ENTITY_LIST faces;
    get_faces(restored[0], faces);
    ATTRIB_GROUP* first = group_attrib(faces[0]);
    ATTRIB_GROUP* second = group_attrib(faces[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    GROUP* back = first->group();
    ASSERT_NE(back, nullptr);
    // The restored attributes must point to a new group, not to the one still in memory.
    EXPECT_NE(back, group);
    EXPECT_EQ(second->group(), back);
    ASSERT_EQ(back->count(), 2);
    EXPECT_EQ(back->member(0), faces[0]);
    EXPECT_EQ(back->member(1), faces[1]);
    EXPECT_EQ(save_entities(restored), saved) << "save, restore, save gives the same bytes";
    // Deleting a body does not take the group with it, so the restored and the original group are
    // deleted on their own.
    delete_model(restored[0]);
    delete_model(back);
    delete_model(group);
}

// Membership holds no use of a member, and a restore does not count it as
// one: the members of a restored group have the counts they were saved
// with, so save, restore, save gives the same bytes.
TEST(Group, MembersThatCountUsesKeepTheirCountsThroughMembershipAndRestore) {
    BODY* body = make_block_with_geometry();
    ENTITY_LIST faces;
    get_faces(body, faces);
    SURFACE* s0 = static_cast<FACE*>(faces[0])->geometry();
    SURFACE* s1 = static_cast<FACE*>(faces[1])->geometry();
    // One baseline serves both surfaces, which presumes that they start with equal use counts.
    const int uses = s0->use_count();
    auto* group = new GROUP(s0);
    group->add(s1);
    EXPECT_EQ(s0->use_count(), uses);
    EXPECT_EQ(s1->use_count(), uses);
    // Without these attributes the body would not lead to the group, and the save would leave it
    // out.
    new ATTRIB_GROUP(s0, group);
    new ATTRIB_GROUP(s1, group);

    ENTITY_LIST roots;
    roots.add(body);
    const std::string saved = save_entities(roots);
    ENTITY_LIST restored = restore_entities(saved);
    EXPECT_EQ(save_entities(restored), saved) << "save, restore, save gives the same bytes";
    ENTITY_LIST restored_faces;
    get_faces(restored[0], restored_faces);
    auto* restored_s0 = static_cast<FACE*>(restored_faces[0])->geometry();
    // A count above the baseline would mean that restoring the member list had added a use.
    EXPECT_EQ(restored_s0->use_count(), uses);
    GROUP* back = group_attrib(restored_s0)->group();
    delete_model(restored[0]);
    delete_model(back);
    delete_model(body);
    delete_model(group);
}

}  // namespace
