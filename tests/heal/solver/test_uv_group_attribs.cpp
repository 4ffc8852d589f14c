#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

std::vector<SURFACE*> surfaces_of(BODY* body) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    std::vector<SURFACE*> out;
    for (int i = 0; i < faces.count(); ++i) {
        out.push_back(static_cast<FACE*>(faces[i])->geometry());
    }
    return out;
}

bool has(const std::string& text, const std::string& token) {
    return text.find(token) != std::string::npos;
}

// Each surface its own group, standing for itself, as the graph build
// starts them.
void group_each(const std::vector<SURFACE*>& surfaces) {
    for (SURFACE* s : surfaces) {
        auto* attrib = new ATTRIB_ZM_UVERTEX_GROUP(s, new GROUP);
        attrib->set_representative(s);
    }
}

// Losing the memberships takes the groups down with their last member.
void ungroup_and_delete(BODY* body) {
    for (SURFACE* s : surfaces_of(body)) {
        if (ATTRIB_ZM_UVERTEX_GROUP* a = zm_find_uvertex_group_attrib(s)) {
            a->lose();
        }
    }
    delete_model(body);
}

// A block's six planes, each in a group of its own.
struct grouped_block {
    BODY* body = make_block_with_geometry();
    std::vector<SURFACE*> s = surfaces_of(body);
    grouped_block() { group_each(s); }
    ~grouped_block() { ungroup_and_delete(body); }
    GROUP* group(int i) const { return zm_uvertex_group_of(s[i]); }
    SURFACE* rep(int i) const { return zm_find_uvertex_group_attrib(s[i])->get_representative(); }
};

TEST(SolverUVGroups, MergesRehomeEveryMemberOfTheSecondGroup) {
    grouped_block b;
    // Lost entities stay readable until the frame ends.
    const outcome result = api_frame(bb_type::api, [&] {
        GROUP* g0 = b.group(0);
        GROUP* g1 = b.group(1);
        ASSERT_NE(g0, g1);
        EXPECT_TRUE(g0->contains(b.s[0]) && g0->count() == 1);

        // Two members in the second group, so that the walk over a list its
        // moves shrink reaches both.
        zm_merge_uvertex_groups_with_rep(b.s[1], b.s[2]);
        ASSERT_EQ(g1->count(), 2);
        zm_merge_uvertex_groups_with_rep(b.s[0], b.s[1]);
        for (int i : {0, 1, 2}) {
            EXPECT_EQ(b.group(i), g0) << i;
            EXPECT_EQ(b.rep(i), b.s[0]) << i;
        }
        EXPECT_EQ(g0->count(), 3);
        EXPECT_TRUE(g1->is_lost());

        // Without representative: the moved members have none, A's keep theirs.
        zm_merge_uvertex_groups(b.s[0], b.s[3]);
        EXPECT_EQ(b.group(3), g0);
        EXPECT_EQ(b.rep(3), nullptr);
        EXPECT_EQ(b.rep(0), b.s[0]);

        // With itself, within one group, or with an entity outside every group:
        // nothing changes.
        const std::string before = save_entities(entity_list_of({b.body}));
        zm_merge_uvertex_groups_with_rep(b.s[0], b.s[0]);
        zm_merge_uvertex_groups_with_rep(b.s[2], b.s[3]);
        zm_merge_uvertex_groups(b.s[3], b.s[1]);
        zm_find_uvertex_group_attrib(b.s[5])->lose();
        const std::string without_five = save_entities(entity_list_of({b.body}));
        zm_merge_uvertex_groups(b.s[0], b.s[5]);
        zm_merge_uvertex_groups(b.s[5], b.s[0]);
        EXPECT_EQ(save_entities(entity_list_of({b.body})), without_five);
        EXPECT_NE(before, without_five);
        EXPECT_EQ(b.rep(3), nullptr);
        EXPECT_EQ(zm_uvertex_group_of(b.s[5]), nullptr);
        EXPECT_EQ(zm_uvertex_group_of(nullptr), nullptr);
    });
    EXPECT_TRUE(result.ok());
}

// A member whose membership is lost leaves its group; the last member
// takes the group with it.
TEST(SolverUVGroups, LosingMembershipsEmptiesAndLosesTheGroup) {
    grouped_block b;
    // Lost entities stay readable until the frame ends.
    const outcome result = api_frame(bb_type::api, [&] {
        zm_merge_uvertex_groups_with_rep(b.s[0], b.s[1]);
        GROUP* g = b.group(0);
        zm_find_uvertex_group_attrib(b.s[0])->lose();
        EXPECT_FALSE(g->is_lost());
        EXPECT_FALSE(g->contains(b.s[0]));
        EXPECT_EQ(g->count(), 1);
        zm_find_uvertex_group_attrib(b.s[1])->lose();
        EXPECT_TRUE(g->is_lost());
    });
    EXPECT_TRUE(result.ok());
}

// A merge in a frame that fails leaves the model, groups included, as it
// was.
TEST(SolverUVGroups, MergeInAFailedFrameIsUndone) {
    grouped_block b;
    const std::string before = save_entities(entity_list_of({b.body}));
    const outcome result = api_frame(bb_type::api, [&](outcome& out) {
        zm_merge_uvertex_groups_with_rep(b.s[0], b.s[1]);
        zm_merge_uvertex_groups(b.s[0], b.s[2]);
        out = kernel_api_failure();
    });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(save_entities(entity_list_of({b.body})), before);
    EXPECT_EQ(b.rep(1), b.s[1]);
    EXPECT_NE(b.group(1), b.group(0));
}

// The save holds the memberships and groups without representatives; the
// restored memberships are found, answer their type and have no
// representative, and a merge on them copes with that. Saving the restored
// model again gives the same bytes.
TEST(SolverUVGroups, SaveRestoreKeepsGroupsAndDropsRepresentatives) {
    grouped_block b;
    zm_merge_uvertex_groups_with_rep(b.s[0], b.s[1]);
    const std::string text = save_entities(entity_list_of({b.body}));
    EXPECT_TRUE(has(text, "N\"Unstable_Vertex_Group_Member\"4 N\"attrib_group\"3"));

    const ENTITY_LIST restored = restore_entities(text);
    auto* body = static_cast<BODY*>(restored[0]);
    const std::vector<SURFACE*> s = surfaces_of(body);
    for (SURFACE* surface : s) {
        ATTRIB_ZM_UVERTEX_GROUP* a = zm_find_uvertex_group_attrib(surface);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(is_ATTRIB_ZM_UVERTEX_GROUP(a));
        EXPECT_EQ(a->identity(ATTRIB_ZM_UVERTEX_GROUP_LEVEL), ATTRIB_ZM_UVERTEX_GROUP_TYPE);
        EXPECT_EQ(a->identity(3), ATTRIB_GROUP_TYPE);
        EXPECT_EQ(a->get_representative(), nullptr);
    }
    GROUP* g = zm_uvertex_group_of(s[0]);
    EXPECT_EQ(zm_uvertex_group_of(s[1]), g);
    EXPECT_EQ(g->count(), 2);
    EXPECT_EQ(save_entities(restored), text);

    zm_merge_uvertex_groups_with_rep(s[0], s[2]);
    EXPECT_EQ(zm_uvertex_group_of(s[2]), g);
    EXPECT_EQ(zm_find_uvertex_group_attrib(s[2])->get_representative(), nullptr);
    ungroup_and_delete(body);
}

// A copy maps the representative to the copied surface.
TEST(SolverUVGroups, CopyMapsTheRepresentative) {
    grouped_block b;
    zm_merge_uvertex_groups_with_rep(b.s[0], b.s[1]);
    pointer_map map;
    auto* body = static_cast<BODY*>(copy_entities(entity_list_of({b.body}), false, &map)[0]);
    const std::vector<SURFACE*> s = surfaces_of(body);
    EXPECT_EQ(zm_find_uvertex_group_attrib(s[1])->get_representative(), s[0]);
    EXPECT_NE(zm_uvertex_group_of(s[1]), b.group(1));
    EXPECT_EQ(zm_uvertex_group_of(s[1]), zm_uvertex_group_of(s[0]));
    EXPECT_EQ(save_entities(entity_list_of({body})), save_entities(entity_list_of({b.body})));
    ungroup_and_delete(body);
}

// The node attribute of the unstable-vertex surface nodes: its own type
// below the surface snap attribute, saved under its own name, one use of
// its node while it lasts.
TEST(SolverUVGroups, UnstableSurfaceAttributeSavesAndHoldsItsNode) {
    BODY* body = make_block_with_geometry();
    SURFACE* surface = surfaces_of(body)[0];
    auto* node = new ZM_SurfSnap;
    node->add();
    auto* attrib = new ATTRIB_ZM_UNSTABLE_SURF(surface, node);
    EXPECT_EQ(node->use_count(), 2);
    EXPECT_EQ(ATTRIB_ZM_UNSTABLE_SURF::find(surface), attrib);
    EXPECT_EQ(ATTRIB_ZM_SURFACE_SNAP::get_snap_node(surface), nullptr);
    EXPECT_TRUE(is_ATTRIB_ZM_UNSTABLE_SURF(attrib) && ATTRIB_ZM_UNSTABLE_SURF::is_this(attrib));
    EXPECT_TRUE(is_ATTRIB_ZM_SURFACE_SNAP(attrib));
    EXPECT_FALSE(is_ATTRIB_ZM_UNSTABLE_SURF(node));
    EXPECT_STREQ(attrib->type_name(), "Unstable Vertex Group Member");
    EXPECT_EQ(attrib->get_zm_surf_snap(), node);

    const std::string text = save_entities(entity_list_of({body}));
    EXPECT_TRUE(has(text,
                    "N\"Unstable Vertex Group Member\"4 N\"surface_snape_node\"3 "
                    "N\"attrib_ZM\"2"));
    const ENTITY_LIST restored = restore_entities(text);
    auto* restored_body = static_cast<BODY*>(restored[0]);
    ATTRIB_ZM_UNSTABLE_SURF* back = ATTRIB_ZM_UNSTABLE_SURF::find(surfaces_of(restored_body)[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->get_zm_surf_snap(), nullptr);
    EXPECT_EQ(save_entities(restored), text);
    delete_model(restored_body);

    attrib->lose();
    EXPECT_EQ(node->use_count(), 1);
    EXPECT_EQ(ATTRIB_ZM_UNSTABLE_SURF::find(surface), nullptr);
    node->remove(1);
    delete_model(body);
}

}  // namespace
