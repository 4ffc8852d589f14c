// The position checks (inside an edge's range, on curves and surfaces) and
// the surface checks (iso-line coedge details, end-to-end comparison, knot
// spans, the tangential edge classes).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/geom_bld/surf_check.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/construct/faces_from_geometry.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "tests/heal/geom_bld/geom_check_fixtures.hpp"

namespace {

using namespace geom_check_test;

// Fixture for the tests below. Its two builders give edges of two kinds: arc makes a circle arc on
// a plane sheet, for the range checks, and shared_spline_edge makes an edge with a spline square
// on either side, for the checks that compare both coedges of an edge.
class PositionAndSurfaceChecks : public model_test {
  protected:
    // The angles become end positions through on_circle. Equal angles give both ends the same
    // point, which the tests use as the whole circle. With REVERSED the edge runs against its
    // curve, so arc(pi / 2, 3 * pi / 2, REVERSED) covers the half through angle 0, not the half
    // through pi.
    EDGE* arc(double from, double to, sense_type sense = FORWARD) {
        return sheet_edge(xy_circle(), on_circle(from), on_circle(to), xy_plane(), sense);
    }
    // Two flat spline squares side by side sharing the edge along x = 1:
    // the first on u in [0, 1], the second (its own patch) on u from x = 1.
    EDGE* shared_spline_edge(bool flip_second = false) {
        // Corners 0 to 2 run along y = 0 and 3 to 5 come back along y = 1. The two index loops
        // have 1 and 4 in common, which makes x = 1 the shared edge.
        const std::vector<QOR::position> corners = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0},
                                                    {2, 1, 0}, {1, 1, 0}, {0, 1, 0}};
        BODY* body = keep(kernel_test::body_of_shell(kernel_test::build_shell(
            corners, {{0, 1, 4, 5}, {1, 2, 3, 4}}, true, DOUBLE_SIDED, true)));
        ENTITY_LIST faces;
        get_faces(body, faces);
        for (int i = 0; i < faces.count(); ++i) {
            auto* f = static_cast<FACE*>(faces[i]);
            ENTITY_LIST vertices;
            get_vertices(f, vertices);
            // The faces are told apart by position, not by their order in the list. The vertices
            // at x = 1 belong to both squares, so only one at x = 2, past the 1.5 limit, marks the
            // second.
            bool second = false;
            for (int j = 0; j < vertices.count(); ++j) {
                second = second || static_cast<VERTEX*>(vertices[j])->position().x() > 1.5;
            }
            // The edge stays shared while each face gets a surface of its own, so the same line is
            // the high u boundary of one patch and the low u boundary of the other. The flip
            // applies to the second patch alone.
            f->set_geometry(
                spline_entity(flat_patch(second ? 1.0 : 0.0, 0.0, 1.0, second && flip_second)));
        }
        return edge_between(body, {1, 0, 0}, {1, 1, 0});
    }
};

TEST_F(PositionAndSurfaceChecks, PointsWithinAnEdge) {
    struct row {
        std::string name;
        EDGE* edge;
        double angle;
        int within;
    };
    EDGE* quarter = arc(0, pi / 2);
    // Runs from 270 degrees through 0 to 90, so the start angle is larger than the end angle and a
    // plain low < t < high comparison could not place the point at angle 0.
    EDGE* across_seam = arc(3 * pi / 2, pi / 2);
    // Covers the same half circle as across_seam, walked the other way, so both edges must give
    // the same answers.
    EDGE* across_seam_reversed = arc(pi / 2, 3 * pi / 2, REVERSED);
    const std::vector<row> rows = {
        {"inside", quarter, pi / 4, 1},
        {"start vertex", quarter, 0, 0},
        {"end vertex", quarter, pi / 2, 0},
        {"outside", quarter, pi, 0},
        {"across the seam", across_seam, 0, 1},
        {"across the seam, outside", across_seam, pi, 0},
        {"reversed across the seam", across_seam_reversed, 0, 1},
        {"reversed across the seam, outside", across_seam_reversed, pi, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zm_pos_within_edge(r.edge, on_circle(r.angle)), r.within);
    }
}

// On another curve the edge's range counts its ends as inside (within
// resmch) and a whole period as everything; the older behaviour is the
// strict vertex test.
TEST_F(PositionAndSurfaceChecks, PointsWithinAnEdgeOnACurve) {
    const ellipse circle({0, 0, 0}, QOR::z_axis, {1, 0, 0});
    EDGE* quarter = arc(0, pi / 2);
    EDGE* across_seam = arc(3 * pi / 2, pi / 2);
    // Both ends are the point at angle 0, so the range is a whole period and the arbitrary angle
    // 2.0 below must count as inside.
    EDGE* round = arc(0, 0);
    EXPECT_EQ(zm_pos_within_edge_on_curve(quarter, on_circle(pi / 4), circle), 1);
    EXPECT_EQ(zm_pos_within_edge_on_curve(quarter, on_circle(pi / 2), circle), 1);
    EXPECT_EQ(zm_pos_within_edge_on_curve(quarter, on_circle(pi), circle), 0);
    EXPECT_EQ(zm_pos_within_edge_on_curve(across_seam, on_circle(0), circle), 1);
    EXPECT_EQ(zm_pos_within_edge_on_curve(across_seam, on_circle(pi), circle), 0);
    EXPECT_EQ(zm_pos_within_edge_on_curve(round, on_circle(2.0), circle), 1);

    EDGE* segment =
        sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1, 0, 0}, xy_plane());
    const straight line({0, 0, 0}, QOR::x_axis);
    EXPECT_EQ(zm_pos_within_edge_on_curve(segment, {1, 0, 0}, line), 1);
    EXPECT_EQ(zm_pos_within_edge_on_curve(segment, {1.1, 0, 0}, line), 0);
    // Holds to the end of the test, so the checks of the current behaviour have to come before it.
    // The two end points that gave 1 above now give 0, while the middle of the segment still gives
    // 1.
    scoped_behaviour_version older(bv::v2120000);
    EXPECT_EQ(zm_pos_within_edge_on_curve(quarter, on_circle(pi / 2), circle), 0);
    EXPECT_EQ(zm_pos_within_edge_on_curve(segment, {1, 0, 0}, line), 0);
    EXPECT_EQ(zm_pos_within_edge_on_curve(segment, {0.5, 0, 0}, line), 1);
}

TEST_F(PositionAndSurfaceChecks, PointsOnEdgeCurvesAndFaceSurfaces) {
    BODY* block = keep(kernel_test::make_block_with_geometry());
    const QOR::position o(0, 0, 0);
    ENTITY_LIST edges;
    // The three edges leave the origin along x, y and z, in that order. The order matters for the
    // check below that expects the distance to the first edge.
    for (const QOR::position& p : {QOR::position(1, 0, 0), {0, 1, 0}, {0, 0, 1}}) {
        edges.add(edge_between(block, o, p));
    }
    ENTITY_LIST faces;
    ENTITY_LIST surfaces;
    // The three faces that meet at the origin, so that o lies on all their planes. The same
    // surfaces are collected in a second list for the check that takes surfaces without faces.
    for (const QOR::vector& n : {QOR::vector(-1, 0, 0), {0, -1, 0}, {0, 0, -1}}) {
        FACE* f = face_with_normal(block, n);
        faces.add(f);
        surfaces.add(f->geometry());
    }
    double max = 0.0;
    EXPECT_EQ(zm_pos_on_all_edge_curves(o, edges, 1, &max), 1);
    EXPECT_NEAR(max, 0.0, 1e-12);
    const QOR::position off(0.01, 0.02, 0.0);
    EXPECT_EQ(zm_pos_on_all_edge_curves(off, edges, 1, &max), 0);
    // The distances from (0.01, 0.02, 0) to the x, y and z edges are 0.02, 0.01 and sqrt(0.0001 +
    // 0.0004). With the flag at 1 the largest of all three is reported, here that of the z edge.
    EXPECT_NEAR(max, std::sqrt(0.0005), 1e-12);
    EXPECT_EQ(zm_pos_on_all_edge_curves(off, edges, 0, &max), 0);
    // With the flag at 0 the reported distance is that of the x edge, the first in the list to
    // fail, although the z edge is farther away.
    EXPECT_NEAR(max, 0.02, 1e-12);
    ENTITY_LIST none;
    EXPECT_EQ(zm_pos_on_all_edge_curves(off, none, 1, &max), 1);
    // An empty list passes, and the -1 tells the caller that no distance was measured.
    EXPECT_EQ(max, -1.0);

    EXPECT_EQ(zm_pos_on_all_face_surfaces(o, faces, 1, max), 1);
    EXPECT_NEAR(max, 0.0, 1e-12);
    EXPECT_EQ(zm_pos_on_all_face_surfaces({0.01, 0.02, 0.03}, faces, 1, max), 0);
    EXPECT_NEAR(max, 0.03, 1e-12);
    EXPECT_EQ(zm_pos_on_all_surfaces(o, surfaces, 0), 1);
    EXPECT_EQ(zm_pos_on_all_surfaces({0.01, 0.02, 0.03}, surfaces, 0), 0);

    BODY* bare = keep(kernel_test::make_block());
    ENTITY_LIST bare_faces;
    get_faces(bare, bare_faces);
    // Here -1 comes with the answer 0: faces that give nothing to measure fail the check, unlike
    // the empty list, which passes it.
    EXPECT_EQ(zm_pos_on_all_face_surfaces(o, bare_faces, 1, max), 0);
    EXPECT_EQ(max, -1.0);
}

TEST_F(PositionAndSurfaceChecks, PointsInsideAnIntcurveRange) {
    const intcurve open(kernel_test::make_cubic_curve());
    EXPECT_EQ(zm_pos_inside_intcurve_range(open, open.eval_position(0.5)), 1);
    // Both ends of the range count as outside, as in the strict vertex test for edges.
    EXPECT_EQ(zm_pos_inside_intcurve_range(open, open.eval_position(0.0)), 0);
    EXPECT_EQ(zm_pos_inside_intcurve_range(open, open.eval_position(1.0)), 0);
    // A straight is accepted by the same call and answers 1.
    EXPECT_EQ(zm_pos_inside_intcurve_range(straight({0, 0, 0}, QOR::x_axis), {5, 0, 0}), 1);
}

TEST_F(PositionAndSurfaceChecks, SmallestKnotSpan) {
    struct row {
        std::vector<double> knots;
        double span;
        int index;
    };
    // The rows fit a search that starts with the whole range at the last index and takes only
    // strictly smaller spans. In the first row the single span 1.0 is no smaller, so index 7
    // stays; in the second 0.5 is found at index 4 and the equal span at 5 does not replace it.
    // Steps of 1e-12 count as repeated knots, which leaves the whole 2e-12 at index 2.
    const std::vector<row> rows = {
        {{0, 0, 0, 0, 1, 1, 1, 1}, 1.0, 7},
        {{0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 0.5, 4},
        {{0, 0, 0.5, 1, 1}, 0.5, 2},
        {{0, 1e-12, 2e-12}, 2e-12, 2},
        {{3}, 0.0, 0},
    };
    for (const row& r : rows) {
        // A value that no row expects, so an index left unwritten would show.
        int index = -7;
        EXPECT_DOUBLE_EQ(
            zm_smallest_knot_span(r.knots.data(), static_cast<int>(r.knots.size()), index), r.span);
        EXPECT_EQ(index, r.index);
    }
    int index = 0;
    EXPECT_EQ(zm_smallest_knot_span(nullptr, 0, index), 0.0);
    EXPECT_EQ(index, -1);
}

// The four boundary coedges of a spline face are iso lines on its
// boundaries, each with the direction it runs in.
TEST_F(PositionAndSurfaceChecks, BoundaryCoedgesOfASplineFace) {
    FACE* face = make_face_spline(spline(kernel_test::make_bicubic_patch(0.3)));
    ASSERT_NE(face, nullptr);
    keep(kernel_test::body_of_shell(new SHELL(face)));
    COEDGE* first = face->loop()->start();
    COEDGE* c = first;
    int seen = 0;
    do {
        const QOR::position s = c->start_pos();
        const QOR::position e = c->end_pos();
        // The expected details come from the coedge's end positions. A coedge from (1, 1) to (0,
        // 1) keeps y, so its kind is 2 and its value 1; that is the high boundary, side 1, and x
        // falls along it, so its direction is 1. A low boundary has side 2.
        const bool along_x = std::fabs(s.y() - e.y()) < 1e-9;
        const double constant = along_x ? s.y() : s.x();
        zm_coedge_details d;
        ASSERT_EQ(zm_spline_coedge_details(c, d), 1);
        EXPECT_EQ(d.iso_kind, along_x ? 2 : 1);
        EXPECT_NEAR(d.iso_value, constant, 1e-9);
        EXPECT_EQ(d.boundary_side, constant < 0.5 ? 2 : 1);
        EXPECT_EQ(d.direction, along_x ? (s.x() > e.x() ? 1 : 0) : (s.y() > e.y() ? 1 : 0));
        ++seen;
        c = c->next();
    } while (c != first);
    // Guards against a loop that closes early, which would leave some boundaries unchecked.
    EXPECT_EQ(seen, 4);
}

TEST_F(PositionAndSurfaceChecks, CoedgesThatAreNoBoundaryIsoLines) {
    // Near the boundary in u but not on it: the surface at the boundary is
    // farther than the edge tolerance, so no boundary side.
    EDGE* near_boundary = sheet_edge(new STRAIGHT({0.005, 0, 0}, QOR::y_axis), {0.005, 0, 0},
                                     {0.005, 1, 0}, spline_entity(flat_patch(0, 0)));
    zm_coedge_details d;
    ASSERT_EQ(zm_spline_coedge_details(near_boundary->coedge(), d), 1);
    EXPECT_EQ(d.iso_kind, 1);
    // The value is the measured parameter and is not snapped to the boundary at 0.
    EXPECT_NEAR(d.iso_value, 0.005, 1e-9);
    EXPECT_EQ(d.boundary_side, 0);

    EDGE* diagonal = sheet_edge(new STRAIGHT({0, 0, 0}, QOR::normalise(QOR::vector(1, 1, 0))),
                                {0, 0, 0}, {1, 1, 0}, spline_entity(flat_patch(0, 0)));
    // Filled with values the call would not give, to show that a failing call resets these fields
    // instead of leaving old details behind.
    d.iso_kind = 5;
    d.boundary_side = 5;
    EXPECT_EQ(zm_spline_coedge_details(diagonal->coedge(), d), 0);
    EXPECT_EQ(d.iso_kind, 0);
    EXPECT_EQ(d.boundary_side, 0);

    // An edge shorter than the edge tolerance keeps both parameters
    // constant: a point, no line.
    EDGE* point_like = sheet_edge(new STRAIGHT({0.5, 0.5, 0}, QOR::x_axis), {0.5, 0.5, 0},
                                  {0.5 + 4e-7, 0.5, 0}, spline_entity(flat_patch(0, 0)));
    EXPECT_EQ(zm_spline_coedge_details(point_like->coedge(), d), 0);
    EXPECT_EQ(d.iso_kind, 0);

    // A coedge on a plane counts as found without sampling.
    EDGE* on_plane =
        sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1, 0, 0}, xy_plane());
    // The result 1 does not by itself mean an iso line: on the plane it comes with kind 0, so a
    // caller has to look at iso_kind as well.
    zm_coedge_details p;
    EXPECT_EQ(zm_spline_coedge_details(on_plane->coedge(), p), 1);
    EXPECT_EQ(p.boundary_side, 1);
    EXPECT_EQ(p.iso_kind, 0);
}

// On a cylinder the lines along the axis (the seam line too) and the
// circles round it are iso lines in the cylinder's own parameters.
TEST_F(PositionAndSurfaceChecks, IsoLinesOnACylinder) {
    // A new CONE for each call, so every sheet gets its own surface entity.
    const auto cylinder = [] {
        return new CONE(QOR::position(0, 0, 0), QOR::z_axis, QOR::vector(1, 0, 0), 1.0, 0.0, 1.0);
    };
    EDGE* seam_line =
        sheet_edge(new STRAIGHT({1, 0, 0}, QOR::z_axis), {1, 0, 0}, {1, 0, 1}, cylinder());
    EDGE* side_line =
        sheet_edge(new STRAIGHT({0, 1, 0}, QOR::z_axis), {0, 1, 0}, {0, 1, 1}, cylinder());
    EDGE* circle = sheet_edge(new ELLIPSE({0, 0, 0.5}, QOR::z_axis, {1, 0, 0}), {1, 0, 0.5},
                              {1, 0, 0.5}, cylinder());
    zm_coedge_details along;
    zm_coedge_details round;
    for (EDGE* e : {seam_line, side_line}) {
        ASSERT_EQ(zm_analytic_coedge_details(e->coedge(), along), 1);
        EXPECT_EQ(along.end_to_end, 1);
    }
    ASSERT_EQ(zm_spline_coedge_details(circle->coedge(), round), 1);
    // The test asks only that lines and circles have different kinds, not which number each has.
    // After the loop, along holds the details of side_line, the last edge measured.
    EXPECT_NE(along.iso_kind, round.iso_kind);
    EXPECT_NE(round.iso_kind, 0);
    EXPECT_EQ(round.boundary_side, 0);
}

// The coedge is sampled along the edge curve its attribute recorded while
// the edge's ends still lie on it, else along the current curve.
TEST_F(PositionAndSurfaceChecks, IsoLinesFollowTheRecordedEdgeCurve) {
    FACE* face = make_face_spline(spline(kernel_test::make_bicubic_patch(0.3)));
    ASSERT_NE(face, nullptr);
    keep(kernel_test::body_of_shell(new SHELL(face)));
    COEDGE* c = face->loop()->start();
    // Finds the coedge with both ends on y = 0. The walk has no other stop, so it relies on the
    // loop having such a coedge.
    while (std::fabs(c->start_pos().y()) > 1e-9 || std::fabs(c->end_pos().y()) > 1e-9) {
        c = c->next();
    }
    // The attribute has to be made before the edge's curve is replaced, since it is the old
    // boundary line that it must record.
    new ATTRIB_ZM_ENT_GEOMBUILD_COEDGE(c);
    // A half circle over the same ends, bulging into the face.
    EDGE* e = c->edge();
    e->set_geometry(new ELLIPSE({0.5, 0, 0}, QOR::z_axis, {0.5, 0, 0}));
    // Which half of the circle lies between the ends depends on the direction of the curve. When
    // the middle falls at negative y, the opposite normal gives the other half.
    if (edge_mid_pos(e).y() < 0) {
        e->set_geometry(new ELLIPSE({0.5, 0, 0}, -QOR::z_axis, {0.5, 0, 0}));
    }
    // Makes sure that the current curve really leaves the boundary; otherwise the next check could
    // pass without using the recorded line.
    ASSERT_GT(edge_mid_pos(e).y(), 0.1);
    zm_coedge_details d;
    EXPECT_EQ(zm_spline_coedge_details(c, d), 1);
    EXPECT_EQ(d.iso_kind, 2);
    // With the attribute gone the same call samples the half circle, which keeps neither parameter
    // constant, and so finds no iso line.
    find_coedge_geombuild_attrib(c)->lose();
    EXPECT_EQ(zm_spline_coedge_details(c, d), 0);
}

TEST_F(PositionAndSurfaceChecks, IsoLineEndToEnd) {
    bs3_surface left = flat_patch(0, 0);
    bs3_surface right = flat_patch(1, 0);
    bs3_surface right_flipped = flat_patch(1, 0, 1.0, true);
    bs3_surface right_half = flat_patch(1, 0, 0.5);
    bs3_surface far = flat_patch(5, 5);
    // The line at u = 1 of the left patch and the line at u = 0 of a patch starting at x = 1 are
    // the same line x = 1 in space.
    zm_coedge_details high_u;
    high_u.iso_kind = 1;
    high_u.iso_value = 1.0;
    zm_coedge_details low_u = high_u;
    low_u.iso_value = 0.0;
    zm_coedge_details none;
    struct row {
        std::string name;
        const bs3_surf_def* second;
        const zm_coedge_details* first_details;
        double tol;
        int code;
    };
    // The line of right_half runs from (1, 0) to (1, 0.5), that of left from (1, 0) to (1, 1). The
    // four distances between their ends are 0, 0.5, 1 and 0.5, so a tolerance of 0.75 takes in
    // three of them and gives 3. Code 3 also stands for details that are no iso line.
    const std::vector<row> rows = {
        {"same ends", right, &high_u, 1e-6, 0},
        {"crosswise ends", right_flipped, &high_u, 1e-6, 0},
        {"second lies on the first", right_half, &high_u, 1e-6, 2},
        {"three of four pairs near", right_half, &high_u, 0.75, 3},
        {"apart", far, &high_u, 1e-6, 4},
        {"not an iso line", right, &none, 1e-6, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        int code = -1;
        EXPECT_EQ(zm_iso_line_end_to_end(left, *r.first_details, r.second, low_u, r.tol, code),
                  r.code);
        EXPECT_EQ(code, r.code);
    }
    int code = -1;
    // With the arguments swapped it is the first line that lies on the second, so the code is 1
    // instead of 2.
    EXPECT_EQ(zm_iso_line_end_to_end(right_half, low_u, left, high_u, 1e-6, code), 1);
    // These patches are not handed to any entity, so the test deletes them itself. The checks
    // above are EXPECTs, which let a failing test still get here.
    for (bs3_surface bs : {left, right, right_flipped, right_half, far}) {
        bs3_surface_delete(bs);
    }
}

TEST_F(PositionAndSurfaceChecks, IsoLineTolerances) {
    EDGE* on_spline = sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1, 0, 0},
                                 spline_entity(flat_patch(0, 0)));
    EDGE* on_plane =
        sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1, 0, 0}, xy_plane());
    double tol[4] = {-1, -1, -1, -1};
    zm_iso_line_tolerances(on_spline->coedge(), 1e-3, tol[0], tol[1], tol[2], tol[3]);
    for (double t : tol) {
        // On the spline all four tolerances follow resfit, not the 1e-3 passed in.
        EXPECT_DOUBLE_EQ(t, 10 * QOR::get_resfit());
    }
    zm_iso_line_tolerances(on_plane->coedge(), 1e-3, tol[0], tol[1], tol[2], tol[3]);
    for (double t : tol) {
        // On the plane each is 1e-4, a tenth of the value passed in.
        EXPECT_DOUBLE_EQ(t, 1e-4);
    }
}

// Both coedges of an edge between two spline squares: iso lines on the
// high and the low u boundary that span each other.
TEST_F(PositionAndSurfaceChecks, DetailsOfBothCoedgesOfAnEdge) {
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "second patch upside down" : "patches alike");
        EDGE* shared = shared_spline_edge(flip);
        ASSERT_NE(shared, nullptr);
        zm_coedge_details first;
        zm_coedge_details second;
        EXPECT_EQ(zm_update_edge_coedge_details(shared, first, second), 2);
        for (const zm_coedge_details* d : {&first, &second}) {
            EXPECT_EQ(d->iso_kind, 1);
            EXPECT_EQ(d->surface_type, SPLINE_TYPE);
            EXPECT_EQ(d->loop_neighbour_count, 4);
            EXPECT_EQ(d->end_to_end, 1);
        }
        // One coedge is on the high boundary (1) and the other on the low one (2). The sum leaves
        // open which of them comes first.
        EXPECT_EQ(first.boundary_side + second.boundary_side, 3);
    }

    EDGE* free_edge = sheet_edge(new STRAIGHT({0, 0, 0}, QOR::x_axis), {0, 0, 0}, {1, 0, 0},
                                 spline_entity(flat_patch(0, 0)));
    zm_coedge_details first;
    zm_coedge_details second;
    // Only one face uses this edge, so there is no second coedge to compare with.
    EXPECT_EQ(zm_update_edge_coedge_details(free_edge, first, second), 0);

    BODY* block = keep(kernel_test::make_block_with_geometry());
    EDGE* between_planes = edge_between(block, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(zm_update_edge_coedge_details(between_planes, first, second), 0);
    // The surface types are filled in even when the result is 0.
    EXPECT_EQ(first.surface_type, PLANE_TYPE);

    // A spline boundary line beside a plane spans it.
    face_with_normal(block, QOR::vector(0, 0, -1))->set_geometry(spline_entity(flat_patch(0, 0)));
    EXPECT_EQ(zm_update_edge_coedge_details(between_planes, first, second), 2);
    EXPECT_EQ(first.end_to_end, 1);
    EXPECT_EQ(second.end_to_end, 1);
    // Compares the two types with each other, so the test does not depend on which coedge lies on
    // the spline.
    EXPECT_NE(first.surface_type, second.surface_type);
}

// The edge classes read the edge attribute's details; without the
// attribute, or while the tangency is not known, an edge is in no class.
TEST_F(PositionAndSurfaceChecks, TangentialClassesNeedTheEdgeAttribute) {
    EDGE* shared = shared_spline_edge();
    zm_coedge_details first;
    zm_coedge_details second;
    // The edge has no attribute yet, so nothing can be read although its geometry would give iso
    // lines.
    EXPECT_EQ(zm_edge_uv_kind(shared, first, second), 0);
    EXPECT_EQ(zm_isospline_class(shared), 0);

    // Works out the details that are then stored on the two coedge attributes. The edge attribute
    // is needed besides them, as the way in for the readers below.
    zm_update_edge_coedge_details(shared, first, second);
    new ATTRIB_ZM_ENT_GEOMBUILD_EDGE(shared);
    auto* a1 = new ATTRIB_ZM_ENT_GEOMBUILD_COEDGE(shared->coedge());
    auto* a2 = new ATTRIB_ZM_ENT_GEOMBUILD_COEDGE(shared->coedge()->partner());
    a1->set_coedge_details(&first);
    a2->set_coedge_details(&second);
    zm_coedge_details read_first;
    zm_coedge_details read_second;
    EXPECT_EQ(zm_edge_uv_kind(shared, read_first, read_second), 2);
    // Shows that the details read back are those stored on the coedge.
    EXPECT_EQ(read_first.iso_value, first.iso_value);
    // The stored details are enough for the uv kind above but not for the classes, since nothing
    // here has set the edge's tangency.
    EXPECT_EQ(zm_isospline_class(shared), 0);
    EXPECT_EQ(zm_is_tangent_analytic_uv_boundary_edge(shared), 0);
}

}  // namespace
