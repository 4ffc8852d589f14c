// Merging lumps and shells back after an unzip, moving shells, and the
// minimal face merge.

#include <gtest/gtest.h>

#include "platform/boolean/face_merge.hpp"
#include "platform/boolean/merge_topology.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/merge_edge_policy.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/lumps_shells.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/kernel/test_attribs.hpp"
#include "tests/platform/toputil/toputil_fixtures.hpp"

namespace {

using namespace kernel_test;
using toputil_test::count_of;

// Takes bodies apart or builds odd topology by hand, runs the merge and transfer operations inside
// api_frame, and judges the result by counting lumps, shells, subshells and faces. The first test
// goes full circle: two cubes are separated at their shared vertex, then joined again, lumps first
// and shells second. The later tests cover faces hanging below a subshell, a shell moved between
// bodies, and face merging that must leave a block as it was. The bodies are released with
// delete_model at the end of their tests.
TEST(MergeTopology, LumpsAndShellsSplitByAnUnzipBecomeOneAgain) {
    BODY* body = toputil_test::make_two_cubes({1, 1, 1});
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    ASSERT_TRUE(api_frame(bb_type::api, [&] {
                    // The list was filled before the loop, so vertices created by unzipping go
                    // into made and are not visited here.
                    for (int i = 0; i < vertices.count(); ++i) {
                        auto* v = static_cast<VERTEX*>(vertices[i]);
                        if (nonmanifold_vertex(v)) {
                            ENTITY_LIST made;
                            unzip_nonmanifold_vertex(v, made);
                        }
                    }
                    // Shells are separated before lumps, so that the lump step finds one shell per
                    // cube to place.
                    topt_separate_body_shells(body);
                    topt_separate_body_lumps(body);
                }).ok());
    ASSERT_EQ(count_of(body, get_lumps), 2);
    LUMP* first = body->lump();
    LUMP* second = first->next();
    auto* mark = new TEST_ATTRIB(second, 4);
    // Cleared after the attribute is made, so the first entry read later comes from the merge.
    attrib_hook_log().clear();
    const safe_entity_ptr second_watch(second);

    ASSERT_TRUE(api_frame(bb_type::api, [&] {
                    vk_merge_lumps(first, second);
                    EXPECT_EQ(count_of(body, get_lumps), 1);
                    EXPECT_EQ(count_of(body, get_shells), 2);
                    // The second shell can be reached through next() only once the lump merge has
                    // put both shells in one lump.
                    SHELL* s1 = first->shell();
                    vk_merge_shells(s1, s1->next());
                }).ok());
    EXPECT_FALSE(second_watch.alive());
    EXPECT_EQ(count_of(body, get_lumps), 1);
    EXPECT_EQ(count_of(body, get_shells), 1);
    // Six faces from each cube, 6 + 6 = 12, so the merge lost none.
    EXPECT_EQ(face_count(first->shell()), 12);
    ASSERT_FALSE(attrib_hook_log().empty());
    EXPECT_EQ(attrib_hook_log().front(), "merge1:4") << "the lost lump's attribute is told";
    (void)mark;

    ASSERT_TRUE(
        api_frame(bb_type::api, [&] { vk_merge_shells(first->shell(), first->shell()); }).ok() ==
        false)
        << "a shell with itself is refused";
    delete_model(body);
}

TEST(MergeTopology, MergeShellsTakesFacesFromSubshells) {
    BODY* body = make_block();
    SHELL* shell = body->lump()->shell();
    auto* other = new SHELL();
    move_shell_to_lump(other, body->lump());
    auto* sub = new SUBSHELL();
    other->set_subshell(sub);
    sub->set_parent(other);
    FACE* face = shell->face();
    // The face must leave the shell's own chain before it is hung on the subshell, or it would be
    // reachable from both.
    link_out_face(face);
    sub->set_face(face);
    face->set_subshell(sub);
    ASSERT_EQ(face_count(shell), 5);

    // The only face of other sits under its subshell, so a merge that looked just at the shell's
    // direct faces would lose it: 5 + 1 must give 6.
    ASSERT_TRUE(api_frame(bb_type::api, [&] { vk_merge_shells(shell, other); }).ok());
    EXPECT_EQ(count_of(body, get_shells), 1);
    EXPECT_EQ(count_of(body, get_subshells), 0);
    EXPECT_EQ(face->shell(), shell);
    EXPECT_EQ(face->subshell(), nullptr);
    EXPECT_EQ(face_count(shell), 6);
    delete_model(body);
}

TEST(MergeTopology, TransferShellMovesItIntoTheOtherLump) {
    BODY* a = make_block();
    BODY* b = make_block(2, 2, 2);
    SHELL* moved = b->lump()->shell();
    ASSERT_TRUE(api_frame(bb_type::api, [&] { transfer_shell(moved, a->lump()); }).ok());
    EXPECT_EQ(moved->lump(), a->lump());
    EXPECT_EQ(count_of(a, get_shells), 2);
    // The source lump stays in its body without a shell, and both bodies are still deleted
    // separately.
    EXPECT_EQ(b->lump()->shell(), nullptr);
    delete_model(a);
    delete_model(b);
}

TEST(FaceMerge, MinimalVersionsSucceedWithoutChange) {
    BODY* block = make_block();
    const std::string before = dump_model(block);
    standard_merge_edge_cb policy(0, 1, 0, 0);
    int count = 0;
    EXPECT_TRUE(api_merge_faces(block, count, &policy, 1, -1.0).ok());
    EXPECT_TRUE(api_merge_faces(block).ok());
    EXPECT_TRUE(api_split_edges_at_poles(block).ok());
    EXPECT_EQ(count, 0);
    // Comparing the dumps catches changes that the returned count of 0 would not reveal.
    EXPECT_EQ(dump_model(block), before);
    EXPECT_FALSE(api_merge_faces(nullptr).ok());
    delete_model(block);
}

}  // namespace
