// Turning a face over: senses, loop links and pcurves, and back again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heal/veviruza/topclean/face_reversal.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/topclean/topclean_fixtures.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;
using namespace topclean_test;

// Turns a face over in place and compares its coedges with a snapshot taken before: sense, ring
// neighbours and pcurve. For whole models the saved text serves as the test of equality, so
// reversing twice, or once inside a frame that is rolled back, has to reproduce it exactly. The
// last test lets two bodies share one pcurve and checks that turning one face leaves the other's
// curve as it was.
std::string save_of(ENTITY* e) {
    ENTITY_LIST l;
    l.add(e);
    return save_entities(l);
}

// A 3 x 3 square face with a square hole, on a plane, every coedge with a
// pcurve.
BODY* face_with_hole() {
    // The outer corners run counterclockwise and the inner ones, (1, 1), (1, 2), (2, 2), (2, 1),
    // clockwise, so the second face's loop already has the direction a hole needs.
    SHELL* shell = build_shell(
        {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}},
        {{0, 1, 2, 3}, {4, 5, 6, 7}}, false, SINGLE_SIDED, true);
    FACE* face = shell->face();
    FACE* donor = face->next();
    LOOP* hole = donor->loop();
    // The donor lets go of its loop before it is unlinked and lost, so that the loop can pass to
    // the first face with a single owner.
    donor->set_loop(nullptr);
    link_out_face(donor);
    donor->lose();
    face->loop()->set_next(hole);
    hole->set_face(face);
    ENTITY_LIST coedges;
    // Collected only after the hole has moved over, so that its four coedges get pcurves too.
    get_coedges(face, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        give_pcurve(static_cast<COEDGE*>(coedges[i]), face->geometry()->equation());
    }
    return body_of_shell(shell);
}

FACE* only_face(BODY* body) {
    return body->lump()->shell()->face();
}

struct coedge_state {
    COEDGE* coedge;
    sense_type sense;
    COEDGE* next;
    COEDGE* previous;
    // Held by value: the reversal changes the model's curves, and the snapshot must not change
    // with them.
    pcurve curve;
};

TEST(FaceReversal, FlipsSensesSwapsLinksAndNegatesPcurves) {
    BODY* body = face_with_hole();
    FACE* face = only_face(body);
    std::vector<coedge_state> before;
    ENTITY_LIST coedges;
    get_coedges(face, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        before.push_back({c, c->sense(), c->next(), c->previous(), c->geometry()->equation()});
    }
    ASSERT_EQ(before.size(), 8u);

    EXPECT_EQ(reverse_face_and_loops(face), 1);
    EXPECT_EQ(face->sense(), REVERSED);
    for (const coedge_state& s : before) {
        EXPECT_EQ(s.coedge->sense(), reversed(s.sense));
        EXPECT_EQ(s.coedge->next(), s.previous);
        EXPECT_EQ(s.coedge->previous(), s.next);
        EXPECT_EQ(s.coedge->end(), s.coedge->next()->start()) << "the ring runs the other way";
        // A negated pcurve passes the same point at -t as the old one did at t. For a range of 0
        // to 3 the old curve at 1.5 must match the new one at -1.5.
        const double t = s.curve.param_range().mid_pt();
        const QOR::par_pos was = s.curve.eval_position(t);
        const QOR::par_pos now = s.coedge->geometry()->equation().eval_position(-t);
        EXPECT_NEAR(was.u(), now.u(), 1e-9);
        EXPECT_NEAR(was.v(), now.v(), 1e-9);
    }
    for (LOOP* loop = face->loop(); loop != nullptr; loop = loop->next()) {
        EXPECT_EQ(loop->coedge_count(), 4) << "each loop still closes";
    }
    delete_model(body);
}

TEST(FaceReversal, TwiceGivesTheFaceBackAndAFailedFrameLeavesItAlone) {
    BODY* body = face_with_hole();
    const std::string before = save_of(body);
    EXPECT_EQ(reverse_face_and_loops(only_face(body)), 1);
    // Without this, a reversal that did nothing would pass the comparison after the second call.
    EXPECT_NE(save_of(body), before);
    EXPECT_EQ(reverse_face_and_loops(only_face(body)), 1);
    EXPECT_EQ(save_of(body), before);
    {
        api_bb_save frame;
        reverse_face_and_loops(only_face(body));
        frame.roll_back();
    }
    EXPECT_EQ(save_of(body), before);
    EXPECT_EQ(reverse_face_and_loops(nullptr), 0);
    delete_model(body);
}

TEST(FaceReversal, APcurveSharedWithAnotherFaceIsLeftToIt) {
    BODY* first = face_with_hole();
    BODY* second = face_with_hole();
    COEDGE* mine = only_face(first)->loop()->start();
    COEDGE* theirs = only_face(second)->loop()->start();
    PCURVE* shared = mine->geometry();
    theirs->set_geometry(shared);
    // A copy of the equation, since the check below must compare with the curve as it was before
    // the reversal.
    const pcurve kept = shared->equation();
    reverse_face_and_loops(only_face(first));
    EXPECT_EQ(theirs->geometry(), shared);
    EXPECT_TRUE(theirs->geometry()->equation() == kept);
    // The turned face ends up with a pcurve entity of its own that holds the negated curve;
    // negating the shared one in place would have broken the other face.
    EXPECT_NE(mine->geometry(), shared);
    EXPECT_TRUE(mine->geometry()->equation() == -kept);
    delete_model(first);
    delete_model(second);
}

}  // namespace
