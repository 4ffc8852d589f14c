// What the edge, coedge, face and vertex geometry-building attributes
// measure: deviations, badness, tangency, tolerances and coedge details,
// and how splitting and merging carry them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/fagmbld.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/attrib/preheal_analysis.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

// A block marked for healing, every entity carrying its attribute.
BODY* marked_block(double dx = 1.0, double dy = 1.0, double dz = 1.0) {
    BODY* body = make_block_with_geometry(dx, dy, dz);
    // EXPECT is used because the fatal ASSERT macros only compile in functions returning void.
    EXPECT_EQ(zm_attach_healing_attribs(body), 1);
    // Must follow the marking, which puts on the body the aggregate looked up here.
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    return body;
}

// The edge of the block along x from the origin.
EDGE* x_edge(BODY* body, double length) {
    // The length has to match the block's x dimension, since the edge is found by its two end
    // points.
    return edge_between(body, {0, 0, 0}, {length, 0, 0});
}

TEST(GeombuildMeasures, AGoodBlockIsGoodAndRemembersItsGeometry) {
    BODY* body = marked_block();
    ENTITY_LIST edges;
    get_edges(body, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = find_edge_geombuild_attrib(e);
        // An attribute remembers the geometry its entity had when it was attached, so on an
        // untouched block old and current are the same object.
        EXPECT_EQ(a->old_geometry(), e->geometry());
        EXPECT_EQ(a->is_bad(), 0);
        EXPECT_EQ(a->is_good_incoming(), 1);
        EXPECT_EQ(a->is_tangential(0), 0) << "faces of a block meet at right angles";
        EXPECT_EQ(find_coedge_geombuild_attrib(e->coedge())->is_bad(), 0);
    }
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* a =
            find_vertex_geombuild_attrib(static_cast<VERTEX*>(vertices[i]));
        EXPECT_EQ(a->is_bad(), 0);
        EXPECT_EQ(a->does_not_deviate(), 1);
    }
    ntq_anal_geometry_results r;
    zm_analyze_geometry_for_body(body, &r);
    EXPECT_EQ(r.bad_edges, 0);
    EXPECT_EQ(r.bad_vertices, 0);
    EXPECT_EQ(r.all_good, 1);
    EXPECT_EQ(r.percent_good, 100);
    delete_model(body);
}

TEST(GeombuildMeasures, AMovedVertexDeviatesAndItsEdgesTurnBad) {
    BODY* body = marked_block();
    EDGE* edge = x_edge(body, 1.0);
    // The edge may run either way along x, so the end lying at the origin is picked by position.
    VERTEX* v = edge->start()->position() == QOR::position(0, 0, 0) ? edge->start() : edge->end();
    ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* va = find_vertex_geombuild_attrib(v);
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* ea = find_edge_geombuild_attrib(edge);
    // Asked before the move so that the edge is measured as good first. That is the incoming state
    // checked further down, which a later change must not overwrite.
    EXPECT_EQ(ea->is_bad(), 0);
    APOINT* old_point = v->geometry();
    // The point drops 0.01 below the bottom face but stays in the planes x = 0 and y = 0, so the
    // largest distance to its faces is exactly 0.01. The setter leaves the remembered point alone.
    zm_set_vertex_geometry(v, new APOINT(0.0, 0.0, -0.01));
    EXPECT_EQ(va->old_geometry(), old_point);
    // The full measurement also fills the cache, which the next line reads without measuring.
    EXPECT_NEAR(va->deviation_from_faces(1), 0.01, 1e-9);
    EXPECT_NEAR(va->cached_deviation_from_faces(), 0.01, 1e-9);
    EXPECT_EQ(va->is_bad(), 1);
    EXPECT_EQ(ea->is_bad(), 1) << "its vertex is off its curve";
    EXPECT_EQ(ea->is_good_incoming(), 1) << "the state it came in with stays";
    ntq_anal_geometry_results r;
    zm_analyze_geometry_for_body(body, &r);
    EXPECT_EQ(r.bad_vertices, 1);
    // Three edges meet at this corner and all count as bad, even the one along z, whose line still
    // contains (0, 0, -0.01).
    EXPECT_EQ(r.bad_edges, 3);
    EXPECT_LT(r.percent_good, 100);
    delete_model(body);
}

// The points a vertex stands for are built on first use and kept: built
// inside a frame that is rolled back, they must go with it, or they answer
// for a vertex point the roll-back undid.
TEST(GeombuildMeasures, VertexPositionsBuiltInARolledBackFrameGoWithIt) {
    BODY* body = marked_block();
    VERTEX* v = vertex_at(body, {1, 1, 1});
    ASSERT_NE(v, nullptr);
    ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* a = find_vertex_geombuild_attrib(v);
    {
        api_bb_save frame;
        // Uses the kernel's own setter, which does not tell the attribute. The positions built
        // next therefore stand for x = 1.5, a state that the roll-back removes.
        v->set_geometry(new APOINT(1.5, 1.0, 1.0));
        ASSERT_FALSE(a->get_vertex_positions().empty());
        EXPECT_EQ(a->get_vertex_positions()[0], QOR::position(1.5, 1.0, 1.0));
        frame.roll_back();
    }
    ASSERT_EQ(v->position(), QOR::position(1, 1, 1));
    // Compared with a set computed afresh from the vertex. A set left over from the frame would
    // still start with (1.5, 1, 1).
    EXPECT_EQ(a->get_vertex_positions(), zm_vertex_position_set(v));
    delete_model(body);
}

TEST(GeombuildMeasures, APartialDeviationIsABoundAndOnlyTheFullOneIsKept) {
    BODY* body = marked_block();
    EDGE* edge = x_edge(body, 1.0);
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = find_edge_geombuild_attrib(edge);
    // A line lifted off the bottom face (z = 0) by 0.5, still on the side
    // face y = 0.
    zm_set_edge_geometry(edge, new STRAIGHT({0, 0, 0.5}, {1, 0, 0}));
    // With 0 the measurement may be partial, so the answer is only required to reach 0.5 and is
    // not stored: -1 in the cache means that no full value is kept. With 1 it is complete and gets
    // stored.
    EXPECT_GE(a->deviation(0), 0.5 - 1e-9);
    EXPECT_EQ(a->cached_deviation(), -1.0);
    EXPECT_NEAR(a->deviation(1), 0.5, 1e-9);
    EXPECT_NEAR(a->cached_deviation(), 0.5, 1e-9);
    EXPECT_NEAR(a->deviation(0), 0.5, 1e-9) << "the kept full value answers";
    EXPECT_EQ(a->does_not_deviate(), 0);
    EXPECT_EQ(a->is_bad(), 1);
    delete_model(body);
}

TEST(GeombuildMeasures, RebuildToleranceKeepsItsRangeAndFaceBoxCap) {
    struct row {
        double lift;  // the edge's deviation from its faces
        // One tenth of the face box diagonal is the upper limit, here about 1.414.
        double expected;
    };
    // Faces of a 10-block have boxes of diagonal 10 sqrt 2.
    const double cap = 10.0 * std::sqrt(2.0) / 10.0;
    // The middle range is three times the deviation: 0.2 gives 0.6. A lift of 0.001 would give
    // 0.003 and is raised to the floor of 0.01; a lift of 2.0 would give 6 and is cut to the cap.
    for (const row& r : std::vector<row>{{0.001, 0.01}, {2.0, cap}, {0.2, 0.6}}) {
        SCOPED_TRACE(r.lift);
        BODY* body = marked_block(10, 10, 10);
        EDGE* edge = x_edge(body, 10.0);
        zm_set_edge_geometry(edge, new STRAIGHT({0, 0, r.lift}, {1, 0, 0}));
        EXPECT_NEAR(find_edge_geombuild_attrib(edge)->geombuild_tol(), r.expected, 1e-9);
        delete_model(body);
    }
    // Without an attribute on the first face, the second face still caps.
    BODY* body = marked_block(10, 10, 10);
    EDGE* edge = x_edge(body, 10.0);
    // The lift of 2.0 is well beyond the cap, so a missing cap would show up as a much larger
    // tolerance.
    zm_set_edge_geometry(edge, new STRAIGHT({0, 0, 2.0}, {1, 0, 0}));
    FACE* first = edge->coedge()->loop()->face();
    find_aggr_geombuild(body)->detach_attrib(first);
    EXPECT_NEAR(find_edge_geombuild_attrib(edge)->geombuild_tol(), cap, 1e-9);
    delete_model(body);
}

TEST(GeombuildMeasures, MovementTolerancesFromTheShortestNeighbour) {
    BODY* body = marked_block(10, 1, 1);
    EDGE* edge = x_edge(body, 10.0);
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = find_edge_geombuild_attrib(edge);
    // The edges meeting this one at its ends are 1 long, and a fifth of that is 0.2. Going by the
    // edge's own length of 10 would give 2.
    EXPECT_NEAR(a->edge_movemnt_tol(), 0.2, 1e-9);
    ENTITY_LIST all_around;
    zm_get_edges_at_edge_ends(edge, all_around);
    // Given the list of edges at both ends, the answer has the same size but a minus sign, so it
    // cannot be used as a distance without looking at the sign.
    EXPECT_EQ(a->get_specific_mov_tol(all_around), -0.2);
    ATTRIB_ZM_ENT_GEOMBUILD_FACE* fa = find_face_geombuild_attrib(edge->coedge()->loop()->face());
    // The face is 10 by 1, so its shortest side again gives 0.2, while its box diagonal, the root
    // of 101, is just above 10.
    EXPECT_NEAR(fa->get_face_mov_tol(), 0.2, 1e-9);
    EXPECT_GT(fa->face_box_size(), 10.0);
    EXPECT_EQ(fa->is_discontinuous(), 0);
    delete_model(body);
}

TEST(GeombuildMeasures, TangencyOfCoplanarFacesAndHowAMergeCombinesIt) {
    // Two unit squares side by side in one plane; the edge at x = 1 is the one they share.
    BODY* sheet = make_grid_sheet(2, 1, true);
    ASSERT_EQ(zm_attach_healing_attribs(sheet), 1);
    find_aggr_geombuild(sheet)->attach_all_entity_attribs();
    EDGE* middle = edge_between(sheet, {1, 0, 0}, {1, 1, 0});
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* flat = find_edge_geombuild_attrib(middle);
    EXPECT_EQ(flat->is_tangential(0), 1);
    EXPECT_EQ(flat->is_tangential(1), 1);
    EXPECT_NEAR(flat->get_edge_data().largest, 0.0, 1e-9);

    BODY* block = marked_block();
    EDGE* corner = x_edge(block, 1.0);
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* square = find_edge_geombuild_attrib(corner);
    EXPECT_EQ(square->is_tangential(0), 0);
    // The figure is 0 for coplanar faces and 1 for faces at right angles, as the sine of the angle
    // between them would be.
    EXPECT_NEAR(square->get_edge_data().largest, 1.0, 1e-9);

    // Tangent somewhere but not all along: level 0 yes, level 1 no.
    flat->merge_owner(corner, 0);
    // The merge keeps the extremes of both edges: the larger of 0 and 1 as largest, the smaller as
    // smallest.
    EXPECT_NEAR(flat->get_edge_data().largest, 1.0, 1e-9);
    EXPECT_NEAR(flat->get_edge_data().smallest, 0.0, 1e-9);
    EXPECT_NEAR(square->get_edge_data().smallest, 0.0, 1e-9) << "both carry the merged data";
    delete_model(block);
    delete_model(sheet);
}

TEST(GeombuildMeasures, SplittingForgetsTangencyButKeepsTheDeviation) {
    BODY* body = marked_block();
    EDGE* edge = x_edge(body, 1.0);
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = find_edge_geombuild_attrib(edge);
    // Both measurements are made before the split, so there is something to keep and something to
    // forget.
    a->deviation(1);
    a->is_tangential(0);
    // An edge already on the block stands in for the new piece; no curve is really cut.
    EDGE* other = edge_between(body, {0, 1, 0}, {1, 1, 0});
    split_attrib(edge, other);
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* piece = find_edge_geombuild_attrib(other);
    ASSERT_NE(piece, nullptr);
    // Here -1 means not measured. Tangency is dropped on both pieces, since neither need have the
    // extremes found over the whole edge, while the deviation measured before stays with the first
    // piece.
    EXPECT_EQ(piece->get_edge_data().largest, -1.0);
    EXPECT_EQ(a->get_edge_data().largest, -1.0);
    EXPECT_EQ(a->cached_deviation(), 0.0);
    delete_model(body);
}

TEST(GeombuildMeasures, CoedgeDetailsForBothCoedgesAtOnce) {
    BODY* body = marked_block();
    EDGE* edge = x_edge(body, 1.0);
    ATTRIB_ZM_ENT_GEOMBUILD_COEDGE* first = find_coedge_geombuild_attrib(edge->coedge());
    ATTRIB_ZM_ENT_GEOMBUILD_COEDGE* second =
        find_coedge_geombuild_attrib(edge->coedge()->partner_or_null());
    // Must be checked before the first coedge is asked, because that one call fills in both
    // coedges of the edge.
    EXPECT_EQ(second->details_computed(), 0);
    const zm_coedge_details d = first->get_coedge_details();
    EXPECT_EQ(d.surface_type, PLANE_TYPE);
    EXPECT_EQ(d.is_uv(), 1);
    EXPECT_EQ(second->details_computed(), 1) << "computed with the first";
    first->reset();
    EXPECT_EQ(first->details_computed(), 1) << "a reset keeps the details";

    // On a free edge the surface type stays unset.
    BODY* sheet = make_grid_sheet(1, 1, true);
    ASSERT_EQ(zm_attach_healing_attribs(sheet), 1);
    find_aggr_geombuild(sheet)->attach_all_entity_attribs();
    EDGE* free_edge = edge_between(sheet, {0, 0, 0}, {1, 0, 0});
    const zm_coedge_details f =
        find_coedge_geombuild_attrib(free_edge->coedge())->get_coedge_details();
    // There is no face on the other side to take a type from, hence -1. The details are still
    // worked out, as the analytic flag shows.
    EXPECT_EQ(f.surface_type, -1);
    EXPECT_EQ(f.is_analytic(), 1);
    delete_model(sheet);
    delete_model(body);
}

}  // namespace
