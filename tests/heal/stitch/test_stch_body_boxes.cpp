// The box tests of the body stitch: the range tree's overlap with resabs
// slack, and the face-box overlap that decides which faces are compared.

#include <gtest/gtest.h>

#include "heal/veviruza/SDK/box_overlap.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "platform/base/box.hpp"
#include "platform/base/tolerances.hpp"

namespace {

// Limits go in as the low corner, then the high corner. Passing the same value for both on one
// axis gives a box with no thickness there, as the flat box below does.
QOR::box make_box(double x0, double y0, double z0, double x1, double y1, double z1) {
    return {{x0, x1}, {y0, y1}, {z0, z1}};
}

const QOR::box unit = make_box(0, 0, 0, 1, 1, 1);

struct overlap_case {
    const char* what;
    QOR::box other;
    bool resabs_overlap;
};

TEST(StitchBodyBoxes, OverlapWithResabsIsStrictAndRefusesEmptyBoxes) {
    const double r = QOR::get_resabs();
    // The rows bracket the slack: a gap of half of resabs still counts as overlap, a gap of two
    // does not. One separated axis is enough to refuse, since the z row overlaps fully along x and
    // y.
    const overlap_case cases[] = {
        {"inside", make_box(0.2, 0.2, 0.2, 0.8, 0.8, 0.8), true},
        {"touching at x = 1", make_box(1, 0, 0, 2, 1, 1), true},
        {"just within resabs", make_box(1 + 0.5 * r, 0, 0, 2, 1, 1), true},
        {"two resabs apart", make_box(1 + 2 * r, 0, 0, 2, 1, 1), false},
        {"apart along z only", make_box(0, 0, 1.1, 1, 1, 2), false},
        {"unset box", QOR::box::unset(), false},
        {"void box", QOR::box(), false},
    };
    for (const overlap_case& c : cases) {
        EXPECT_EQ(boxes_overlap_resabs(unit, c.other), c.resabs_overlap) << c.what;
        // The arguments are swapped because the answer must not depend on which box is asked
        // first.
        EXPECT_EQ(boxes_overlap_resabs(c.other, unit), c.resabs_overlap) << c.what;
    }
}

struct face_case {
    const char* what;
    QOR::box a;
    QOR::box b;
    int overlap;
    bool within;
};

TEST(StitchBodyBoxes, FaceBoxesOverlapByMoreThanTheToleranceOnAnAxisThatIsNotThin) {
    const double x = 0.01;
    const QOR::box flat = make_box(0, 0, 0, 1, 1, 0);            // thin along z
    const QOR::box sliver = make_box(0, 0, 0, 0.001, 0.001, 1);  // thin along x and y
    // With x = 0.01, an extent of 0 or 0.001 is thin, so contact along it proves nothing. The
    // slivers are judged along z alone: from 0.5 to 1 they share 0.5 and overlap, from 0.995 to 1
    // they share 0.005 and do not.
    const face_case cases[] = {
        {"same box", unit, unit, 1, true},
        {"side by side, touching", unit, make_box(1, 0, 0, 2, 1, 1), 1, true},
        {"overlap along x by more than x", unit, make_box(0.95, 0, 0, 2, 1, 1), 1, true},
        {"apart by less than x on every axis", unit, make_box(1.005, 1.005, 1.005, 2, 2, 2), 0,
         true},
        {"apart by more than x", unit, make_box(1.02, 0, 0, 2, 1, 1), 0, false},
        {"flat boxes overlapping in their plane", flat, make_box(0.5, 0, 0, 1.5, 1, 0), 1, true},
        {"flat boxes meeting only at a corner", flat, make_box(1.005, 1.005, 0, 2, 2, 0), 0, true},
        {"slivers overlapping along z", sliver, make_box(0.0005, 0.0005, 0.5, 0.001, 0.001, 2), 1,
         true},
        {"slivers overlapping along z by less than x", sliver,
         make_box(0.0005, 0.0005, 0.995, 0.001, 0.001, 2), 0, true},
    };
    for (const face_case& c : cases) {
        EXPECT_EQ(zm_face_boxes_overlap(c.a, c.b, x), c.overlap) << c.what;
        EXPECT_EQ(zm_face_boxes_overlap(c.b, c.a, x), c.overlap) << c.what;
        // The looser test also accepts boxes separated by less than x: a gap of 0.005 passes, 0.02
        // fails.
        EXPECT_EQ(zm_boxes_overlap_within(c.a, c.b, x), c.within) << c.what;
    }
    // A box without extent overlaps nothing, whichever argument it is.
    EXPECT_EQ(zm_face_boxes_overlap(unit, QOR::box::unset(), x), 0);
    EXPECT_EQ(zm_face_boxes_overlap(QOR::box(), unit, x), 0);
}

}  // namespace
