// The geometry-building driver and the utilities the engines share.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/geom_bld/gb_util_edit.hpp"
#include "heal/veviruza/geom_bld/gmbldapi.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/topclean/face_reversal.hpp"
#include "platform/geom/curve.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_split.hpp"
#include "tests/heal/geom_bld/test_gb_driver_fixtures.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace gb_test;

// Bodies are taken through `keep`, without healing attributes, because several tests look at what
// happens before these exist. Where a test needs them it attaches them itself or lets the
// automatic driver do so.
class GeomBuildDriver : public gb_test_base {};

// Counts what one of the `get_...` functions, passed as `get`, collects from the owner, which may
// be a body or a part of one.
int count_of(ENTITY* owner, void (*get)(ENTITY*, ENTITY_LIST&)) {
    ENTITY_LIST list;
    get(owner, list);
    return list.iteration_count();
}

TEST_F(GeomBuildDriver, QueriesAnswerTheirDefaultsWithoutAttributeAndTheAttributeWithOne) {
    BODY* box = keep(make_box(1, 1, 1));
    ASSERT_NE(box, nullptr);
    auto* edge = static_cast<EDGE*>([&] {
        ENTITY_LIST edges;
        get_edges(box, edges);
        return edges.first();
    }());
    EXPECT_EQ(zm_is_geombuild_computed(edge), 0);
    EXPECT_EQ(zm_is_geombuild_bad(edge), 1);
    EXPECT_EQ(zm_is_healing_required(edge), 1);
    EXPECT_EQ(zm_get_edge_tang_tol(edge), -1.0);
    EXPECT_EQ(zm_edge_needs_tangency_healing(edge, 0), 0);
    // Without an attribute there is nowhere to store the flag: the call is harmless and the query
    // keeps its default.
    zm_set_geombuild_computed(edge, 1);
    EXPECT_EQ(zm_is_geombuild_computed(edge), 0);

    ASSERT_EQ(zm_attach_healing_attribs(box), 1);
    // Attaching to the body gives it the aggregate, which has to exist before it can attach the
    // attributes of the single entities, the edge's among them.
    find_aggr_geombuild(box)->attach_all_entity_attribs();
    zm_set_geombuild_computed(edge, 1);
    EXPECT_EQ(zm_is_geombuild_computed(edge), 1);
    EXPECT_EQ(zm_is_healing_required(edge), 0);
    EXPECT_GT(zm_get_edge_tang_tol(edge), 0.0);
    // Two planes at a right angle are not tangent anywhere along the edge.
    EXPECT_EQ(zm_is_analytic_edge_tangential(edge, 0), 0);
    EXPECT_EQ(zm_is_nonanalytic_edge_tangential(edge, 0), 0);
}

// The cone has base radius 1 in the plane z = 0 and height 2, so its apex is (0, 0, 2), while (1,
// 0, 0) lies on the base circle.
TEST_F(GeomBuildDriver, ConeApexIsASingularPointAndItsBaseIsNot) {
    BODY* cone = keep(make_cone(1.0, 2.0));
    ASSERT_NE(cone, nullptr);
    ENTITY_LIST faces;
    get_faces(cone, faces);
    const surface* side = nullptr;
    for (int i = 0; i < faces.count(); ++i) {
        SURFACE* s = static_cast<FACE*>(faces[i])->geometry();
        if (!is_PLANE(s)) {
            // The pointer refers into the face's surface entity, which lives as long as the kept
            // body.
            side = &s->equation();
        }
    }
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(zm_is_singular_point(QOR::position(0, 0, 2), *side), 1);
    EXPECT_EQ(zm_is_singular_point(QOR::position(1, 0, 0), *side), 0);
}

TEST_F(GeomBuildDriver, AutoMakesTheAggregateAndFreeTolerantEdgesExactAndEndRemovesIt) {
    BODY* open = keep(kernel_test::make_open_block());
    ENTITY_LIST edges;
    get_edges(open, edges);
    int made_tolerant = 0;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        // The edges with a single face are the ones at the opening. The list was filled before the
        // loop, so replacing edges doesn't disturb the walk through it.
        if (zm_is_edge_shared(e) == 0) {
            TEDGE* tedge = nullptr;
            // The call returns 1 for a replaced edge, so the sum is the number of tolerant edges
            // made.
            made_tolerant += replace_edge_with_tedge(e, 1, 0, tedge);
        }
    }
    ASSERT_GT(made_tolerant, 0);
    outcome result(1);
    zm_geombuild_auto(result, open);
    EXPECT_TRUE(result.ok());
    // The body came here without attributes, so the aggregate found must be the driver's work.
    EXPECT_NE(find_aggr_geombuild(open), nullptr);
    EXPECT_EQ(count_of(open, get_tedges), 0);
    // The check belongs between the automatic run and the end, while the aggregate is still on the
    // body.
    zm_check_geombuild(result, open);
    EXPECT_TRUE(result.ok());
    zm_end_geombuild(result, open);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(find_aggr_geombuild(open), nullptr);
}

// Turns the owner inside out. It takes a whole body or one lump, as the void test below does with
// the inner cube.
void reverse_every_face(ENTITY* owner) {
    ENTITY_LIST faces;
    get_faces(owner, faces);
    for (int i = 0; i < faces.count(); ++i) {
        reverse_face_and_loops(static_cast<FACE*>(faces[i]));
    }
}

struct orientation_case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    BODY* (*make)();
    bool reversed;
    // 1 for faces that look outwards, -1 for inwards, 0 if it can't be decided.
    int expected;
};

TEST_F(GeomBuildDriver, OrientationByRaysTellsOutwardInwardAndUndecided) {
    const orientation_case cases[] = {
        {"box", [] { return make_box(1, 2, 3); }, false, 1},
        {"reversed box", [] { return make_box(1, 2, 3); }, true, -1},
        // The poles are its outermost vertices.
        {"sphere", [] { return make_sphere(2.0); }, false, 1},
        {"reversed sphere", [] { return make_sphere(2.0); }, true, -1},
        {"cylinder", [] { return make_cylinder(1.0, 3.0); }, false, 1},
        {"body without vertices", [] { return new BODY(); }, false, 0},
    };
    for (const orientation_case& c : cases) {
        SCOPED_TRACE(c.name);
        BODY* b = keep(c.make());
        ASSERT_NE(b, nullptr);
        if (c.reversed) {
            reverse_every_face(b);
        }
        EXPECT_EQ(zm_body_orientation_by_rays(b), c.expected);
    }
    // A null body is answered like an undecided one.
    EXPECT_EQ(zm_body_orientation_by_rays(nullptr), 0);
}

int lump_count(BODY* b) {
    return count_of(b, get_lumps);
}

TEST_F(GeomBuildDriver, CubeInsideABlockBecomesAnInwardVoidAndOneOutsideStaysALump) {
    // The block reaches from -5 to 5 and the cube from 0 to 2 on each axis, so the cube lies
    // wholly inside.
    BODY* inside = keep(make_block_and_cube(10.0, 2.0, QOR::position(1, 1, 1)));
    ASSERT_NE(inside, nullptr);
    ASSERT_EQ(lump_count(inside), 2);
    zm_merge_contained_lump(inside);
    EXPECT_EQ(lump_count(inside), 1);
    // The cube's shell now belongs to the block's lump, as the boundary of a hole.
    EXPECT_EQ(count_of(inside, get_shells), 2);
    EXPECT_NEAR(body_volume(inside), 1000.0 - 8.0, 1e-6);
    EXPECT_EQ(checker_faults(inside), 0);

    // An inner cube modelled facing inwards already is linked as it is.
    BODY* already = keep(make_block_and_cube(10.0, 2.0, QOR::position(0, 0, 0)));
    ASSERT_NE(already, nullptr);
    // The cube is the second lump, because it is appended behind the block's.
    reverse_every_face(already->lump()->next());
    zm_merge_contained_lump(already);
    EXPECT_EQ(lump_count(already), 1);
    // Had the cube been turned once more it would face outwards again and its 8 would not be taken
    // off.
    EXPECT_NEAR(body_volume(already), 1000.0 - 8.0, 1e-6);

    // This cube spans 19 to 21 in x, clear of the block's side at x = 5, so both volumes add up.
    BODY* outside = keep(make_block_and_cube(10.0, 2.0, QOR::position(20, 0, 0)));
    ASSERT_NE(outside, nullptr);
    zm_merge_contained_lump(outside);
    EXPECT_EQ(lump_count(outside), 2);
    EXPECT_NEAR(body_volume(outside), 1000.0 + 8.0, 1e-6);
}

// Splits the body's first edge a thousandth of its length before its end,
// at a vertex `off` away from the edge across it (0: on the edge); the
// edge keeps the long piece. The new piece, or null.
EDGE* split_first_edge_near_its_end(BODY* b, EDGE*& edge, double off) {
    ENTITY_LIST edges;
    get_edges(b, edges);
    edge = static_cast<EDGE*>(edges.first());
    // For a parameter range from 0 to 1 the split falls at 0.999.
    const QOR::interval range = edge->param_range();
    const double at = range.end_pt() - 1e-3 * range.length();
    const QOR::vector along = edge_param_dir(edge, at);
    // The helper axis must not be parallel to the edge, or the cross product would vanish and
    // could not be normalised. An edge along z is crossed with x and gives (0, 1, 0); an edge
    // along x is crossed with y and gives (0, 0, 1).
    const QOR::vector across = QOR::normalise(
        QOR::cross(along, std::abs(along.x()) < 0.9 ? QOR::vector(1, 0, 0) : QOR::vector(0, 1, 0)));
    // Just the vertex is set off; the split parameter stays that of the point on the curve.
    auto* v = new VERTEX(new APOINT(edge_param_pos(edge, at) + across * off));
    return split_edge_at_vertex(edge, v, at);
}

TEST_F(GeomBuildDriver, ShortPieceOfASplitBoxEdgeMergesBackIntoTheLongPiece) {
    BODY* box = keep(make_box(1, 1, 1));
    ASSERT_NE(box, nullptr);
    EDGE* edge = nullptr;
    ASSERT_NE(split_first_edge_near_its_end(box, edge, 0.0), nullptr);
    ASSERT_EQ(count_of(box, get_edges), 13);
    zm_merge_edges_between_face_pairs(box, 1, 0, 1);
    EXPECT_EQ(count_of(box, get_edges), 12);
    // The vertex put in by the split has to go along with the short edge, leaving the box's own
    // eight.
    EXPECT_EQ(count_of(box, get_vertices), 8);
    EXPECT_EQ(checker_faults(box), 0);
}

// The face's outward normal, for a plane face.
QOR::vector outward_plane_normal(FACE* f) {
    const auto* p = static_cast<const PLANE*>(f->geometry());
    // The explicit conversion gives both branches of the conditional the same type.
    return f->sense() == REVERSED ? -p->normal() : QOR::vector(p->normal());
}

// The body as saved text, so that one comparison covers topology and geometry together.
std::string saved(BODY* b) {
    ENTITY_LIST roots;
    roots.add(b);
    return save_entities(roots);
}

TEST_F(GeomBuildDriver, AContainedLumpWhoseOrientationIsUnknownStaysALumpOfItsOwn) {
    BODY* b = keep(make_block_and_cube(10.0, 2.0, QOR::position(0, 0, 0)));
    ASSERT_NE(b, nullptr);
    // Three faces of the cube turned inwards, three outwards: the rays at
    // its corners disagree and its signed volume about its centre is 0.
    ENTITY_LIST faces;
    get_faces(b->lump()->next(), faces);
    ASSERT_EQ(faces.iteration_count(), 6);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        const QOR::vector n = outward_plane_normal(f);
        // Each normal of the cube has one component of 1 or -1, so the sum picks the faces towards
        // +x, +y and +z. Seen from the centre each face spans a pyramid of 4/3; three count as
        // positive and three as negative and cancel out.
        if (n.x() + n.y() + n.z() > 0.0) {
            reverse_face_and_loops(f);
        }
    }
    const std::string before = saved(b);
    zm_merge_contained_lump(b);
    EXPECT_EQ(lump_count(b), 2);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both saved texts.
    EXPECT_TRUE(saved(b) == before);
}

TEST_F(GeomBuildDriver, AMergeThatFailsLeavesBothEdgeCurvesAsTheyWere) {
    BODY* box = keep(make_box(1, 1, 1));
    ASSERT_NE(box, nullptr);
    // The short piece turns sharply off the edge's line: neither the same
    // line nor a join of the two curves within the join's reach.
    EDGE* edge = nullptr;
    EDGE* piece = split_first_edge_near_its_end(box, edge, 0.01);
    ASSERT_NE(piece, nullptr);
    // Which of the two is the short piece is measured, not assumed. With the vertex 0.01 aside and
    // 0.001 along, it leaves the edge's line at about 84 degrees.
    EDGE* shorter = zm_edge_length(piece) < zm_edge_length(edge) ? piece : edge;
    const QOR::position from = shorter->start()->geometry()->coords();
    const QOR::position to = shorter->end()->geometry()->coords();
    // The line has to run with the edge if its sense is forward and against it if reversed, hence
    // the choice between the two differences.
    shorter->set_geometry(
        new STRAIGHT(from, QOR::normalise(shorter->sense() == FORWARD ? to - from : from - to)));
    ASSERT_EQ(count_of(box, get_edges), 13);
    // Saved after the new line is set, so it records the state that the failed merge must leave
    // behind.
    const std::string before = saved(box);
    zm_merge_edges_between_face_pairs(box, 0, 0, 0);
    EXPECT_EQ(count_of(box, get_edges), 13);
    EXPECT_TRUE(is_STRAIGHT(edge->geometry()));
    EXPECT_TRUE(is_STRAIGHT(piece->geometry()));
    EXPECT_TRUE(saved(box) == before);
}

}  // namespace
