// Curves cut back to the edges and coedges they serve, across the seam of
// closed curves.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "heal/veviruza/geom_bld/curve_trim.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/plane.hpp"
#include "tests/heal/geom_bld/geom_check_fixtures.hpp"
#include "tests/heal/geom_bld/test_pcurve_fixtures.hpp"
#include "tests/heal/stitch/geom_utl_fixtures.hpp"

namespace {

using namespace pcurve_test;
using geom_utl_test::expect_valid;
using kernel_test::delete_model;

constexpr double pi = std::numbers::pi;

// Healing is started for each test and ended after it. The fatal assert in SetUp keeps gtest from
// running the test body when initialisation does not return 1.
class CurveTrim : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

bool near(const QOR::position& a, const QOR::position& b, double tol = 1e-6) {
    return QOR::distance(a, b) < tol;
}

// The unit circle in the xy plane as a periodic uniform cubic spline on
// [0, 6], through control points on a hexagon.
bs3_curve periodic_ring() {
    // Nine control points stand on six places: i % 6 makes the last three repeat the first three,
    // which lets a cubic join itself smoothly at the seam.
    bs3_curve_array a;
    a.degree = 3;
    a.form = bs3_form::periodic;
    for (int i = 0; i < 9; ++i) {
        const double angle = 2.0 * pi * (i % 6) / 6.0;
        a.ctrlpts.emplace_back(std::cos(angle), std::sin(angle), 0.0);
    }
    // Thirteen knots, the nine control points plus degree plus one. Three lie before 0 and three
    // after 6, leaving [0, 6] as the range. Each unit span is the one before it turned by 60
    // degrees, so all six have equal length and a share of the parameter range is the same share
    // of the length.
    for (int i = -3; i <= 9; ++i) {
        a.knots.push_back(i);
    }
    return bs3_curve_from_array(a);
}

// The unit circle fitted as a closed spline that is not periodic, on
// [0, 2 pi].
bs3_curve closed_circle() {
    const ellipse circle(QOR::position(0, 0, 0), QOR::z_axis, QOR::vector(1, 0, 0));
    return bs3_curve_make_cur(circle, 0.0, 2.0 * pi);
}

// Each row cuts a curve between two of its own points and checks the result code, the ends and,
// where given, the length. The cut part runs along the curve whatever `forward` says; the flag
// tells which of the two points comes first on it.
TEST_F(CurveTrim, PartBetweenTwoPoints) {
    struct row {
        const char* name;
        bs3_curve (*make)();
        double ta;  // parameters of the two points on the curve
        double tb;
        // Nonzero when the curve runs from the point at ta to the one at tb, zero when it runs
        // from tb to ta.
        int forward;
        int expected;
        // Zero skips the length check.
        double length;  // of the cut part, when made
    };
    // The parameter length of periodic_ring. From 5 across the seam to 1 is 1 + 1 = 2 of 6, while
    // the way inside the range, from 1 to 5, would be 4 of 6.
    const double ring = 6.0;
    for (const row& r : {
             row{"open, in order", kernel_test::make_cubic_curve, 0.2, 0.7, 1, 1, 0.0},
             row{"open, reversed order", kernel_test::make_cubic_curve, 0.7, 0.2, 1, 0, 0.0},
             row{"open, backwards", kernel_test::make_cubic_curve, 0.7, 0.2, 0, 1, 0.0},
             row{"periodic, across the seam", periodic_ring, 5.0, 1.0, 1, 1, 2.0 / ring},
             row{"periodic, backwards across the seam", periodic_ring, 1.0, 5.0, 0, 1, 2.0 / ring},
             row{"periodic, in order", periodic_ring, 1.0, 4.0, 1, 1, 3.0 / ring},
             row{"closed, across the seam", closed_circle, 1.5 * pi, 0.5 * pi, 1, 1, 0.5},
         }) {
        SCOPED_TRACE(r.name);
        const bs3_curve_owner b(r.make());
        const std::string name = r.name;
        // The row's name is also data: its first word states what kind of curve `make` must
        // return, so renaming a row can fail these asserts.
        ASSERT_EQ(bs3_curve_periodic(b.get()), name.starts_with("periodic"));
        ASSERT_EQ(bs3_curve_closed(b.get()), !name.starts_with("open"));
        const QOR::position a = bs3_curve_position(r.ta, b.get());
        const QOR::position e = bs3_curve_position(r.tb, b.get());
        bs3_curve_owner out;
        // Starts at a value that neither outcome gives, so the call must write it in both cases.
        int unchanged = -1;
        ASSERT_EQ(zm_bs3_curve_between_points(b.get(), a, e, r.forward, out, &unchanged),
                  r.expected);
        // On an open curve, points named against the direction asked for leave no part to cut: no
        // curve comes back and `unchanged` is set.
        if (r.expected == 0) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(unchanged, 1);
            continue;
        }
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(unchanged, 0);
        // With `forward` zero the points swap roles. For "open, backwards" the part starts at e
        // (0.2) and ends at a (0.7).
        const QOR::position first = r.forward != 0 ? a : e;
        const QOR::position last = r.forward != 0 ? e : a;
        EXPECT_TRUE(near(bs3_curve_start(out.get()), first));
        EXPECT_TRUE(near(bs3_curve_end(out.get()), last));
        // In the closed row both ways round are half the circle, so there the end checks above
        // tell them apart, not the length.
        if (r.length > 0.0) {
            // A share of the whole curve's length: the short way round the
            // seam, not the long way inside the range.
            EXPECT_NEAR(bs3_curve_length(out.get()) / bs3_curve_length(b.get()), r.length, 0.02);
        }
    }
    bs3_curve_owner out;
    EXPECT_EQ(zm_bs3_curve_between_points(nullptr, {0, 0, 0}, {1, 0, 0}, 1, out), 0);
}

// An edge from parameter 0.25 to 0.75 of a cubic intcurve that runs on past
// both vertices; the edge runs along the spline's own direction when the
// curve's and the edge's reversals agree.
EDGE* edge_on_overlong_intcurve(bool curve_reversed, bool edge_reversed) {
    // `b` keeps its own spline and the intcurve gets a copy, so both can release what they hold.
    const bs3_curve_owner b(kernel_test::make_cubic_curve());
    const QOR::position p = bs3_curve_position(0.25, b.get());
    const QOR::position q = bs3_curve_position(0.75, b.get());
    intcurve c(bs3_curve_copy(b.get()));
    if (curve_reversed) {
        c.negate();
    }
    // Two reversals cancel. With only the curve reversed, the edge starts at q (0.75) and ends at
    // p (0.25); with both reversed it starts at p again.
    const bool along_spline = curve_reversed == edge_reversed;
    return geom_check_test::edge_on(new INTCURVE(c), along_spline ? p : q, along_spline ? q : p,
                                    edge_reversed ? REVERSED : FORWARD);
}

TEST_F(CurveTrim, EdgeIntcurveCutToItsVertices) {
    const bs3_curve_owner whole(kernel_test::make_cubic_curve());
    for (bool curve_reversed : {false, true}) {
        for (bool edge_reversed : {false, true}) {
            SCOPED_TRACE(std::string(curve_reversed ? "reversed curve, " : "curve, ") +
                         (edge_reversed ? "reversed edge" : "edge"));
            EDGE* e = edge_on_overlong_intcurve(curve_reversed, edge_reversed);
            BODY* body = geom_check_test::sheet_around(e, geom_check_test::xy_plane());
            // Taken before the cut, since the vertices must stay where they were.
            const QOR::position start = e->start_pos();
            const QOR::position end = e->end_pos();
            ASSERT_EQ(zm_trim_intcurve_to_vertices(e), 1);
            // Fetched after the cut, so that the checks see the curve the edge carries now.
            const auto& c = static_cast<const intcurve&>(e->geometry()->equation());
            EXPECT_EQ(c.reversed(), curve_reversed);
            // The vertices lie at 0.25 and 0.75 of the spline, so 0.5 remains; the cut must not
            // rescale the parameter.
            EXPECT_NEAR(c.param_range().length(), 0.5, 1e-6) << "cut at both vertices";
            EXPECT_TRUE(near(e->start_pos(), start));
            EXPECT_TRUE(near(e->end_pos(), end));
            EXPECT_TRUE(near(edge_param_pos(e, e->param_range().start_pt()), start));
            EXPECT_TRUE(near(edge_param_pos(e, e->param_range().end_pt()), end));
            // The ends alone would also fit a curve with another course between them. The middle
            // of the edge is spline parameter 0.5 in all four combinations.
            EXPECT_TRUE(near(edge_param_pos(e, e->param_range().mid_pt()),
                             bs3_curve_position(0.5, whole.get())));
            delete_model(body);
        }
    }
}

// Refusal means a result of 0 and the very same CURVE object still on the edge.
TEST_F(CurveTrim, EdgesThatAreNotCut) {
    // A closed edge on a closed curve.
    const ellipse circle(QOR::position(0, 0, 0), QOR::z_axis, QOR::vector(1, 0, 0));
    EDGE* ring = geom_check_test::edge_on(
        new INTCURVE(intcurve(bs3_curve_make_cur(circle, 0.0, 2.0 * pi))), {1, 0, 0}, {1, 0, 0});
    // A surface intersection that carries both of its surfaces.
    const plane xy(QOR::position(0, 0, 0), QOR::z_axis);
    const plane xz(QOR::position(0, 0, 0), QOR::y_axis);
    const straight axis(QOR::position(0, 0, 0), QOR::x_axis);
    // The curve runs from x = -1 to 2 while the edge covers only 0 to 1, so it is overlong and yet
    // must be kept. The x axis lies in both planes, hence the zero fit tolerance.
    intcurve crossing(new int_int_cur(bs3_curve_make_cur(axis, -1.0, 2.0), 0.0, xy, xz));
    EDGE* on_both = geom_check_test::edge_on(new INTCURVE(crossing), {0, 0, 0}, {1, 0, 0});
    // A straight line.
    EDGE* line =
        geom_check_test::edge_on(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1, 0, 0});
    for (EDGE* e : {ring, on_both, line}) {
        BODY* body = geom_check_test::sheet_around(e, geom_check_test::xy_plane());
        const CURVE* before = e->geometry();
        EXPECT_EQ(zm_trim_intcurve_to_vertices(e), 0);
        EXPECT_EQ(e->geometry(), before);
        delete_model(body);
    }
    EXPECT_EQ(zm_trim_intcurve_to_vertices(nullptr), 0);
}

TEST_F(CurveTrim, FreeIntcurveBetweenPointsKeepsItsFitSurfacesAndReversal) {
    const plane xy(QOR::position(0, 0, 0), QOR::z_axis);
    intcurve c(kernel_test::make_cubic_curve(), 0.001, &xy);
    c.negate();
    // Negating the curve negates its parameters: -0.8 and -0.3 are 0.8 and 0.3 on the spline, and
    // going from a to b follows the reversed curve.
    const QOR::position a = c.eval_position(-0.8);
    const QOR::position b = c.eval_position(-0.3);
    std::unique_ptr<intcurve> out;
    ASSERT_EQ(zm_trim_intcurve_between_points(c, a, b, 0, out), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->reversed());
    EXPECT_DOUBLE_EQ(out->fitol(), 0.001);
    EXPECT_NE(out->surf1(), nullptr);
    const QOR::interval r = out->param_range();
    EXPECT_TRUE(near(out->eval_position(r.low()), a));
    EXPECT_TRUE(near(out->eval_position(r.high()), b));
    // Equal points on an open curve leave nothing between them. The call also clears `out`, which
    // still held the previous result.
    EXPECT_EQ(zm_trim_intcurve_between_points(c, a, a, 0, out), 0);
    EXPECT_EQ(out, nullptr);
}

// A spline face in the middle of its patch whose pcurves reach past their
// vertices: every pcurve is cut back to its coedge's range and stays on its
// edge, on reversed coedges as well.
TEST_F(CurveTrim, OverlongPcurvesOfASplineFaceCutToTheirCoedges) {
    for (bool in_step : {true, false}) {
        SCOPED_TRACE(in_step ? "in the coedges' parameters" : "in parameters of their own");
        const QOR::par_box middle(QOR::interval(0.3, 0.7), QOR::interval(0.3, 0.7));
        BODY* body = spline_sheet(kernel_test::make_bicubic_patch(0.3), &middle);
        ASSERT_NE(body, nullptr);
        lengthen_pcurves(body, in_step);
        ENTITY_LIST coedges;
        get_coedges(body, coedges);
        int reversed = 0;
        for (int i = 0; i < coedges.count(); ++i) {
            auto* c = static_cast<COEDGE*>(coedges[i]);
            reversed += c->sense() == REVERSED ? 1 : 0;
            // Only here do pcurve and coedge share a parameter scale, so only here can their
            // lengths be compared to prove that the pcurves really are overlong.
            if (in_step) {
                ASSERT_GT(c->geometry()->equation().param_range().length(),
                          1.5 * c->param_range().length());
            }
        }
        // Without a reversed coedge the loop below would pass without testing that case.
        ASSERT_GT(reversed, 0) << "the fixture must have a reversed coedge";
        zm_trim_pcurves_to_vertices(body);
        for (int i = 0; i < coedges.count(); ++i) {
            auto* c = static_cast<COEDGE*>(coedges[i]);
            // The range must equal the coedge's even when the pcurve began in parameters of its
            // own, so the cut also brings it back in step.
            const QOR::interval got = c->geometry()->equation().param_range();
            EXPECT_NEAR(got.low(), c->param_range().low(), 1e-9);
            EXPECT_NEAR(got.high(), c->param_range().high(), 1e-9);
            // Matching ranges do not show that the pcurve still traces its edge, so the deviation
            // is measured too.
            EXPECT_LT(pcurve_deviation(c), 1e-6);
        }
        expect_valid(body, "trimmed");
        delete_model(body);
    }
}

// The two cases differ in how they report: 0 with a copy in `out` when nothing needs cutting, 1
// with `out` empty for a periodic pcurve.
TEST_F(CurveTrim, PcurvesThatAreNotCut) {
    const QOR::par_box middle(QOR::interval(0.3, 0.7), QOR::interval(0.3, 0.7));
    BODY* body = spline_sheet(kernel_test::make_bicubic_patch(0.3), &middle);
    COEDGE* c = body->lump()->shell()->face()->loop()->start();
    const pcurve& p = c->geometry()->equation();
    std::unique_ptr<pcurve> out;
    // Fitted to its coedge already: nothing to cut, an equal copy.
    EXPECT_EQ(zm_trim_pcurve_to_vertices(p, c, out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(bs2_curve_same(out->cur(), p.cur(), 1e-9));
    // A periodic pcurve is left as it is.
    bs2_curve_array ring;
    // Built like periodic_ring, but in the surface's parameters: the control points stay within
    // 0.1 of (0.5, 0.5), inside the face's 0.3 to 0.7 box.
    ring.degree = 3;
    ring.form = bs3_form::periodic;
    for (int i = 0; i < 9; ++i) {
        const double angle = 2.0 * pi * (i % 6) / 6.0;
        ring.ctrlpts.emplace_back(0.5 + 0.1 * std::cos(angle), 0.5 + 0.1 * std::sin(angle));
    }
    for (int i = -3; i <= 9; ++i) {
        ring.knots.push_back(i);
    }
    bs2_curve_owner loop(bs2_curve_from_array(ring));
    ASSERT_TRUE(bs2_curve_periodic(loop.get()));
    const pcurve periodic(loop.get(), 0.0, *p.surf());
    // The pcurve has taken over the spline, so the owner must let go of it or it would be freed
    // twice.
    loop.release();
    EXPECT_EQ(zm_trim_pcurve_to_vertices(periodic, c, out), 1);
    // `out` held the copy from the first call, so null here shows that it was cleared.
    EXPECT_EQ(out, nullptr);
    delete_model(body);
}

}  // namespace
