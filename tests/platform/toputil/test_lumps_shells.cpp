// Combining bodies, separating shells and lumps, removing empty ones.

#include <gtest/gtest.h>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/lumps_shells.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/kernel/test_attribs.hpp"
#include "tests/platform/toputil/toputil_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace toputil_test;

// Checks the operations that regroup a body's lumps and shells: combining two bodies, dropping
// empty shells and lumps, and splitting unconnected faces into shells and lumps of their own. The
// tests build small models, edit them, and compare entity counts and owner pointers with values
// worked out by hand. Steps that rely on each other share one api_frame in a fixed order: shells
// are dealt with before the lumps that hold them.
TEST(CombineBody, MovesEveryLumpAndLosesTheSource) {
    BODY* from = make_block();
    BODY* into = make_block(2, 2, 2);
    auto* into_mark = new TEST_ATTRIB(into, 7);
    LUMP* moved = from->lump();
    auto* lump_mark = new TEST_ATTRIB(moved, 3);
    auto [sheet_a, sheet_b] = make_two_loose_sheets();
    // The source gets a second lump first, so the real move must end with 1 + 2 = 3 lumps and 6 +
    // 6 + 1 = 13 faces. `moved` was read before this, so it still names the block's own lump.
    ASSERT_TRUE(api_combine_body(sheet_a, from).ok());

    const outcome result =
        api_frame(bb_type::api, [&] { check_outcome(api_combine_body(from, into)); });
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(count_of(into, get_lumps), 3);
    EXPECT_EQ(count_of(into, get_faces), 13);
    EXPECT_EQ(moved->body(), into);
    EXPECT_EQ(into->attrib(), into_mark);
    EXPECT_EQ(moved->attrib(), lump_mark);
    EXPECT_EQ(into_mark->value(), 7);
    EXPECT_EQ(find_leaf_attrib(into, TEST_ATTRIB_TYPE), into_mark);

    EXPECT_FALSE(api_combine_body(into, into).ok()) << "a body with itself is refused";
    EXPECT_EQ(count_of(into, get_lumps), 3);
    EXPECT_FALSE(api_combine_body(nullptr, into).ok());
    // The lumps of `from` and `sheet_a` now hang under `into`, so only the second sheet has to be
    // deleted on its own.
    delete_model(into);
    delete_model(sheet_b);
}

TEST(RemoveEmpty, ShellsThenLumps) {
    BODY* body = make_block();
    LUMP* lump = body->lump();
    auto* empty_shell = new SHELL();
    move_shell_to_lump(empty_shell, lump);
    auto* empty_lump = new LUMP();
    move_lump_to_body(empty_lump, body);
    // Not empty yet, as it is about to get a shell without faces. That shell, `empty_shell` and
    // the block's own make the three shells counted below.
    auto* hollow_lump = new LUMP();
    move_lump_to_body(hollow_lump, body);
    move_shell_to_lump(new SHELL(), hollow_lump);
    ASSERT_EQ(count_of(body, get_lumps), 3);
    ASSERT_EQ(count_of(body, get_shells), 3);

    const safe_entity_ptr watch_shell(empty_shell);
    const safe_entity_ptr watch_lump(empty_lump);
    const safe_entity_ptr watch_hollow(hollow_lump);
    ASSERT_TRUE(api_frame(bb_type::api, [&] {
                    // Shells go first, so the hollow lump has no shell left by the time the lumps
                    // are checked.
                    remove_empty_shells(body);
                    remove_empty_lumps(body);
                }).ok());
    EXPECT_EQ(count_of(body, get_lumps), 1);
    EXPECT_EQ(count_of(body, get_shells), 1);
    EXPECT_EQ(body->lump(), lump);
    EXPECT_EQ(count_of(body, get_faces), 6);
    EXPECT_FALSE(watch_shell.alive());
    EXPECT_FALSE(watch_lump.alive());
    EXPECT_FALSE(watch_hollow.alive());
    delete_model(body);
}

TEST(Separate, UnzipThenShellsThenLumpsOnCubesSharingAVertex) {
    BODY* body = make_two_cubes({1, 1, 1});
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    VERTEX* shared = nullptr;
    for (int i = 0; i < vertices.count(); ++i) {
        if (nonmanifold_vertex(static_cast<VERTEX*>(vertices[i]))) {
            shared = static_cast<VERTEX*>(vertices[i]);
        }
    }
    ASSERT_NE(shared, nullptr);

    // Sharing a vertex does not connect the cubes' faces.
    ENTITY_LIST faces;
    get_faces(body, faces);
    EXPECT_EQ(face_connected_components(faces).size(), 2U);

    ASSERT_TRUE(api_frame(bb_type::api, [&] {
                    ENTITY_LIST made;
                    unzip_nonmanifold_vertex(shared, made);
                    topt_separate_body_shells(body);
                    EXPECT_EQ(count_of(body, get_shells), 2);
                    // Splitting the shells leaves both in the one lump; the next call gives the
                    // second shell a lump of its own.
                    EXPECT_EQ(count_of(body, get_lumps), 1);
                    topt_separate_body_lumps(body, 0, nullptr);
                }).ok());
    // Cubes sharing a corner have 8 + 8 - 1 = 15 vertices, and the unzip adds one.
    EXPECT_EQ(count_of(body, get_vertices), 16);
    EXPECT_EQ(count_of(body, get_lumps), 2);
    for (LUMP* l = body->lump(); l != nullptr; l = l->next()) {
        ASSERT_NE(l->shell(), nullptr);
        EXPECT_EQ(l->shell()->next(), nullptr);
        EXPECT_EQ(face_count(l->shell()), 6);
        EXPECT_EQ(l->body(), body);
    }
    delete_model(body);
}

TEST(Separate, ConnectedShellStaysWhole) {
    BODY* body = make_block();
    ASSERT_TRUE(api_frame(bb_type::api, [&] {
                    topt_separate_body_shells(body);
                    topt_separate_body_lumps(body);
                }).ok());
    EXPECT_EQ(count_of(body, get_shells), 1);
    EXPECT_EQ(count_of(body, get_lumps), 1);
    delete_model(body);
}

}  // namespace
