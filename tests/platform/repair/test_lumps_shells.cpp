// Regrouping lumps and shells by face connectivity.

#include <gtest/gtest.h>

#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/lumps_shells.hpp"
#include "platform/toputil/lumps_shells.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/toputil/toputil_fixtures.hpp"

namespace {

using namespace kernel_test;
using toputil_test::count_of;

TEST(FixLumpsShells, ShellsSharingAnEdgeBecomeOne) {
    // A block whose faces are spread over two shells in two lumps.
    BODY* body = make_block();
    auto* second_lump = new LUMP();
    move_lump_to_body(second_lump, body);
    auto* second_shell = new SHELL();
    move_shell_to_lump(second_shell, second_lump);
    FACE* moved = body->lump()->shell()->face()->next();
    // One of the six faces moves, so the shells hold five and one. The moved face still shares its
    // edges with faces in the first shell, and that link is what must pull the two together.
    move_face_to_shell(moved, second_shell);
    ASSERT_EQ(count_of(body, get_shells), 2);

    // The second shell is the one expected to disappear, along with its lump, once its face has
    // gone back to the first.
    const safe_entity_ptr watch(second_shell);
    ASSERT_TRUE(api_fix_lumps_shells(body).ok());
    EXPECT_EQ(count_of(body, get_lumps), 1);
    EXPECT_EQ(count_of(body, get_shells), 1);
    EXPECT_EQ(face_count(body->lump()->shell()), 6);
    EXPECT_FALSE(watch.alive());
    delete_model(body);
}

TEST(FixLumpsShells, DisjointShellsBecomeTwoLumps) {
    BODY* a = make_block();
    BODY* b = make_block(2, 2, 2);
    // Both blocks' faces in one shell of one body.
    ENTITY_LIST faces;
    // Both calls add to the same list, giving twelve faces. They are collected before the first
    // move, so the loop does not walk a shell whose face chain is changing.
    get_faces(a, faces);
    get_faces(b, faces);
    for (int i = 0; i < faces.count(); ++i) {
        move_face_to_shell(static_cast<FACE*>(faces[i]), a->lump()->shell());
    }
    // The faces of `b` belong to `a` by now, so deleting `b` takes only what is left of it.
    delete_model(b);
    ASSERT_EQ(count_of(a, get_shells), 1);

    ASSERT_TRUE(api_fix_lumps_shells(a).ok());
    // The two blocks have no edge in common, so the single shell of twelve faces falls into two
    // groups of six, each with its own shell and lump.
    EXPECT_EQ(count_of(a, get_lumps), 2);
    EXPECT_EQ(count_of(a, get_shells), 2);
    for (LUMP* l = a->lump(); l != nullptr; l = l->next()) {
        EXPECT_EQ(face_count(l), 6);
    }
    delete_model(a);
}

TEST(FixLumpsShells, ConsistentBodyIsLeftAlone) {
    BODY* block = make_block();
    const std::string before = dump_model(block);
    EXPECT_TRUE(api_fix_lumps_shells(block).ok());
    // Equal dumps show more than equal counts would: a body that is already grouped properly must
    // not be rebuilt into an equivalent one.
    EXPECT_EQ(dump_model(block), before);
    EXPECT_FALSE(api_fix_lumps_shells(nullptr).ok());
    delete_model(block);
}

}  // namespace
