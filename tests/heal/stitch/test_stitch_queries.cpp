// The stitch queries: a recorded partner counts as shared, the same
// vertices through coedge fans, the nearest vertex, edge parameters and
// ends, and splitting a body into one body per lump and merging it back.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/construct/body_conversion.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "tests/heal/geom_bld/geom_check_fixtures.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

// Builds small bodies from fixtures, runs the stitch queries and edits on them, and compares
// answers before and after a partner is recorded. The two edges of a coincident pair stay separate
// topology throughout: only the stitch attribute ties them, and the edge, coedge and vertex
// queries must all follow that tie. The split, merge and conversion tests also pin down ownership,
// since the test itself deletes the bodies that were emptied as well as those that were filled.
// The loop collapse tests attach the healing attributes first, then coalesce.
constexpr double pi = 3.14159265358979323846;

TEST(StitchQueries, ARecordedPartnerCountsAsShared) {
    BODY* body = make_two_squares_with_geometry();
    const coincident_pair pair = coincident_edges(body);
    // Nothing is recorded yet, so the edges merely coincide: equal positions alone make neither an
    // edge shared nor two vertices the same.
    EXPECT_EQ(zm_is_edge_shared(pair.first), 0);
    EXPECT_EQ(zm_get_partner_coedge(pair.first->coedge()), nullptr);
    EXPECT_EQ(zm_are_vertices_same(pair.first->start(), pair.second->end()), 0);

    auto* a = new ATTRIB_ZM_ENT_STITCH_EDGE(pair.first);
    new ATTRIB_ZM_ENT_STITCH_EDGE(pair.second);
    // Both edges have an attribute by now, but the partner is set from one side only; the checks
    // below require the tie to be seen from either edge.
    a->set_partner_edge(pair.second);
    EXPECT_EQ(zm_is_edge_shared(pair.first), 1);
    EXPECT_EQ(zm_is_edge_shared(pair.second), 1);
    EXPECT_EQ(zm_get_partner_coedge(pair.first->coedge()), pair.second->coedge());
    EXPECT_EQ(zm_get_partner_coedge(pair.second->coedge()), pair.first->coedge());
    // The first edge runs up, the second down: start meets end.
    EXPECT_EQ(zm_are_vertices_same(pair.first->start(), pair.second->end()), 1);
    EXPECT_EQ(zm_are_vertices_same(pair.first->end(), pair.second->start()), 1);
    // The first edge runs from (1, 0, 0) to (1, 1, 0) and the second back again, so their two
    // starts stand at opposite ends.
    EXPECT_EQ(zm_are_vertices_same(pair.first->start(), pair.second->start()), 0);
    ENTITY_LIST same;
    zm_get_same_vertices(pair.first->start(), same);
    // The list holds the vertex asked about as well as its twin across the recorded pair.
    EXPECT_EQ(same.count(), 2);
    EXPECT_EQ(zm_lookup_vertex_in_list(pair.first->start(), ENTITY_LIST{}), -1);
    ENTITY_LIST others;
    others.add(pair.second->end());
    // The result is an index into the list, so 0 is a hit on the first entry. The list holds only
    // the twin, which is found through the recorded pair.
    EXPECT_EQ(zm_lookup_vertex_in_list(pair.first->start(), others), 0);
    EXPECT_EQ(zm_lookup_vertex_in_list(pair.first, others), -1) << "not a vertex";

    // The vertex walks of the component see the pair as merged too.
    ENTITY_LIST around;
    // The second edge ends at its own VERTEX, not at this one, so a walk over shared topology
    // alone would miss it.
    zm_get_edges_around_vertex(pair.first->start(), around);
    EXPECT_TRUE(around.contains(pair.second));
    delete_model(body);
}

// Where two faces disagree in orientation, the coedges of an edge between
// them run the same way. The walk round a vertex must still find only the
// vertices that stand where it does: those of the faces about it, and no
// vertex at the far end of an edge.
TEST(StitchQueries, TheSameVerticesWhereFacesDisagreeInOrientation) {
    struct row {
        const char* name;
        BODY* (*make)();
        QOR::position at;
        // How many vertices the walk returns, the starting one included. A block whose faces share
        // edges has 1 vertex at a corner; loose faces bring one each, so three faces meeting there
        // give 3.
        int expected;
    };
    const row rows[] = {
        {"a block, its top face reversed",
         [] {
             BODY* body = make_block_with_geometry();
             reverse_face_kern(geom_check_test::face_with_normal(body, {0, 0, 1}));
             return body;
         },
         {1, 1, 1},
         1},
        {"loose faces of a block, every pair recorded, the top face reversed",
         [] {
             BODY* body = body_of_shell(
                 build_shell(block_corners(1, 1, 1), block_faces, false, SINGLE_SIDED, true));
             reverse_face_kern(geom_check_test::face_with_normal(body, {0, 0, 1}));
             // The pairs are recorded on the faces as they stand after the reversal, so that the
             // walk meets recorded partners whose coedges run the same way.
             pair_coincident_edges(body);
             return body;
         },
         {1, 1, 1},
         3},
        {"two squares, the second reversed, their pair recorded",
         [] {
             // Corners 1 and 4 both stand at (1, 0, 0), and 2 and 7 at (1, 1, 0). The first square
             // runs 1 to 2 and the second closes its ring from 4 to 7, so both sides go from (1,
             // 0, 0) to (1, 1, 0): the same way, as the case needs.
             BODY* body = body_of_shell(build_shell({{0, 0, 0},
                                                     {1, 0, 0},
                                                     {1, 1, 0},
                                                     {0, 1, 0},
                                                     {1, 0, 0},
                                                     {2, 0, 0},
                                                     {2, 1, 0},
                                                     {1, 1, 0}},
                                                    {{0, 1, 2, 3}, {7, 6, 5, 4}}, false,
                                                    DOUBLE_SIDED, true));
             pair_coincident_edges(body);
             return body;
         },
         {1, 0, 0},
         2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* body = r.make();
        VERTEX* v = vertex_at(body, r.at);
        ASSERT_NE(v, nullptr);
        ENTITY_LIST same;
        zm_get_same_vertices(v, same);
        EXPECT_EQ(same.iteration_count(), r.expected);
        ENTITY_LIST vertices;
        get_vertices(body, vertices);
        // Going over every vertex of the body catches errors in both directions: a twin that was
        // missed and a far end that was wrongly taken in. The pairwise query must agree with the
        // list, and says 1 for the vertex against itself.
        for (int i = 0; i < vertices.count(); ++i) {
            auto* w = static_cast<VERTEX*>(vertices[i]);
            const bool here = (w->position() - r.at).len() < 1e-9;
            EXPECT_EQ(same.contains(w), here)
                << w->position().x() << " " << w->position().y() << " " << w->position().z();
            EXPECT_EQ(zm_are_vertices_same(v, w), here ? 1 : 0);
        }
        delete_model(body);
    }
}

TEST(StitchQueries, ClosestVertexWithinToleranceAndTheSelfFallback) {
    BODY* body = make_two_squares_with_geometry();
    const coincident_pair pair = coincident_edges(body);
    VERTEX* v = pair.first->start();  // (1, 0, 0) of the first square
    EDGE* bottom = edge_between(body, {1, 0, 0}, {2, 0, 0});
    // The end of the second square's bottom edge that stands where v does but is a different
    // VERTEX.
    VERTEX* twin = bottom->start()->position() == v->position() ? bottom->start() : bottom->end();
    EDGE* left_bottom = edge_between(body, {0, 0, 0}, {1, 0, 0});
    VERTEX* far = left_bottom->start() == v ? left_bottom->end() : left_bottom->start();
    ENTITY_LIST candidates;
    // The order matters: v comes before its twin and both are at distance 0, so a search that
    // simply kept the first nearest entry would answer v.
    candidates.add(far);
    candidates.add(v);
    candidates.add(twin);
    VERTEX* out = nullptr;
    EXPECT_EQ(get_closest_vertex_from_list(v, candidates, out, 1e-3, 1), 1);
    EXPECT_EQ(out, twin) << "another vertex within tol wins over the vertex itself";
    ENTITY_LIST lonely;
    lonely.add(far);
    lonely.add(v);
    out = nullptr;
    // With no other vertex in reach, the vertex itself is the answer: the far one is 1 away, well
    // beyond 1e-3.
    EXPECT_EQ(get_closest_vertex_from_list(v, lonely, out, 1e-3, 1), 1);
    EXPECT_EQ(out, v);
    ENTITY_LIST far_only;
    far_only.add(far);
    out = nullptr;
    // Here v is not in the list either, so there is nothing to fall back on.
    EXPECT_EQ(get_closest_vertex_from_list(v, far_only, out, 1e-3, 1), 0);
    EXPECT_EQ(out, nullptr);
    // The same far vertex at distance 1 is accepted once the tolerance is 2.
    EXPECT_EQ(get_closest_vertex_from_list(v, far_only, out, 2.0, 0), 1);
    EXPECT_EQ(out, far);
    delete_model(body);
}

TEST(StitchQueries, EdgeParametersAndEnds) {
    BODY* body = make_two_squares_with_geometry();
    const coincident_pair pair = coincident_edges(body);
    double t0 = 0;
    double t1 = 0;
    ASSERT_EQ(ntq_get_params_of_edge(pair.first, t0, t1, 0), 1);
    EXPECT_NEAR(t1 - t0, 1.0, 1e-9);

    // The recorded ends, where asked, are the ends the edge had.
    auto* a = new ATTRIB_ZM_ENT_STITCH_EDGE(pair.first);
    // This point is halfway up the edge, which really ends at (1, 1, 0), so the recorded and the
    // actual end can be told apart.
    a->set_end({1, 0.5, 0});
    QOR::position p0;
    QOR::position p1;
    ntq_get_ends_of_edge(pair.first, p0, p1, 1);
    EXPECT_TRUE(p1 == QOR::position(1, 0.5, 0));
    ntq_get_ends_of_edge(pair.first, p0, p1, 0);
    EXPECT_TRUE(p1 == pair.first->end_pos());
    ASSERT_EQ(ntq_get_params_of_edge(pair.first, t0, t1, 1), 1);
    // From y = 0 to the recorded y = 0.5 the parameter span is 0.5, half of the 1.0 measured on
    // the actual ends.
    EXPECT_NEAR(t1 - t0, 0.5, 1e-9);
    delete_model(body);
}

TEST(StitchQueries, AnArcOverTheSeamRunsThroughTheClosure) {
    // A quarter-circle arc from angle 3 pi / 2 to pi / 2 through 0.
    auto* circle = new ELLIPSE({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    auto* start = new VERTEX(new APOINT(std::cos(1.5 * pi), std::sin(1.5 * pi), 0));
    auto* end = new VERTEX(new APOINT(std::cos(0.5 * pi), std::sin(0.5 * pi), 0));
    auto* arc = new EDGE(start, end, circle, FORWARD);
    double t0 = 0;
    double t1 = 0;
    ASSERT_EQ(ntq_get_params_of_edge(arc, t0, t1, 0), 1);
    EXPECT_NEAR(t0, 1.5 * pi, 1e-9);
    // The end's own angle, pi / 2, is below the start's 3 pi / 2, so one period is added: pi / 2 +
    // 2 pi = 2.5 pi. The range stays increasing.
    EXPECT_NEAR(t1, 2.5 * pi, 1e-9);
    delete_model(arc);
}

TEST(StitchQueries, SplitIntoOneBodyPerLumpAndMergeBack) {
    BODY* target = make_two_squares_with_geometry();
    ENTITY_LIST bodies;
    bodies.add(make_block_with_geometry(1, 1, 1));
    bodies.add(make_grid_sheet(2, 1, true));
    // Taken before the merge, as the target grows by it: the block adds 6 faces and the 2 x 1
    // sheet adds 2.
    const int faces_before = face_count(target) + 6 + 2;
    zm_merge_bodies(bodies, target);
    EXPECT_EQ(face_count(target), faces_before);
    EXPECT_EQ(face_count(bodies[0]), 0) << "emptied, left for the caller";

    ENTITY_LIST split;
    zm_split_lumps_into_bodies(target, split);
    // The two squares lie in one lump, the block and the sheet bring one each.
    ASSERT_EQ(split.count(), 3);
    int faces_after = 0;
    for (int i = 0; i < split.count(); ++i) {
        faces_after += face_count(split[i]);
    }
    EXPECT_EQ(faces_after, faces_before);
    EXPECT_EQ(target->lump(), nullptr);
    // With a null target the merge supplies a body of its own, which is why it is deleted below in
    // addition to each body in the split list.
    BODY* merged = nullptr;
    zm_merge_bodies(split, merged);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(face_count(merged), faces_before);
    // Emptied bodies still exist and remain the caller's, so both lists are deleted along with the
    // target and the merged body.
    for (ENTITY_LIST* list : {&bodies, &split}) {
        for (int i = 0; i < list->count(); ++i) {
            delete_model((*list)[i]);
        }
    }
    delete_model(target);
    delete_model(merged);
}

TEST(StitchQueries, TwoLumpsOfOnePlanarFaceBecomeOneBody) {
    BODY* target = make_grid_sheet(1, 1, true);
    ENTITY_LIST other;
    other.add(make_grid_sheet(1, 1, true));
    zm_merge_bodies(other, target);
    ENTITY_LIST split;
    zm_split_lumps_into_bodies(target, split);
    // Two lumps go in and one body comes out, unlike the test above where each lump got its own:
    // here each lump is a single planar face.
    EXPECT_EQ(split.count(), 1);
    for (int i = 0; i < split.count(); ++i) {
        delete_model(split[i]);
    }
    delete_model(other[0]);
    delete_model(target);
}

TEST(StitchQueries, FacesBecomeBodiesForStitching) {
    BODY* box = make_loose_box();
    ENTITY_LIST faces;
    get_faces(box, faces);
    ENTITY_LIST list;
    list.add(faces[0]);
    list.add(faces[1]);
    BODY* block = make_block_with_geometry();
    list.add(block);
    ntq_make_bodies_for_stitch(list);
    // The list is rewritten in place with as many entries as before. The faces give way to bodies,
    // while the entry that was a body already keeps its slot and its identity.
    ASSERT_EQ(list.count(), 3);
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_TRUE(is_entity_type(list[i], 0, BODY_TYPE));
    }
    EXPECT_EQ(face_count(list[0]), 1);
    EXPECT_EQ(list[2], block);
    for (int i = 0; i < list.count(); ++i) {
        delete_model(list[i]);
    }
    delete_model(box);
}

// A small round hole of one closed edge in a plane face, and a large one.
BODY* face_on_a_circle(double radius) {
    auto* v = new VERTEX(new APOINT(radius, 0, 0));
    auto* edge = new EDGE(v, v, new ELLIPSE({0, 0, 0}, {0, 0, 1}, {radius, 0, 0}));
    auto* coedge = new COEDGE(edge, FORWARD, nullptr, nullptr);
    // A ring of one: the coedge is its own neighbour both ways, so a walk round the loop comes
    // back to its start instead of running into null.
    coedge->set_next(coedge);
    coedge->set_previous(coedge);
    return body_of_shell(
        new SHELL(new FACE(new LOOP(coedge), nullptr, new PLANE({0, 0, 0}, {0, 0, 1}))));
}

TEST(StitchQueries, ASmallFreeLoopCollapsesAndALongOneStays) {
    struct row {
        double radius;
        int collapsed;
    };
    // The loop's length is 2 pi times the radius: about 0.0063 for the first row, which collapses,
    // and about 6.28 for the second, which stays.
    for (const row& r : std::vector<row>{{1e-3, 1}, {1.0, 0}}) {
        SCOPED_TRACE(r.radius);
        BODY* body = face_on_a_circle(r.radius);
        ASSERT_EQ(zm_attach_healing_attribs(body), 1);
        ntq_stitch_results results;
        // A stale value on purpose: ending at 0 or 1, not at 7 or 8, shows that the count is set
        // afresh and not added to.
        results.coalesced_edges = 7;
        ENTITY_LIST roots;
        roots.add(body);
        // Saved after the healing attributes are attached, so that the comparison below sees only
        // what the coalescing did.
        const std::string before = save_entities(roots);
        EXPECT_EQ(zm_coalesce_unshared_loops(body, &results), r.collapsed);
        EXPECT_EQ(results.coalesced_edges, r.collapsed);
        ENTITY_LIST edges;
        get_edges(body, edges);
        EXPECT_EQ(edges.iteration_count(), 1 - r.collapsed);
        if (r.collapsed == 0) {
            EXPECT_EQ(save_entities(roots), before) << "nothing changes";
        }
        delete_model(body);
    }
}

TEST(StitchQueries, ASmallLoopOnAReversedCoedgeWithAPcurveCollapses) {
    // The circle's one coedge runs against it and carries a pcurve, which
    // lies in the coedge's parameters (negated edge parameters).
    BODY* body = face_on_a_circle(1e-3);
    COEDGE* c = body->lump()->shell()->face()->loop()->start();
    // The sense has to be set before the range is read, since the coedge's range depends on it: an
    // edge range of 0 to 2 pi becomes -2 pi to 0.
    c->set_sense(REVERSED);
    const surface& plane = c->loop()->face()->geometry()->equation();
    std::vector<QOR::par_pos> uv;
    const QOR::interval range = c->param_range();
    for (int i = 0; i <= 16; ++i) {
        const double t = range.interpolate(i / 16.0);
        // The coedge parameter t is the edge parameter -t, so the sign is turned before the edge
        // is evaluated; the point is then mapped into the plane's parameters.
        uv.push_back(plane.param(edge_param_pos(c->edge(), -t)));
    }
    bs2_curve spline = bs2_curve_interp(static_cast<int>(uv.size()), uv.data(), {}, {});
    // The interpolation is given points but no parameters, so the spline is stretched onto the
    // coedge's range afterwards; otherwise pcurve and coedge would disagree about which point
    // belongs to t.
    bs2_curve_reparam(spline, range.low(), range.high());
    c->set_geometry(new PCURVE(pcurve(spline, 1e-6, plane)));
    ASSERT_EQ(zm_attach_healing_attribs(body), 1);
    ntq_stitch_results results;
    EXPECT_EQ(zm_coalesce_unshared_loops(body, &results), 1);
    delete_model(body);
}

}  // namespace
