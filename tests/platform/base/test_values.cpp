/*
 * Checks the value types for geometry: boxes, intervals, transforms and vectors. Boxes and
 * transforms are driven by tables of named rows, so a failure prints the name of its case and the
 * remaining rows still run. Results that go through trigonometry or division are compared within a
 * tolerance, while results that are exact in floating point are compared directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "platform/base/box.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/transf.hpp"

using namespace QOR;

namespace {

constexpr double eps = 1e-12;

void expect_near(const position& a, const position& b, double tol = eps) {
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}

const box unit_cube(position(0, 0, 0), position(1, 1, 1));

TEST(Box, Table) {
    struct row {
        const char* name;
        // The condition is stored as a function and runs in the loop below, next to the message
        // that names it.
        std::function<bool()> holds;
    };
    const std::vector<row> rows = {
        {"unset box is empty", [] { return box::unset().empty(); }},
        {"unset diagonal is sqrt 3",
         [] { return std::fabs(box::unset().diagonal() - std::sqrt(3.0)) < eps; }},
        {"unset corners",
         [] {
             // The unset box is inside out: each axis runs from 1 down to 0. That makes it empty,
             // yet its corners lie sqrt(3) apart.
             return box::unset().low() == position(1, 1, 1) &&
                    box::unset().high() == position(0, 0, 0);
         }},
        {"unset is neutral in a union",
         [] {
             // The unset ends never win against the cube: its low of 1 is not below 0, and its
             // high of 0 is not above 1.
             const box b = box::unset() | unit_cube;
             return b.low() == unit_cube.low() && b.high() == unit_cube.high();
         }},
        {"union with unset on the right", [] { return (unit_cube | box::unset()) >> unit_cube; }},
        {"unset widened by 0.5 becomes a point box",
         [] {
             // Widening moves low from 1 to 0.5 and high from 0 to 0.5, so the reversed ends meet
             // in a point and the box stops being empty.
             const box w = box::unset().widened(0.5);
             return !w.empty() && w.low() == position(0.5, 0.5, 0.5) && w.diagonal() == 0.0;
         }},
        {"default box stays empty when widened",
         [] { return box().widened(10.0).empty() && box().widened(10.0).diagonal() == 0.0; }},
        {"default box is neutral in a union",
         [] { return (box() | unit_cube).high() == position(1, 1, 1); }},
        {"widening moves every end",
         [] {
             const box w = unit_cube.widened(0.25);
             return w.low() == position(-0.25, -0.25, -0.25) &&
                    w.high() == position(1.25, 1.25, 1.25);
         }},
        {"encloses", [] { return unit_cube >> box(position(0.2, 0.2, 0.2), position(0.5, 1, 1)); }},
        {"does not enclose a box sticking out",
         [] { return !(unit_cube >> box(position(0.2, 0.2, 0.2), position(0.5, 1.1, 1))); }},
        {"everything encloses an empty box", [] { return unit_cube >> box(); }},
        {"an empty box encloses nothing", [] { return !(box() >> unit_cube); }},
        {"emptiness is judged by the x interval",
         [] {
             // A reversed x interval makes the box empty, but a reversed y interval alone does
             // not.
             return box(interval(1, 0), interval(0, 1), interval(0, 1)).empty() &&
                    !box(interval(0, 1), interval(1, 0), interval(0, 1)).empty();
         }},
        {"corners in any order",
         [] { return box(position(1, 1, 1), position(0, 0, 0)) >> unit_cube; }},
        {"transformed box",
         [] {
             const box t = unit_cube.transformed(translate_transf({1, 2, 3}));
             return t.low() == position(1, 2, 3) && t.high() == position(2, 3, 4);
         }},
    };
    for (const row& r : rows) {
        EXPECT_TRUE(r.holds()) << r.name;
    }
}

TEST(Interval, Operations) {
    const interval a(0.0, 2.0);
    EXPECT_DOUBLE_EQ(a.mid_pt(), 1.0);
    EXPECT_DOUBLE_EQ(a.interpolate(0.25), 0.5);
    // Negation swaps the ends as well as the signs, so the lower end stays first.
    EXPECT_EQ(-a, interval(-2.0, 0.0));
    // A union also covers the gap between its operands, here from 2 to 3, whereas the intersection
    // of the same two is empty.
    EXPECT_EQ(a | interval(3.0, 4.0), interval(0.0, 4.0));
    EXPECT_TRUE((a & interval(3.0, 4.0)).empty());
    EXPECT_EQ(a & interval(1.0, 4.0), interval(1.0, 2.0));
    // The tolerance extends the ends: 1e-7 past the end is within 1e-6, and 1e-5 past it is not.
    EXPECT_TRUE(a.contains(2.0 + 1e-7, 1e-6));
    EXPECT_FALSE(a.contains(2.0 + 1e-5, 1e-6));
    EXPECT_TRUE(interval::infinite().infinite_both());
    EXPECT_FALSE(interval(0.0, interval::unbounded).bounded_above());
    EXPECT_TRUE(interval(0.0, interval::unbounded).bounded_below());
    EXPECT_DOUBLE_EQ(interval(0.0, interval::unbounded).clamp(-3.0), 0.0);
    // A default interval is empty and has length 0, not a negative length.
    EXPECT_DOUBLE_EQ(interval().length(), 0.0);
}

TEST(Transf, Table) {
    // Products apply the left factor first. With rot * move, (1, 0, 0) turns to (0, 1, 0) and then
    // moves to (1, 1, 0); with move * rot it moves to (2, 0, 0) and then turns to (0, 2, 0).
    const transf rot = rotate_transf(std::numbers::pi / 2, {0, 0, 1});
    const transf move = translate_transf({1, 0, 0});
    const transf grow = scale_transf(2.0);
    const position p(1, 0, 0);
    struct row {
        const char* name;
        transf t;
        position expected;
    };
    const std::vector<row> rows = {
        {"rotation", rot, {0, 1, 0}},
        {"rotate then move", rot * move, {1, 1, 0}},
        {"move then rotate", move * rot, {0, 2, 0}},
        {"scale then move", grow * move, {3, 0, 0}},
        {"move then scale", move * grow, {4, 0, 0}},
        {"inverse undoes", (rot * move * grow) * (rot * move * grow).inverse(), p},
        {"identity", transf(), p},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        expect_near(r.t.apply(p), r.expected);
    }
    EXPECT_TRUE((move * move.inverse()).is_identity());
    // The rotation comes first and leaves the origin in place, so the translation is that of move
    // unchanged.
    EXPECT_EQ((rot * move).translation(), vector(1, 0, 0));
    EXPECT_NEAR((grow * rot).scaling(), 2.0, eps);
    EXPECT_NEAR(rot.scaling(), 1.0, eps);
    const unit_vector turned = rot.apply(x_axis);
    EXPECT_NEAR(turned.y(), 1.0, eps);
    // A null transform leaves the position as it is.
    EXPECT_EQ(apply_transf(p, nullptr), p);
}

TEST(Transf, ZeroAxisRaises) {
    EXPECT_THROW(rotate_transf(1.0, {0, 0, 0}), obri_exception);
}

TEST(Vectors, NormaliseAndDirectionTests) {
    // A zero vector has no direction, so it comes back as zero instead of being divided by its
    // length. A zero rotation axis, by contrast, raises.
    EXPECT_TRUE(normalise(vector(0, 0, 0)).is_zero());
    EXPECT_NEAR(normalise(vector(3, 4, 0)).len(), 1.0, eps);
    const vector plain(100, 0, 0);
    EXPECT_DOUBLE_EQ(plain.len(), 100.0);  // a plain vector is not normalised
    const double one_degree = 0.0174532925199432;
    // The tilt of 0.9 degrees lies just inside the tolerance of one degree. Reversing the vector
    // then separates the tests: parallel() accepts only the same sense, antiparallel() only the
    // opposite one, and biparallel() takes the reversed vector too.
    const vector tilted(std::cos(0.9 * one_degree), std::sin(0.9 * one_degree), 0);
    EXPECT_TRUE(parallel(x_axis, tilted, one_degree));
    EXPECT_TRUE(biparallel(x_axis, -tilted, one_degree));
    EXPECT_FALSE(parallel(x_axis, -tilted, one_degree));
    EXPECT_TRUE(antiparallel(x_axis, -tilted, one_degree));
    // The vector lies about 42 degrees from the negative x axis. That is 0.733 radians, above
    // 0.707, but its sine is 0.669, below it, so the tolerance here fits a sine and not an angle
    // in radians.
    EXPECT_TRUE(antiparallel(x_axis, vector(-1, 0.9, 0), 0.707));  // within 45 degrees
    EXPECT_TRUE(perpendicular(x_axis, y_axis, 1e-10));
    EXPECT_TRUE(within(position(0, 0, 0), position(1e-7, 0, 0), 1e-6));
    // Neither coordinate differs by more than 1e-6, but the distance is about 1.41e-6, so it is
    // the distance that counts.
    EXPECT_FALSE(within(position(0, 0, 0), position(1e-6, 1e-6, 0), 1e-6));
}

}  // namespace
