// The curve and entity checks: edges against their faces, candidate curves,
// pcurves, small, near-closed and removable short edges, manifold and
// closed bodies, edge lengths and the shell-vertex refusal.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/geom_bld/curve_check.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/util/heal_errors.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/construct/faces_from_geometry.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "tests/heal/geom_bld/geom_check_fixtures.hpp"
#include "tests/platform/toputil/toputil_fixtures.hpp"

namespace {

using namespace geom_check_test;

class GeometryChecks : public model_test {
  protected:
    // The unit block with its bottom face moved down by `gap`.
    BODY* block_with_bottom_moved(double gap) {
        BODY* block = keep(kernel_test::make_block_with_geometry());
        if (gap != 0.0) {
            FACE* bottom = face_with_normal(block, QOR::vector(0, 0, -1));
            bottom->set_geometry(new PLANE(QOR::position(0, 0, -gap), -QOR::z_axis));
        }
        return block;
    }
    static EDGE* with_stitch_attrib(EDGE* e) {
        new ATTRIB_ZM_ENT_STITCH_EDGE(e);
        return e;
    }
};

// Each edge of the table against its faces, and the size tests on it.
TEST_F(GeometryChecks, EdgesAgainstTheirFaces) {
    struct row {
        std::string name;
        EDGE* edge;
        double tol;
        int on_faces;
        double deviation;
        int small;
        int near_closed;
        int removable;
        double length;
    };
    const QOR::position o(0, 0, 0);
    const QOR::position x(1, 0, 0);
    const double nearly_round = 2 * pi - 1e-4;
    const std::vector<row> rows = {
        {"on", edge_between(block_with_bottom_moved(0.0), o, x), 0.01, 1, 0.0, 0, 0, 0, 1.0},
        {"off by a gap", edge_between(block_with_bottom_moved(0.005), o, x), 0.01, 0, 0.005, 0, 0,
         0, 1.0},
        {"small", sheet_edge(new STRAIGHT(o, QOR::x_axis), o, {1e-4, 0, 0}), 1e-3, 1, 0.0, 1, 0, 1,
         1e-4},
        {"near-closed", sheet_edge(xy_circle(), on_circle(0), on_circle(nearly_round)), 1e-3, 1,
         0.0, 0, 0, 0, nearly_round},
        {"near-closed with a stitch attribute",
         with_stitch_attrib(sheet_edge(xy_circle(), on_circle(0), on_circle(nearly_round))), 1e-3,
         1, 0.0, 0, 1, 0, nearly_round},
        {"short chord on a degenerate range",
         sheet_edge(new STRAIGHT(o, QOR::x_axis), o, {0, 0.05, 0}), 1e-6, 1, 0.0, 0, 0, 1, 0.0},
        {"closed", sheet_edge(xy_circle(), on_circle(0), on_circle(0)), 1e-3, 1, 0.0, 0, 1, 0,
         2 * pi},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.edge, nullptr);
        double max_dev = 0.0;
        EXPECT_EQ(zm_edge_deviation_from_faces(r.edge, 20, 1, max_dev), r.on_faces);
        EXPECT_NEAR(max_dev, r.deviation, 1e-9);
        EXPECT_EQ(zm_is_small_edge(r.edge, r.tol), r.small);
        EXPECT_EQ(zm_is_near_closed_edge(r.edge, r.tol), r.near_closed);
        EXPECT_EQ(zm_is_removable_short_edge(r.edge, r.tol), r.removable);
        EXPECT_NEAR(zm_calculate_edge_length(r.edge, 0), r.length, 1e-9);
        EXPECT_NEAR(zm_edge_length(r.edge), r.length, 1e-9);
    }
}

TEST_F(GeometryChecks, DeviationWithoutSamplesOrCurveMeasuresNothing) {
    BODY* block = block_with_bottom_moved(0.005);
    EDGE* off = edge_between(block, {0, 0, 0}, {1, 0, 0});
    double max_dev = 0.0;
    EXPECT_EQ(zm_edge_deviation_from_faces(off, 0, 1, max_dev), 1);
    EXPECT_EQ(max_dev, -1.0);
    // The first sample already fails: without `full` the scan stops there.
    EXPECT_EQ(zm_edge_deviation_from_faces(off, 20, 0, max_dev), 0);
    EXPECT_NEAR(max_dev, 0.005, 1e-9);

    BODY* bare = keep(kernel_test::make_block());
    ENTITY_LIST edges;
    get_edges(bare, edges);
    EXPECT_EQ(zm_edge_deviation_from_faces(static_cast<EDGE*>(edges[0]), 20, 1, max_dev), 1);
    EXPECT_EQ(max_dev, -1.0);
}

TEST_F(GeometryChecks, CandidateCurvesOnTheEdgeFaces) {
    BODY* block = block_with_bottom_moved(0.0);
    EDGE* bottom_front = edge_between(block, {0, 0, 0}, {1, 0, 0});
    const straight same({0, 0, 0}, QOR::x_axis);
    const straight lifted({0, 0, 0.01}, QOR::x_axis);
    EXPECT_EQ(zm_curve_on_edge_faces(same, bottom_front, 10), 1);
    EXPECT_EQ(zm_curve_on_edge_faces(lifted, bottom_front, 10), 0);
    EXPECT_EQ(zm_curve_on_edge_faces(lifted, bottom_front, 0), 1);

    // A closed edge on a closed curve refuses an open candidate, even one
    // that lies on the face.
    EDGE* round = sheet_edge(xy_circle(), on_circle(0), on_circle(0));
    EXPECT_EQ(zm_curve_on_edge_faces(straight({1, 0, 0}, QOR::y_axis), round, 10), 0);
    EXPECT_EQ(zm_curve_on_edge_faces(ellipse({0, 0, 0}, QOR::z_axis, {1, 0, 0}), round, 10), 1);

    // A periodic candidate is sampled over its arc through the edge's
    // middle: the arc of a circle tilted out of the plane leaves it.
    EDGE* quarter = sheet_edge(xy_circle(), on_circle(0), on_circle(pi / 2));
    EXPECT_EQ(zm_curve_on_edge_faces(ellipse({0, 0, 0}, QOR::z_axis, {1, 0, 0}), quarter, 10), 1);
    const QOR::unit_vector tilted = QOR::normalise(QOR::vector(-1, 1, 1));
    EXPECT_EQ(zm_curve_on_edge_faces(ellipse({0, 0, 0}, tilted, {1, 1, 0}), quarter, 10), 0);
}

TEST_F(GeometryChecks, CandidateMatchesEdgeWithinDistanceAndTangent) {
    BODY* block = block_with_bottom_moved(0.0);
    EDGE* e = edge_between(block, {0, 0, 0}, {1, 0, 0});
    const straight parallel({0, 0.001, 0}, QOR::x_axis);
    const straight skew({0.5, 0, 0}, QOR::normalise(QOR::vector(1, 0.001, 0)));
    EXPECT_EQ(zm_curve_matches_edge(parallel, e, 0.01, 1e-6, 10, 1), 1);
    EXPECT_EQ(zm_curve_matches_edge(parallel, e, 1e-4, 1e-6, 10, 1), 0);
    EXPECT_EQ(zm_curve_matches_edge(skew, e, 0.01, 1e-6, 10, 0), 1);
    EXPECT_EQ(zm_curve_matches_edge(skew, e, 0.01, 1e-6, 10, 1), 0);
}

// Pcurves on a spline face: those the face was made with reproduce their
// edges; a missing one fails on the spline, not on a plane; one running
// backwards fails although it traces the same line.
TEST_F(GeometryChecks, PcurvesAgainstTheirEdges) {
    FACE* face = make_face_spline(spline(kernel_test::make_bicubic_patch(0.3)));
    ASSERT_NE(face, nullptr);
    keep(kernel_test::body_of_shell(new SHELL(face)));
    COEDGE* first = face->loop()->start();
    COEDGE* c = first;
    do {
        double max_dev = -1.0;
        EXPECT_EQ(zm_coedge_pcurve_deviation(c, 1, max_dev), 1);
        EXPECT_LT(max_dev, QOR::get_resabs());
        EXPECT_GE(max_dev, 0.0);
        c = c->next();
    } while (c != first);

    PCURVE* own = first->geometry();
    pcurve backwards = -own->equation();
    backwards.reparam(own->equation().param_range().low(), own->equation().param_range().high());
    first->set_geometry(new PCURVE(backwards));
    double max_dev = -1.0;
    EXPECT_EQ(zm_coedge_pcurve_deviation(first, 0, max_dev), 0);

    first->set_geometry(nullptr);
    EXPECT_EQ(zm_coedge_pcurve_deviation(first, 1, max_dev), 0);

    BODY* block = block_with_bottom_moved(0.0);
    EDGE* e = edge_between(block, {0, 0, 0}, {1, 0, 0});
    max_dev = -1.0;
    EXPECT_EQ(zm_coedge_pcurve_deviation(e->coedge(), 1, max_dev), 1);
    EXPECT_EQ(max_dev, -1.0);
}

// A pcurve closes exactly where its edge goes once round its curve: an arc
// of a periodic circle takes an open pcurve, the whole circle does not.
TEST_F(GeometryChecks, PcurveClosureFollowsTheEdge) {
    bs2_curve line = bs2_curve_make_line({0, 0}, {1, 0}, 1e-9);
    auto* open_pcurve = new PCURVE(pcurve(line, 0.0, plane({0, 0, 0}, QOR::z_axis)));
    open_pcurve->add();
    EDGE* quarter = sheet_edge(xy_circle(), on_circle(0), on_circle(pi / 2));
    EDGE* round = sheet_edge(xy_circle(), on_circle(0), on_circle(0));
    EDGE* segment = sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(zm_pcurve_closure_matches_curve(quarter->coedge(), open_pcurve), 1);
    EXPECT_EQ(zm_pcurve_closure_matches_curve(round->coedge(), open_pcurve), 0);
    EXPECT_EQ(zm_pcurve_closure_matches_curve(segment->coedge(), open_pcurve), 1);
    EXPECT_EQ(zm_pcurve_closure_matches_curve(segment->coedge(), nullptr), 0);
    open_pcurve->remove(1);
}

TEST_F(GeometryChecks, FaceKindsAroundAnEdge) {
    BODY* block = block_with_bottom_moved(0.0);
    EDGE* bottom_front = edge_between(block, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(zm_is_analytic_analytic_edge(bottom_front), 1);
    EXPECT_EQ(zm_is_edge_between_two_faces(bottom_front), 1);

    face_with_normal(block, QOR::vector(0, 0, -1))->set_geometry(spline_entity(flat_patch(0, 0)));
    EXPECT_EQ(zm_is_analytic_analytic_edge(bottom_front), 0);
    EXPECT_EQ(zm_is_edge_between_two_faces(bottom_front), 1);

    EDGE* free_edge = sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(zm_is_analytic_analytic_edge(free_edge), 0);
    EXPECT_EQ(zm_is_edge_between_two_faces(free_edge), 0);
    EXPECT_DOUBLE_EQ(zm_face_surface_distance(free_edge->coedge()->loop()->face(), {0, 0, 0.25}),
                     0.25);
}

TEST_F(GeometryChecks, ManifoldAndClosedBodies) {
    BODY* block = block_with_bottom_moved(0.0);
    BODY* open = keep(kernel_test::make_open_block());
    int out = 7;
    EXPECT_EQ(zm_is_body_closed(block), 1);
    EXPECT_EQ(zm_all_edges_manifold(block, &out), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(zm_has_no_nonmanifold_edges(block), 1);

    // The open block's rim edges are free (its base block has no curves,
    // which every test passes over, so give the rim one).
    EXPECT_EQ(zm_is_body_closed(open), 1);
    ENTITY_LIST open_edges;
    get_edges(open, open_edges);
    for (int i = 0; i < open_edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(open_edges[i]);
        e->set_geometry(
            new STRAIGHT(e->start_pos(), QOR::normalise(e->end_pos() - e->start_pos())));
    }
    EXPECT_EQ(zm_is_body_closed(open), 0);
    EXPECT_EQ(zm_all_edges_manifold(open), 0);
    EXPECT_EQ(zm_has_no_nonmanifold_edges(open), 1);

    ENTITY_LIST bodies;
    bodies.add(block);
    EXPECT_EQ(zm_are_bodies_closed(bodies), 1);
    bodies.add(block->lump());
    EXPECT_EQ(zm_are_bodies_closed(bodies), 0);
    bodies.remove(block->lump());
    bodies.add(open);
    EXPECT_EQ(zm_are_bodies_closed(bodies), 0);

    // A third coedge on one edge makes the partner ring non-manifold.
    EDGE* e = edge_between(block, {0, 0, 0}, {1, 0, 0});
    COEDGE* first = e->coedge();
    COEDGE* second = first->partner();
    auto* third = new COEDGE(e, FORWARD);
    EXPECT_EQ(zm_has_no_nonmanifold_edges(block), 0);
    EXPECT_EQ(zm_all_edges_manifold(block), 0);
    EXPECT_EQ(zm_is_body_closed(block), 1);
    first->set_partner(second);
    third->set_edge(nullptr);
    third->lose();
}

TEST_F(GeometryChecks, ShortEdgeShape) {
    // A tiny loop: its ends meet, its middle lies a diameter away.
    EDGE* loop = sheet_edge(xy_circle(1e-3), on_circle(0, 1e-3), on_circle(0, 1e-3));
    EXPECT_EQ(zm_is_short_edge_shape(loop, 1e-2), 1);
    EXPECT_EQ(zm_is_short_edge_shape(loop, 1e-3), 0);
    // A nearly closed loop: chord and length are short, but its middle lies
    // 200 chords away from its ends.
    EDGE* arc = sheet_edge(xy_circle(1e-3), on_circle(0, 1e-3), on_circle(2 * pi - 0.01, 1e-3));
    EXPECT_EQ(zm_is_short_edge_shape(arc, 1e-2), 0);
    EDGE* segment = sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1e-3, 0, 0});
    EXPECT_EQ(zm_is_short_edge_shape(segment, 1e-2), 1);
    EXPECT_EQ(zm_is_removable_short_edge(segment, 1e-2), 1);
    EXPECT_EQ(zm_is_removable_short_edge(arc, 1e-2), 0);
}

TEST_F(GeometryChecks, SmallEdgeBoundaries) {
    EDGE* e = sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1e-3, 0, 0});
    const double length = zm_calculate_edge_length(e, 0);
    EXPECT_EQ(zm_is_small_edge(e, length), 0);
    EXPECT_EQ(zm_is_small_edge(e, std::nextafter(length, 1.0)), 1);
    ENTITY_LIST edges;
    edges.add(e);
    EXPECT_EQ(zm_are_small_edges(edges, 1e-2), 1);
    edges.add(sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1, 0, 0}));
    EXPECT_EQ(zm_are_small_edges(edges, 1e-2), 0);
}

// The stitch attribute's recorded ends and length stand for the edge's.
TEST_F(GeometryChecks, RecordedEndsAndLength) {
    EDGE* e = with_stitch_attrib(
        sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {5e-3, 0, 0}));
    ATTRIB_ZM_ENT_STITCH_EDGE* stitch = find_edge_stitch_attrib(e);
    EXPECT_NEAR(zm_edge_length(e), 5e-3, 1e-12);
    EXPECT_NEAR(stitch->get_len(), 5e-3, 1e-12);
    // A recorded chord equal to tol is small while the length is below it.
    stitch->set_end({0.01, 0, 0});
    EXPECT_EQ(zm_is_small_edge(e, 0.01), 1);
    stitch->set_len(7.0);
    EXPECT_EQ(zm_edge_length(e), 7.0);
    EXPECT_EQ(zm_is_small_edge(e, 0.01), 0);
}

// Free edges whose stitch attributes record each other count as shared.
TEST_F(GeometryChecks, RecordedPartnersCountAsShared) {
    EDGE* a =
        with_stitch_attrib(sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1, 0, 0}));
    EDGE* b =
        with_stitch_attrib(sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1, 0, 0}));
    BODY* sheet = static_cast<BODY*>(get_owner(a));
    EXPECT_EQ(zm_is_body_closed(sheet), 0);
    find_edge_stitch_attrib(a)->set_partner_edge(b);
    EXPECT_EQ(zm_is_body_closed(sheet), 1);
    EXPECT_EQ(zm_all_edges_manifold(sheet), 1);
    EXPECT_EQ(zm_has_no_nonmanifold_edges(sheet), 1);
}

TEST_F(GeometryChecks, EdgeLengthFollowsTheEdgeNotTheCurve) {
    EDGE* forward = sheet_edge(xy_circle(2.0), on_circle(0, 2.0), on_circle(pi / 2, 2.0));
    EDGE* reversed =
        sheet_edge(xy_circle(2.0), on_circle(pi / 2, 2.0), on_circle(0, 2.0), nullptr, REVERSED);
    EXPECT_NEAR(zm_calculate_edge_length(forward, 0), pi, 1e-9);
    EXPECT_NEAR(zm_calculate_edge_length(reversed, 0), pi, 1e-9);
    {
        scoped_behaviour_version older(bv::v2120000);
        EXPECT_NEAR(zm_calculate_edge_length(forward, 0), pi, 1e-9);
    }
    BODY* bare = keep(kernel_test::make_block());
    ENTITY_LIST edges;
    get_edges(bare, edges);
    EXPECT_EQ(zm_calculate_edge_length(static_cast<EDGE*>(edges[0]), 0), 0.0);
}

TEST_F(GeometryChecks, GeombuildTolerancesWithoutAttributesAreResabs) {
    BODY* block = block_with_bottom_moved(0.0);
    EDGE* e = edge_between(block, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(zm_edge_geombuild_tol(e), QOR::get_resabs());
    EXPECT_EQ(zm_vertex_geombuild_tol(e->start()), QOR::get_resabs());
}

// Shells of one body that meet at a vertex are refused; one shell through
// that vertex, or shells apart, pass.
TEST_F(GeometryChecks, ShellsSharingAVertexAreRefused) {
    BODY* touching = keep(toputil_test::make_two_cubes({1, 1, 1}));
    EXPECT_EQ(zm_check_shells_share_no_vertices(touching), 1);

    // Move the second cube's six faces into a shell of their own.
    SHELL* shell = touching->lump()->shell();
    FACE* last_of_first = shell->face();
    for (int i = 1; i < 6; ++i) {
        last_of_first = last_of_first->next();
    }
    FACE* rest = last_of_first->next();
    last_of_first->set_next(nullptr);
    auto* second = new SHELL(rest);
    second->set_lump(touching->lump());
    shell->set_next(second);
    const outcome refused = error_trap([&] { zm_check_shells_share_no_vertices(touching); });
    EXPECT_EQ(refused.error_number(), veviruza_error_code(veviruza_error::UNACCEPTABLE_MODEL));

    BODY* block = block_with_bottom_moved(0.0);
    EXPECT_EQ(zm_check_shells_share_no_vertices(block), 1);
}

}  // namespace
