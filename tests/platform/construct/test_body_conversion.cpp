// Reversal and the sided conversions: exact inverses, and rolled back by
// the frames around them.

#include <gtest/gtest.h>

#include <vector>

#include "platform/construct/body_conversion.hpp"
#include "platform/construct/edges_from_geometry.hpp"
#include "platform/geom/curve.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"
#include "tests/platform/intersect/model_holder.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using intersect_test::model;

// Face senses and sides, then every coedge's sense and successor, in
// model order.
std::vector<const void*> state_of(BODY* body) {
    // Senses and sides are stored as pointer-sized integers so that they fit in one vector with
    // the coedge addresses. The entries are only compared, never dereferenced. Two snapshots are
    // comparable only for the same body, since the addresses differ between bodies.
    std::vector<const void*> state;
    // Covers the first shell of the first lump, and below it the first loop of each face, which is
    // enough for a plain block.
    for (FACE* f = body->lump()->shell()->first_face(); f != nullptr; f = f->next_face()) {
        state.push_back(reinterpret_cast<const void*>(static_cast<std::intptr_t>(f->sense())));
        state.push_back(reinterpret_cast<const void*>(static_cast<std::intptr_t>(f->sides())));
        COEDGE* c = f->loop()->start();
        // The coedges form a ring, so the end test has to come after the first step; an open loop
        // would run into null.
        do {
            state.push_back(reinterpret_cast<const void*>(static_cast<std::intptr_t>(c->sense())));
            // Recording the successor catches a change in the ring's direction that the senses
            // alone might hide.
            state.push_back(c->next());
            c = c->next();
        } while (c != f->loop()->start());
    }
    return state;
}

TEST(Reversal, TwiceRestoresTheBodyAndOnceLeavesItSound) {
    model m(kernel_test::make_block_with_geometry());
    const auto before = state_of(m.body);
    ASSERT_TRUE(api_reverse_body(m.body).ok());
    EXPECT_NE(state_of(m.body), before);
    CHECK_ENTITY checker(m.body);
    ASSERT_TRUE(checker.compute().ok());
    // A reversed block is still closed and consistent, so its being inside out is the single
    // complaint allowed.
    ASSERT_EQ(checker.get_problem_count(), 1);
    EXPECT_EQ(checker.get_problem(0)->get_id(), CKID_shell_inside_out);
    ASSERT_TRUE(api_reverse_body(m.body).ok());
    EXPECT_EQ(state_of(m.body), before);
}

TEST(Reversal, AnAbandonedTrialFrameUndoesIt) {
    model m(kernel_test::make_block_with_geometry());
    const auto before = state_of(m.body);
    const outcome trial = api_frame(bb_type::trial, [&] {
        check_outcome(api_reverse_body(m.body));
        // The reversal has already succeeded at this point; the error raised here makes the frame
        // fail and undo it.
        sys_error(kernel_api_error_code(0), "abandon the trial");
    });
    EXPECT_FALSE(trial.ok());
    EXPECT_EQ(state_of(m.body), before);
    EXPECT_FALSE(api_reverse_body(nullptr).ok());
}

TEST(Conversions, TwoSidedAndBackAndRolledBack) {
    model m(kernel_test::make_block_with_geometry());
    const auto before = state_of(m.body);
    ASSERT_TRUE(api_body_to_2d(m.body).ok());
    for (FACE* f = m.body->lump()->shell()->first_face(); f != nullptr; f = f->next_face()) {
        EXPECT_EQ(f->sides(), DOUBLE_SIDED);
        // With the material removed from between the faces, both sides of each face look outwards.
        EXPECT_EQ(f->cont(), BOTH_OUTSIDE);
    }
    // Runs with no frame around it, and must restore senses, sides and coedge order exactly.
    vk_body_to_1d(m.body);
    EXPECT_EQ(state_of(m.body), before);
    const outcome trial = api_frame(bb_type::trial, [&] {
        check_outcome(api_body_to_2d(m.body));
        sys_error(kernel_api_error_code(0), "abandon the trial");
    });
    EXPECT_FALSE(trial.ok());
    EXPECT_EQ(state_of(m.body), before);
}

TEST(EdgesFromGeometry, AnEllipseGivesOneVertexALimitedLineTwo) {
    EDGE* circle = nullptr;
    // The ratio of 1.0 makes the ellipse a circle of radius 2. It closes on itself, so one vertex
    // serves as both start and end.
    const ellipse e({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 1.0);
    ASSERT_TRUE(api_make_edge_from_curve(e, circle).ok());
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->start(), circle->end());
    // The edge stands alone, with no face using it, and is therefore deleted directly.
    EXPECT_EQ(circle->coedge(), nullptr);
    kernel_test::delete_model(circle);
    EDGE* line = nullptr;
    // A straight line has no ends of its own, so the range supplies them: parameters 0 to 2 along
    // the unit x direction end at (2, 0, 0).
    const QOR::interval range(0.0, 2.0);
    ASSERT_TRUE(api_make_edge_from_curve(straight({0, 0, 0}, {1, 0, 0}), line, &range).ok());
    EXPECT_NE(line->start(), line->end());
    EXPECT_NEAR((line->end()->position() - QOR::position(2, 0, 0)).len(), 0.0, 1e-12);
    kernel_test::delete_model(line);
    EDGE* none = nullptr;
    // Without a range the unbounded line is refused, and the caller's pointer stays null.
    EXPECT_FALSE(api_make_edge_from_curve(straight({0, 0, 0}, {1, 0, 0}), none).ok());
    EXPECT_EQ(none, nullptr);
}

}  // namespace
