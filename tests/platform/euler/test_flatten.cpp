// Flattening shells whose faces hang under nested subshells.

#include <gtest/gtest.h>

#include "platform/euler/flatten.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/lumps_shells.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/toputil/toputil_fixtures.hpp"

namespace {

using namespace kernel_test;
using toputil_test::count_of;

// Moves the shell's first two faces under a subshell, the second under a
// child of that subshell.
void nest_two_faces(SHELL* shell) {
    // Both faces are picked before either is unlinked, while the shell's chain is still whole. The
    // shell needs at least two faces, since b is used without a null test.
    FACE* a = shell->face();
    FACE* b = a->next();
    link_out_face(a);
    link_out_face(b);
    // The child is built first because the outer subshell takes it as a constructor argument, so
    // its parent can only be set afterwards. The result is shell, then sub holding a, then child
    // holding b.
    auto* child = new SUBSHELL(b);
    b->set_subshell(child);
    auto* sub = new SUBSHELL(a, child);
    a->set_subshell(sub);
    child->set_parent(sub);
    shell->set_subshell(sub);
    sub->set_parent(shell);
}

TEST(Flatten, FacesUnderSubshellsMoveUpAndSubshellsGo) {
    BODY* body = make_block();
    SHELL* shell = body->lump()->shell();
    nest_two_faces(shell);
    ASSERT_EQ(count_of(body, get_subshells), 2);
    ENTITY_LIST faces;
    faces_of_shell(shell, faces);
    // Four faces still hang directly on the block's shell and one on each subshell, so a full walk
    // finds 4 + 1 + 1 = 6.
    ASSERT_EQ(faces.iteration_count(), 6);

    const std::string nested = dump_model(body);
    // The flattening runs, but the result is then overwritten with a failure, which makes the
    // frame undo it. The nested shell is thus back for the real call below.
    api_frame(bb_type::trial, [&](outcome& result) {
        flatten_body(body);
        result = kernel_api_failure();
    });
    EXPECT_EQ(dump_model(body), nested) << "a failing frame keeps the subshells";

    ASSERT_TRUE(api_flatten_body(body).ok());
    EXPECT_EQ(count_of(body, get_subshells), 0);
    EXPECT_EQ(shell->subshell(), nullptr);
    int direct = 0;
    // This walk follows only the shell's own chain and never descends into subshells, so reaching
    // six shows that both nested faces moved up.
    for (FACE* f = shell->face(); f != nullptr; f = f->next()) {
        EXPECT_EQ(f->shell(), shell);
        EXPECT_EQ(f->subshell(), nullptr);
        ++direct;
    }
    EXPECT_EQ(direct, 6);
    const std::string flat = dump_model(body);
    flatten_shell(shell);
    EXPECT_EQ(dump_model(body), flat) << "a flat shell is left as it is";
    EXPECT_FALSE(api_flatten_body(nullptr).ok());
    delete_model(body);
}

TEST(Flatten, KdevCollapsesAnEdge) {
    BODY* body = make_grid_sheet(1, 1);
    COEDGE* c = body->lump()->shell()->face()->loop()->start();
    // The single grid face starts with four edges and four vertices. Collapsing one edge removes
    // it and merges its two ends, leaving three of each.
    ASSERT_TRUE(api_frame(bb_type::api, [&] { kdev(c); }).ok());
    EXPECT_EQ(count_of(body, get_edges), 3);
    EXPECT_EQ(count_of(body, get_vertices), 3);
    delete_model(body);
}

}  // namespace
