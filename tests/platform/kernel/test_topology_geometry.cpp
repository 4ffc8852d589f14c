/*
 * Checks the boxes and the local geometry computed for faces, edges, loops and coedges against
 * values worked out by hand. Small models are built first: blocks with and without geometry, flat
 * sheets and a cylinder face between two circles; queries then run on them, often before and after
 * a change. The box tests ask whether remembered boxes follow changes and roll-backs, the geometry
 * tests compare normals, directions, loop types and sample points, and the last test recomputes
 * tolerances after a vertex has moved. Each test builds its own model and deletes it at the end,
 * so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "model_builder.hpp"
#include "platform/base/errors.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerance_geometry.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

using namespace kernel_test;

namespace {

// For results that should be exact up to rounding, such as boxes of straight and flat geometry;
// curved geometry is compared with wider margins.
constexpr double tol = 1e-12;

// The ASSERT leaves only this helper when the box is empty, so the calling test carries on with
// its next check.
void expect_box(const QOR::box& b, const QOR::position& low, const QOR::position& high) {
    ASSERT_FALSE(b.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b.low().coordinate(i), low.coordinate(i), tol) << "low " << i;
        EXPECT_NEAR(b.high().coordinate(i), high.coordinate(i), tol) << "high " << i;
    }
}

// Curved geometry's boxes may be looser than the geometry, never smaller.
void expect_encloses(const QOR::box& b, const QOR::position& low, const QOR::position& high,
                     double slack) {
    // The first check demands that the box holds the whole range; the loop then bounds the excess
    // on each side, so a box that is merely huge fails too.
    EXPECT_TRUE(b >> QOR::box(low, high));
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(low.coordinate(i) - b.low().coordinate(i), slack) << "low " << i;
        EXPECT_LT(b.high().coordinate(i) - high.coordinate(i), slack) << "high " << i;
    }
}

// Measures the length of the difference, so it serves for positions as well: callers pass the
// difference of two points and expect the zero vector.
void expect_dir(const QOR::vector& got, const QOR::vector& want) {
    EXPECT_NEAR((got - want).len(), 0.0, 1e-9)
        << "(" << got.x() << ", " << got.y() << ", " << got.z() << ")";
}

// Counts from 0 along the shell's face list. The end of the list isn't checked, so n must be below
// the number of faces.
FACE* nth_face(BODY* body, int n) {
    FACE* f = body->lump()->shell()->face();
    while (n-- > 0) {
        f = f->next();
    }
    return f;
}

template <class F>
void for_each_coedge(const LOOP* loop, F&& f) {
    // Needs a closed ring of coedges, since an open chain would run into null. Testing after the
    // step lets a ring of one coedge be visited once.
    COEDGE* c = loop->start();
    do {
        f(c);
        c = c->next();
    } while (c != loop->start());
}

// A cylinder face of radius 1 and height 1 about the z axis, bounded by two
// circles, each a loop of one coedge on a closed edge.
FACE* cylinder_between_circles() {
    // Each vertex lies where its circle begins, at the end of the major axis (1, 0, 0), so the
    // closed edge starts and ends on it.
    auto* bottom_vertex = new VERTEX(new APOINT(1, 0, 0));
    auto* top_vertex = new VERTEX(new APOINT(1, 0, 1));
    auto* bottom = new EDGE(bottom_vertex, bottom_vertex,
                            new ELLIPSE({0, 0, 0}, QOR::z_axis, {1, 0, 0}), FORWARD);
    auto* top =
        new EDGE(top_vertex, top_vertex, new ELLIPSE({0, 0, 1}, QOR::z_axis, {1, 0, 0}), FORWARD);
    auto* c0 = new COEDGE(bottom, FORWARD);
    // A loop of a single coedge is a ring in which the coedge is its own next and previous.
    c0->set_next(c0);
    c0->set_previous(c0);
    // Reversed so that the face lies on the same side of both loops. With the normal pointing
    // outwards, normal x direction at (1, 0, z) gives +z for the forward bottom coedge and -z for
    // this one, both towards the face.
    auto* c1 = new COEDGE(top, REVERSED);
    c1->set_next(c1);
    c1->set_previous(c1);
    auto* inner = new LOOP(c1);
    // The second argument becomes the next loop, so the face's first loop is the bottom circle and
    // the one after it the top.
    auto* outer = new LOOP(c0, inner);
    return new FACE(outer, nullptr, new CONE(cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0)));
}

}  // namespace

TEST(EntityBoxes, BlockFacesEdgesAndBody) {
    BODY* body = make_block_with_geometry(2.0, 1.0, 0.5);
    expect_box(get_body_box(body), {0, 0, 0}, {2, 1, 0.5});
    expect_box(get_lump_box(body->lump()), {0, 0, 0}, {2, 1, 0.5});
    // Bottom, top, front, right, back, left.
    const std::vector<std::pair<QOR::position, QOR::position>> faces = {
        {{0, 0, 0}, {2, 1, 0}},   {{0, 0, 0.5}, {2, 1, 0.5}}, {{0, 0, 0}, {2, 0, 0.5}},
        {{2, 0, 0}, {2, 1, 0.5}}, {{0, 1, 0}, {2, 1, 0.5}},   {{0, 0, 0}, {0, 1, 0.5}},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        FACE* face = nth_face(body, i);
        expect_box(get_face_box(face), faces[static_cast<size_t>(i)].first,
                   faces[static_cast<size_t>(i)].second);
    }
    const QOR::transf moved = QOR::translate_transf({1, 2, 3});
    // The box is moved by the transform while the body stays put: (2, 1, 0.5) + (1, 2, 3) gives
    // the high corner (3, 3, 3.5).
    expect_box(get_body_box(body, &moved), {1, 2, 3}, {3, 3, 3.5});
    expect_box(get_entity_box(nth_face(body, 1), &moved), {1, 2, 3.5}, {3, 3, 3.5});
    delete_model(body);
}

TEST(EntityBoxes, EdgeBoxHoldsBothEndsAndTheTolerance) {
    BODY* body = make_block_with_geometry(2.0, 1.0, 0.5);
    for_each_coedge(body->lump()->shell()->face()->loop(), [](COEDGE* c) {
        const EDGE* e = c->edge();
        QOR::box ends(e->start_pos(), e->end_pos());
        expect_box(get_edge_box(e), ends.low(), ends.high());
        expect_box(get_coedge_box(c), ends.low(), ends.high());
    });
    delete_model(body);
}

// The square's edges keep their straight curves at z = 0 while the face gets a curved surface. The
// loop box must stay flat, and the face box has to take in the surface as well as the boundary.
TEST(EntityBoxes, CurvedFaceBulgesBeyondItsEdges) {
    BODY* sheet = body_of_shell(build_shell({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                            {{0, 1, 2, 3}}, true, DOUBLE_SIDED, true));
    FACE* face = sheet->lump()->shell()->face();
    face->set_geometry(new SPLINE(spline(make_bicubic_patch(0.4))));
    EXPECT_NEAR(get_loop_box(face->loop()).high().z(), 0.0, tol);
    EXPECT_GT(get_face_box(face).high().z(), 0.2);
    delete_model(sheet);
}

// The face and edge boxes are remembered between queries; each kind of
// change they depend on must still show in the next answer. Every change
// below touches the first edge of the top face.
TEST(EntityBoxes, ARememberedFaceBoxFollowsEveryChangeBelowIt) {
    // One change to the top face's first edge or its start vertex, with the high z that both the
    // face box and the edge box must then show.
    struct change_case {
        const char* name;
        void (*apply)(FACE* top);
        double high_z;
    };
    const change_case cases[] = {
        {"a vertex given a new point",
         [](FACE* top) {
             VERTEX* v = top->loop()->start()->start();
             const QOR::position p = v->position();
             v->set_geometry(new APOINT(p.x(), p.y(), 0.9));
         },
         0.9},
        {"a vertex point moved in place",
         [](FACE* top) {
             APOINT* a = top->loop()->start()->start()->geometry();
             a->set_coords({a->coords().x(), a->coords().y(), 0.8});
         },
         0.8},
        {"an edge given a new curve",
         [](FACE* top) {
             EDGE* e = top->loop()->start()->edge();
             const QOR::position a = e->start_pos();
             // The vertices stay at z = 0.5, so a high of 0.7 can come only from the new curve.
             e->set_geometry(new STRAIGHT({a.x(), a.y(), 0.7}, QOR::x_axis));
         },
         0.7},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        BODY* body = make_block_with_geometry(2.0, 1.0, 0.5);
        FACE* top = nth_face(body, 1);
        EDGE* edge = top->loop()->start()->edge();
        // These first queries matter: they give the boxes a chance to be remembered, without which
        // a stale answer could not show up below.
        EXPECT_NEAR(get_face_box(top).high().z(), 0.5, tol);
        EXPECT_NEAR(get_edge_box(edge).high().z(), 0.5, tol);
        {
            api_bb_save frame;
            c.apply(top);
            // Asked again inside the frame, so the box of the changed state may be remembered too
            // and must not outlive the roll-back.
            EXPECT_NEAR(get_face_box(top).high().z(), c.high_z, tol);
            EXPECT_NEAR(get_edge_box(top->loop()->start()->edge()).high().z(), c.high_z, tol);
            frame.roll_back();
        }
        EXPECT_NEAR(get_face_box(top).high().z(), 0.5, tol) << "after the roll-back";
        EXPECT_NEAR(get_edge_box(edge).high().z(), 0.5, tol) << "after the roll-back";
        delete_model(body);
    }
    // An edge's curve moved in place: the curve part of its box moves, its
    // vertices' boxes stay.
    {
        BODY* body = make_block_with_geometry(2.0, 1.0, 0.5);
        EDGE* edge = nth_face(body, 1)->loop()->start()->edge();
        EXPECT_NEAR(get_edge_box(edge).high().z(), 0.5, tol);
        // Only the line moves up, to z = 1.5, while the vertices stay at 0.5, so the edge box
        // stretches from 0.5 to 1.5.
        edge->geometry()->transform(QOR::translate_transf({0, 0, 1}));
        EXPECT_NEAR(get_edge_box(edge).high().z(), 1.5, tol);
        EXPECT_NEAR(get_edge_box(edge).low().z(), 0.5, tol);
        delete_model(body);
    }
    // A curved surface changed in place: its bulge moves with it.
    BODY* sheet = body_of_shell(build_shell({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                            {{0, 1, 2, 3}}, true, DOUBLE_SIDED, true));
    FACE* face = sheet->lump()->shell()->face();
    face->set_geometry(new SPLINE(spline(make_bicubic_patch(0.4))));
    // The height is measured, not assumed, because a curved face's box may be looser than its
    // surface; only the shift by 1 is compared.
    const double bulge = get_face_box(face).high().z();
    face->geometry()->transform(QOR::translate_transf({0, 0, 1}));
    EXPECT_NEAR(get_face_box(face).high().z(), bulge + 1.0, 1e-6);
    delete_model(sheet);
}

TEST(EntityBoxes, EntitiesWithoutGeometryGiveTheDefaultBox) {
    auto* bare = new VERTEX;
    EXPECT_TRUE(get_vertex_box(bare).empty());
    // Widening must not turn an empty box into a real one around some arbitrary point.
    EXPECT_TRUE(get_vertex_box(bare).widened(1.0).empty());
    EXPECT_TRUE(get_entity_box(nullptr).empty());
    delete_model(bare);
    // Without curves and surfaces the boxes still hold the vertices.
    BODY* block = make_block(1, 1, 1);
    expect_box(get_body_box(block), {0, 0, 0}, {1, 1, 1});
    delete_model(block);
}

TEST(TopologyGeometry, BlockNormalsDirectionsAndPositions) {
    BODY* body = make_block_with_geometry(2.0, 1.0, 0.5);
    const std::vector<QOR::vector> normals = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0},
                                              {1, 0, 0},  {0, 1, 0}, {-1, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        FACE* face = nth_face(body, i);
        const QOR::box b = get_face_box(face);
        // The faces are rectangles parallel to the axes, so the middle of the box is the middle of
        // the face and gives a point known to be inside.
        const QOR::position centre = b.low() + 0.5 * (b.high() - b.low());
        EXPECT_EQ(get_loop_type(face->loop()), loop_type::periphery);
        for_each_coedge(face->loop(), [&](COEDGE* c) {
            expect_dir(coedge_start_norm(c), normals[static_cast<size_t>(i)]);
            expect_dir(coedge_end_norm(c), normals[static_cast<size_t>(i)]);
            const QOR::position a = c->start_pos();
            const QOR::position z = c->end_pos();
            expect_dir(coedge_mid_pos(c) - (a + 0.5 * (z - a)), {0, 0, 0});
            // Taken from the coedge's own start to its end, so the expected direction also turns
            // round for a reversed coedge.
            expect_dir(coedge_mid_dir(c), QOR::normalise(z - a));
            const QOR::interval r = c->param_range();
            const QOR::unit_vector in = coedge_in_dir(c, r.mid_pt());
            // The inward direction must point towards the middle of the face, and the next check
            // keeps it in the face's plane, at right angles to the normal.
            EXPECT_GT(QOR::dot(in, centre - coedge_mid_pos(c)), 0.0);
            EXPECT_NEAR(QOR::dot(in, coedge_start_norm(c)), 0.0, 1e-12);
            const EDGE* e = c->edge();
            expect_dir(edge_param_pos(e, e->param_range().start_pt()) - e->start_pos(), {0, 0, 0});
            EXPECT_NEAR(e->length(), (z - a).len(), 1e-12);
            QOR::par_pos uv;
            ASSERT_TRUE(get_uv_estimate_at_vertex(c->start(), face, uv));
            // Evaluating the surface at the estimated parameters has to lead back to the vertex.
            expect_dir(face->geometry()->equation().eval_position(uv) - a, {0, 0, 0});
        });
    }
    // A reversed face turns its normals and its inside.
    FACE* top = nth_face(body, 1);
    // Only the normal flips; the coedges keep running as before. Seen from the new normal they go
    // round the other way, so the former periphery counts as a hole.
    top->set_sense(REVERSED);
    expect_dir(coedge_start_norm(top->loop()->start()), {0, 0, -1});
    EXPECT_EQ(get_loop_type(top->loop()), loop_type::hole);
    delete_model(body);
}

TEST(TopologyGeometry, InnerLoopIsAHole) {
    // Corners 4 to 7 run anticlockwise seen from +z, and the second face lists them as 7, 6, 5, 4,
    // which makes its loop clockwise, as a hole in the outer face must be.
    const std::vector<QOR::position> corners = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0},
                                                {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
    BODY* sheet = body_of_shell(
        build_shell(corners, {{0, 1, 2, 3}, {7, 6, 5, 4}}, false, DOUBLE_SIDED, true));
    FACE* outer = sheet->lump()->shell()->face();
    FACE* inner = outer->next();
    LOOP* hole = inner->loop();
    // The small face gives up its loop before the outer face takes it, so two faces never hold the
    // same loop. The emptied face stays in the sheet and goes with it.
    inner->set_loop(nullptr);
    hole->set_face(outer);
    outer->loop()->set_next(hole);
    EXPECT_EQ(get_loop_type(outer->loop()), loop_type::periphery);
    EXPECT_EQ(get_loop_type(hole), loop_type::hole);
    delete_model(sheet);
}

TEST(TopologyGeometry, CylinderEndsAreSeparationsAndCirclesCloseAfterAPeriod) {
    FACE* face = cylinder_between_circles();
    const LOOP* bottom = face->loop();
    const LOOP* top = bottom->next();
    // Neither circle encloses a piece of the cylinder by itself; each only divides it into an
    // upper and a lower part, so neither is a periphery or a hole.
    EXPECT_EQ(get_loop_type(bottom), loop_type::separation);
    EXPECT_EQ(get_loop_type(top), loop_type::separation);
    const EDGE* circle = bottom->start()->edge();
    EXPECT_NEAR(circle->param_range().length(), 2.0 * std::numbers::pi, 1e-12);
    EXPECT_NEAR(circle->length(), 2.0 * std::numbers::pi, 1e-9);
    // Half of the full turn from (1, 0, 0) is the angle pi, which is (-1, 0, 0).
    expect_dir(edge_mid_pos(circle) - QOR::position(-1, 0, 0), {0, 0, 0});
    expect_dir(coedge_start_norm(bottom->start()), {1, 0, 0});
    // Into the face from the bottom circle is up, from the top one down.
    expect_dir(coedge_in_dir(bottom->start(), 0.5), {0, 0, 1});
    // The top coedge is reversed and runs over negated parameters, hence -0.5 where the bottom one
    // took 0.5.
    expect_dir(coedge_in_dir(top->start(), -0.5), {0, 0, -1});
    expect_encloses(get_edge_box(circle), {-1, -1, 0}, {1, 1, 0}, 0.05);
    expect_encloses(get_face_box(face), {-1, -1, 0}, {1, 1, 1}, 0.15);
    delete_model(face);
}

TEST(TopologyGeometry, LoopSamplesFollowTheCurvesOrStandOnTheVertices) {
    FACE* face = cylinder_between_circles();
    const std::vector<QOR::position> circle = loop_sample_points(face->loop());
    ASSERT_EQ(circle.size(), std::size_t(loop_samples_per_coedge));
    for (std::size_t k = 0; k < circle.size(); ++k) {
        // Samples are evenly spaced from the start vertex: k = 0 gives (1, 0, 0), and the last one
        // stops a step short of the full turn, so the start point isn't repeated.
        const double angle = 2.0 * std::numbers::pi * double(k) / loop_samples_per_coedge;
        expect_dir(circle[k] - QOR::position(std::cos(angle), std::sin(angle), 0), {0, 0, 0});
    }
    delete_model(face);
    // Curveless edges: each coedge stands on its start vertex, once.
    BODY* block = make_block();
    const LOOP* square = block->lump()->shell()->face()->loop();
    const std::vector<QOR::position> corners = loop_sample_points(square);
    ASSERT_EQ(corners.size(), 4u);
    int k = 0;
    for_each_coedge(square, [&](const COEDGE* c) {
        expect_dir(corners[k++] - c->start_pos(), {0, 0, 0});
    });
    delete_model(block);
}

// Without surfaces or curves the estimate reports failure through its return value, while the
// normal, the edge position and the loop type raise an exception.
TEST(TopologyGeometry, MissingGeometryRaisesOrAnswersNoEstimate) {
    BODY* block = make_block();
    FACE* face = block->lump()->shell()->face();
    COEDGE* c = face->loop()->start();
    QOR::par_pos uv;
    EXPECT_FALSE(get_uv_estimate_at_vertex(c->start(), face, uv));
    EXPECT_THROW(coedge_start_norm(c), obri_exception);
    EXPECT_THROW(edge_param_pos(c->edge(), 0.0), obri_exception);
    EXPECT_THROW(get_loop_type(face->loop()), obri_exception);
    // The middle and the length of a curveless edge come from its vertices.
    EXPECT_NEAR(c->edge()->length(), 1.0, tol);
    delete_model(block);
}

TEST(ToleranceGeometry, TolerancesCoverTheGapsOfAMovedVertex) {
    BODY* body = make_block_with_geometry();
    COEDGE* coedge = body->lump()->shell()->face()->loop()->start();
    TEDGE* tedge = nullptr;
    // The edge is converted first, and its start vertex is then read from the new tolerant edge,
    // not from the replaced one.
    ASSERT_EQ(replace_edge_with_tedge(coedge->edge(), 1, 0, tedge), 1);
    TVERTEX* tvertex = nullptr;
    ASSERT_EQ(replace_vertex_with_tvertex(tedge->start(), tvertex), 1);
    const QOR::position corner = tvertex->position();
    // The edge lies in the bottom plane z = 0, so lifting the vertex along z opens a gap of
    // exactly 0.001 between it and the curve's start.
    tvertex->geometry()->set_coords(corner + QOR::vector(0, 0, 0.001));
    // Marks both as due for recomputing; update_tolerances sets the edge's mark back to 0, as
    // checked below.
    tedge->set_update(1);
    tvertex->set_update(1);
    update_tolerances(body);
    EXPECT_NEAR(tedge->get_tolerance(), 0.001, 1e-12);
    EXPECT_NEAR(tvertex->get_tolerance(), 0.001, 1e-12);
    EXPECT_EQ(tedge->get_update(), 0);
    // An exact edge elsewhere in the block has nothing to cover.
    EXPECT_NEAR(compute_edge_tolerance(coedge->next()->next()->edge()), 0.0, 1e-15);
    delete_model(body);
}
