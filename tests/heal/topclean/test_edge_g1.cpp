// The edge G1 test and the curve parameters of an edge's ends.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "heal/veviruza/topclean/edge_g1.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"
#include "tests/heal/topclean/topclean_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace topclean_test;
using namespace stitch_test;

// Checks how the faces on both sides of an edge are compared for tangency, and which curve
// parameters belong to an edge's ends. The G1 check takes a flag that chooses between every sample
// having to pass (1) and one being enough (0), a tolerance, and two optional outputs for the
// largest and smallest deviation. The tests preset those outputs to -1, which no measurement here
// gives, so an untouched output can be told from a measured one. The parameter tests use lines and
// circles, whose end values are known exactly.
constexpr double pi = 3.14159265358979323846;

// The line starts at a and has unit direction, so its parameter is the distance from a. The two
// vertices must stand apart, since a zero vector has no direction to normalise.
EDGE* straight_edge(VERTEX* a, VERTEX* b) {
    const QOR::position from = a->position();
    return new EDGE(a, b, new STRAIGHT(from, QOR::normalise(b->position() - from)));
}

// A unit square face with a slit from its corner (0, 0) to its centre: the
// slit edge's two coedges are partners in the same loop.
BODY* square_with_slit() {
    auto* a = new VERTEX(new APOINT(0, 0, 0));
    auto* b = new VERTEX(new APOINT(1, 0, 0));
    auto* c = new VERTEX(new APOINT(1, 1, 0));
    auto* d = new VERTEX(new APOINT(0, 1, 0));
    auto* p = new VERTEX(new APOINT(0.5, 0.5, 0));
    EDGE* slit = straight_edge(a, p);
    auto* first = new COEDGE(slit, FORWARD, nullptr, nullptr);
    // The ring goes out along the slit and straight back before it takes the sides: (0, 0), (0.5,
    // 0.5), (0, 0), (1, 0), (1, 1), (0, 1) and back to (0, 0). That makes six coedges on five
    // edges.
    COEDGE* last = new COEDGE(slit, REVERSED, first, nullptr);
    for (EDGE* side :
         {straight_edge(a, b), straight_edge(b, c), straight_edge(c, d), straight_edge(d, a)}) {
        last = new COEDGE(side, FORWARD, last, nullptr);
    }
    // Each coedge was chained only to the one before it, so the ring is still open between the
    // last side and the slit and is closed by hand.
    last->set_next(first);
    first->set_previous(last);
    return body_of_shell(
        new SHELL(new FACE(new LOOP(first), nullptr, new PLANE({0, 0, 0}, {0, 0, 1}))));
}

TEST(EdgeG1, TangentPlanesPassAndARightAngleFails) {
    BODY* sheet = make_grid_sheet(2, 1, true);
    EDGE* flat = edge_between(sheet, {1, 0, 0}, {1, 1, 0});
    double largest = -1.0;
    double smallest = -1.0;
    EXPECT_EQ(zm_check_edge_g1(flat, 1, 1e-6, &largest, &smallest), 1);
    // Both outputs must have been written: -1 would fail here.
    EXPECT_GE(smallest, 0.0);
    EXPECT_LE(smallest, largest);
    EXPECT_LT(largest, 1e-6);
    EXPECT_EQ(zm_check_edge_g1(flat, 0, 1e-6, nullptr, nullptr), 1);
    delete_model(sheet);

    BODY* block = make_block_with_geometry();
    EDGE* corner = edge_between(block, {0, 0, 0}, {1, 0, 0});
    largest = -1.0;
    smallest = -1.0;
    EXPECT_EQ(zm_check_edge_g1(corner, 1, 0.1, &largest, &smallest), 0);
    // The faces meet at a right angle along the whole edge, so every sample gives the same
    // deviation, 1, and largest equals smallest.
    EXPECT_NEAR(largest, 1.0, 1e-9);
    EXPECT_NEAR(smallest, 1.0, 1e-9);
    EXPECT_EQ(zm_check_edge_g1(corner, 0, 0.1, &largest, &smallest), 0) << "no sample passes";
    EXPECT_EQ(zm_check_edge_g1(corner, 1, 1.5, nullptr, nullptr), 1) << "1 is below 1.5";
    delete_model(block);
}

TEST(EdgeG1, APlaneTangentToACylinderPassesAndATiltedOneDoesNot) {
    BODY* tangent = cylinder_and_plane(0.0);
    EDGE* line = tangent->lump()->shell()->face()->loop()->start()->edge();
    // The line must have a coedge on each side; with a single face there would be nothing to
    // compare.
    ASSERT_NE(line->coedge()->partner_or_null(), nullptr);
    double largest = -1.0;
    EXPECT_EQ(zm_check_edge_g1(line, 1, 1e-6, &largest, nullptr), 1);
    EXPECT_LT(largest, 1e-6);
    delete_model(tangent);

    BODY* tilted = cylinder_and_plane(pi / 6);
    // The previous edge went with its body, so the line is looked up again in the new one.
    line = tilted->lump()->shell()->face()->loop()->start()->edge();
    largest = -1.0;
    double smallest = -1.0;
    EXPECT_EQ(zm_check_edge_g1(line, 0, 0.1, &largest, &smallest), 0);
    // The deviation matches the sine of the angle between the faces: sin(pi / 6) = 0.5, just as
    // the right angle above gives 1.
    EXPECT_NEAR(largest, 0.5, 1e-9);
    EXPECT_NEAR(smallest, 0.5, 1e-9);
    delete_model(tilted);
}

TEST(EdgeG1, AnswersZeroWithoutSampling) {
    struct row {
        const char* what;
        std::function<BODY*()> make;
        QOR::position a;
        QOR::position b;
    };
    const std::vector<row> rows = {
        {"a free edge", [] { return make_grid_sheet(2, 1, true); }, {0, 0, 0}, {1, 0, 0}},
        {"partners in one loop", square_with_slit, {0, 0, 0}, {0.5, 0.5, 0}},
        {"a wire edge", make_wire_body, {0, 0, 0}, {1, 0, 0}},
        {"an edge whose curve has no equation", [] { return make_block(); }, {0, 0, 0}, {1, 0, 0}},
    };
    for (const row& r : rows) {
        BODY* body = r.make();
        EDGE* edge = edge_between(body, r.a, r.b);
        ASSERT_NE(edge, nullptr) << r.what;
        double largest = -1.0;
        double smallest = -1.0;
        // The most lenient call there is: one passing sample is enough and 10 is far above the 1
        // of a right angle. A 0 therefore means that the edge was turned away, not that it failed
        // the measurement.
        EXPECT_EQ(zm_check_edge_g1(edge, 0, 10.0, &largest, &smallest), 0) << r.what;
        EXPECT_EQ(largest, -1.0) << r.what;
        EXPECT_EQ(smallest, -1.0) << r.what;
        delete_model(body);
    }
    EXPECT_EQ(zm_check_edge_g1(nullptr, 1, 1.0, nullptr, nullptr), 0);
}

TEST(EdgeG1, ASampleWhoseEvaluationRaisesFails) {
    BODY* sheet = make_grid_sheet(2, 1, true);
    EDGE* flat = edge_between(sheet, {1, 0, 0}, {1, 1, 0});
    // A bare SURFACE has no equation to evaluate. Only one of the two faces gets it, which is
    // enough to spoil each sample.
    get_face_of_coedge(flat->coedge())->set_geometry(new SURFACE);
    double largest = -1.0;
    // The error must not escape to the caller: the sample just counts as failed, even where a
    // single pass would do and the tolerance is wide.
    EXPECT_EQ(zm_check_edge_g1(flat, 0, 10.0, &largest, nullptr), 0);
    EXPECT_EQ(largest, -1.0) << "nothing was measured";
    delete_model(sheet);
}

TEST(EdgeVertexParams, RunInTheEdgesDirectionAndOnceRoundAClosedCurve) {
    auto circle_edge = [](double from, double to, sense_type sense) {
        auto* circle = new ELLIPSE({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
        auto* start = new VERTEX(new APOINT(std::cos(from), std::sin(from), 0));
        // Equal angles share one vertex, which makes the edge closed. The angles are compared, not
        // the points, so passing 0 and 2 pi would give two vertices at one place.
        auto* end = std::fabs(to - from) < 1e-12
                        ? start
                        : new VERTEX(new APOINT(std::cos(to), std::sin(to), 0));
        return new EDGE(start, end, circle, sense);
    };
    struct row {
        const char* what;
        EDGE* edge;
        double start;
        double end;
    };
    // A line along x whose edge runs from x = 0 to x = 2, or back.
    auto line_edge = [](sense_type sense) {
        auto* v0 = new VERTEX(new APOINT(0, 0, 0));
        auto* v2 = new VERTEX(new APOINT(2, 0, 0));
        auto* line = new STRAIGHT({0, 0, 0}, {1, 0, 0});
        // The reversed edge starts at x = 2 on the same line. The parameters reported are those of
        // the curve, not negated, so its ends are expected at 2 and 0.
        return sense == FORWARD ? new EDGE(v0, v2, line, FORWARD)
                                : new EDGE(v2, v0, line, REVERSED);
    };
    const std::vector<row> rows = {
        {"a forward line", line_edge(FORWARD), 0.0, 2.0},
        {"a reversed line", line_edge(REVERSED), 2.0, 0.0},
        {"a full circle", circle_edge(0, 0, FORWARD), 0.0, 2 * pi},
        {"a reversed full circle", circle_edge(0, 0, REVERSED), 2 * pi, 0.0},
        {"an arc over the seam", circle_edge(1.5 * pi, 0.5 * pi, FORWARD), 1.5 * pi, 2.5 * pi},
    };
    for (const row& r : rows) {
        // A value outside every expected range, so an output left unwritten fails the comparison.
        double start = -99;
        double end = -99;
        ASSERT_TRUE(zm_edge_vertex_params(r.edge, &start, &end)) << r.what;
        EXPECT_NEAR(start, r.start, 1e-9) << r.what;
        EXPECT_NEAR(end, r.end, 1e-9) << r.what;
    }
    for (const row& r : rows) {
        delete_model(r.edge);
    }
    auto* bare =
        new EDGE(new VERTEX(new APOINT(0, 0, 0)), new VERTEX(new APOINT(1, 0, 0)), nullptr);
    double start = 0;
    double end = 0;
    // Without a curve there are no parameters to give, and the call says so by its result.
    EXPECT_FALSE(zm_edge_vertex_params(bare, &start, &end));
    delete_model(bare);
}

}  // namespace
