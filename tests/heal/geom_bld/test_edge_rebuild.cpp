// Edge curves made again from their faces' surfaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/geom_bld/edge_rebuild.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/geom_bld/gb_util_rebuild.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/curve.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/geom_bld/test_gb_driver_fixtures.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace gb_test;

// The tests share one course: a body comes from `prepared`, so that its entities carry the
// attributes in which the rebuild marks an edge as computed, then a surface may be replaced while
// edges and vertices stay behind, then the rebuild runs and the edges are read back from the body.
// The edges are fetched after the run because a tolerant edge made exact is another entity.
class EdgeRebuild : public gb_test_base {};

// The largest distance of the edge's curve from the point set, sampled at
// its vertices and middle.
double curve_distance_to_plane_x(EDGE* e, double x) {
    const curve& c = e->geometry()->equation();
    // On a straight curve the distance from a plane has its maximum at one of the two ends, so for
    // lines the three samples bound the whole edge.
    const QOR::interval r = e->curve_param_range();
    double worst = 0.0;
    for (double t : {r.start_pt(), r.mid_pt(), r.end_pt()}) {
        worst = std::max(worst, std::fabs(c.eval_position(t).x() - x));
    }
    return worst;
}

// The box has a corner at the origin, so its right face lies at x = 1 and moves to x = 1.005.
TEST_F(EdgeRebuild, BoxFaceMovedGetsItsFourEdgesOnTheMovedPlane) {
    BODY* box = prepared(make_box(1.0, 2.0, 3.0));
    ASSERT_NE(box, nullptr);
    FACE* right = plane_face_with_normal(box, QOR::vector(1, 0, 0));
    ASSERT_NE(right, nullptr);
    // This replaces the face's surface alone. The four edge curves still lie at x = 1 until the
    // rebuild, 0.005 off the new plane.
    move_plane(right, QOR::vector(0.005, 0, 0));
    ntq_geombld_options counts;
    zm_reintersect_edges(box, counts, 1, 0, nullptr, 0.01);
    EXPECT_EQ(counts.edges_failed, 0);
    // The eight edges that don't touch the moved face are counted too: the rebuild intersects
    // their surfaces again although these are unchanged.
    EXPECT_EQ(counts.edges_reintersected, 12);
    ENTITY_LIST edges;
    get_edges(right, edges);
    ASSERT_EQ(edges.iteration_count(), 4);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        EXPECT_TRUE(is_STRAIGHT(e->geometry()));
        // An edge left on its old line would give 0.005 here, far above the bound.
        EXPECT_LT(curve_distance_to_plane_x(e, 1.005), 1e-9);
        EXPECT_EQ(zm_is_geombuild_computed(e), 1);
    }
}

// The flat sides y = -1 and y = 1 run into half cylinders of radius 1 about x = 0 and x = 4. Along
// the four joining lines the two surface normals are parallel, so their cross product gives no
// direction for the line as it does where surfaces cross. No surface is moved: the rebuild has to
// find the same lines again.
TEST_F(EdgeRebuild, TangentEdgesOfPlanesAndCylindersAreRebuiltAlongTheTouchingLine) {
    BODY* slot = prepared(make_slot(4.0, 1.0, 2.0));
    ASSERT_NE(slot, nullptr);
    ntq_geombld_options counts;
    zm_reintersect_edges(slot, counts, 1, 0, nullptr, 0.01);
    EXPECT_EQ(counts.edges_failed, 0);
    // The four straight edges where a plane meets a cylinder tangentially,
    // besides the arcs and lines of the caps.
    int tangent = 0;
    ENTITY_LIST edges;
    get_edges(slot, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        // The caps stand at a right angle to the sides, so their arcs and lines are not counted
        // here.
        if (zm_is_analytic_edge_tangential(e, 1) != 0) {
            ++tangent;
            EXPECT_EQ(zm_is_geombuild_computed(e), 1);
            EXPECT_TRUE(is_STRAIGHT(e->geometry()));
        }
    }
    // This also makes sure that the checks inside the loop were run, since they depend on the
    // answer for each edge.
    EXPECT_EQ(tangent, 4);
    EXPECT_EQ(checker_faults(slot), 0);
}

// Turns the first edge listed for the face into a tolerant one and tells whether that worked. The
// face must have an edge. The old edge is replaced in the model, so callers fetch the edges again
// afterwards.
bool make_first_edge_tolerant(FACE* face) {
    ENTITY_LIST edges;
    get_edges(face, edges);
    TEDGE* tolerant = nullptr;
    return replace_edge_with_tedge(static_cast<EDGE*>(edges.first()), 1, 0, tolerant) == 1;
}

TEST_F(EdgeRebuild, TolerantEdgeThatGetsACurveBecomesExactAndIsMarkedRebuilt) {
    BODY* box = prepared(make_box(1.0, 1.0, 1.0));
    ASSERT_NE(box, nullptr);
    FACE* right = plane_face_with_normal(box, QOR::vector(1, 0, 0));
    // This comes before the plane moves, so the edge becomes tolerant while its curve still lies
    // on both faces. As it belongs to the moved face, the rebuild has to give it a new curve at x
    // = 1.002.
    ASSERT_TRUE(make_first_edge_tolerant(right));
    move_plane(right, QOR::vector(0.002, 0, 0));
    ntq_geombld_options counts;
    zm_reintersect_edges(box, counts, 1, 0, nullptr, 0.01);
    EXPECT_EQ(counts.edges_failed, 0);
    ENTITY_LIST tedges;
    get_tedges(box, tedges);
    // The whole body is searched, not just the moved face, so an edge left tolerant elsewhere
    // would show as well.
    EXPECT_EQ(tedges.iteration_count(), 0);
    ENTITY_LIST after;
    get_edges(right, after);
    ASSERT_EQ(after.iteration_count(), 4);
    for (int i = 0; i < after.count(); ++i) {
        auto* e = static_cast<EDGE*>(after[i]);
        EXPECT_EQ(zm_is_geombuild_computed(e), 1);
        EXPECT_LT(curve_distance_to_plane_x(e, 1.002), 1e-9);
    }
    // A second run finds nothing left to rebuild.
    ntq_geombld_options again;
    // Fresh counts are passed so that the zeros below speak for the second run alone.
    zm_reintersect_edges(box, again, 1, 0, nullptr, 0.01);
    EXPECT_EQ(again.edges_reintersected, 0);
    EXPECT_EQ(again.edges_failed, 0);
}

// How an edge runs: the middle of its ends, its direction there from its
// curve and its sense, and the sense.
struct edge_run {
    // Serves as the key by which an edge is found again after the rebuild.
    QOR::position middle;
    QOR::vector direction;
    sense_type sense;
};

// The body's edges in the order of the middles of their ends.
std::vector<edge_run> runs_of(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    std::vector<edge_run> runs;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        const curve& c = e->geometry()->equation();
        const QOR::vector d = c.eval_direction(e->curve_param_range().mid_pt());
        // A reversed edge runs against its curve, so the curve's direction is negated. Turning
        // both curve and sense leaves the result alone: a curve along +z with a reversed edge
        // gives -z, and so does a curve along -z with a forward edge.
        runs.push_back(
            {QOR::midpoint(e->start()->geometry()->coords(), e->end()->geometry()->coords()),
             e->sense() == REVERSED ? -d : d, e->sense()});
    }
    // Sorting makes the two lists comparable index by index, whatever order the body lists its
    // edges in. In a box of 1 by 2 by 3 the twelve middles differ, for example (0.5, 0, 0), (0, 1,
    // 0) and (0, 0, 1.5), so there are no ties.
    std::sort(runs.begin(), runs.end(), [](const edge_run& a, const edge_run& b) {
        return std::make_tuple(a.middle.x(), a.middle.y(), a.middle.z()) <
               std::make_tuple(b.middle.x(), b.middle.y(), b.middle.z());
    });
    return runs;
}

// Below 2130000 a curve that runs against its edge is kept as the
// intersection made it and the edge is turned round, and a tolerant edge
// stays tolerant; from then on the curve is turned round and the edge made
// exact. Either way each edge runs from its start to its end as before.
TEST_F(EdgeRebuild, OlderVersionsTurnTheEdgeRoundAndKeepItTolerant) {
    struct version_case {
        const char* name;
        int version;
        // True if no edge may change its sense, false if at least one has to.
        bool senses_kept;
        int tolerant_after;
    };
    const version_case cases[] = {{"newest", bv::latest, true, 0},
                                  {"below 2130000", 2120000, false, 1}};
    for (const version_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop and before the box is made, so building, rebuilding and
        // measuring of one case run under the same version.
        const scoped_behaviour_version version(c.version);
        BODY* box = prepared(make_box(1.0, 2.0, 3.0));
        ASSERT_NE(box, nullptr);
        FACE* right = plane_face_with_normal(box, QOR::vector(1, 0, 0));
        ASSERT_TRUE(make_first_edge_tolerant(right));
        move_plane(right, QOR::vector(0.005, 0, 0));
        // Edges are told by their ends, which the rebuild leaves in place: a
        // tolerant edge made exact is another entity.
        const std::vector<edge_run> before = runs_of(box);
        ntq_geombld_options counts;
        zm_reintersect_edges(box, counts, 1, 0, nullptr, 0.01);
        EXPECT_EQ(counts.edges_failed, 0);
        // The count is the same for both versions: an edge that stays tolerant still counts as
        // intersected again.
        EXPECT_EQ(counts.edges_reintersected, 12);
        const std::vector<edge_run> after = runs_of(box);
        ASSERT_EQ(after.size(), before.size());
        int turned = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_LT(QOR::distance(after[i].middle, before[i].middle), 1e-12);
            // Both directions are taken along the edge, so an edge that came out running backwards
            // would give about -1.
            EXPECT_GT(QOR::dot(after[i].direction, before[i].direction), 0.99);
            turned += after[i].sense != before[i].sense ? 1 : 0;
        }
        // The number of turned edges is left open for the older version; what matters is whether
        // there are none.
        EXPECT_EQ(turned == 0, c.senses_kept) << turned << " edges turned round";
        ENTITY_LIST tedges;
        get_tedges(box, tedges);
        EXPECT_EQ(tedges.iteration_count(), c.tolerant_after);
    }
}

// The seam has the cylinder's face on both sides, so there is no pair of surfaces whose
// intersection would give its line. It has to follow from its end vertices once these lie on the
// new radius, which is why the full rebuild is run here and not the intersection of edges alone.
TEST_F(EdgeRebuild, TheSeamOfACylinderWhoseRadiusChangedFollowsItThroughItsPlacedVertices) {
    BODY* cylinder = prepared(make_cylinder(1.0, 2.0));
    ASSERT_NE(cylinder, nullptr);
    ENTITY_LIST faces;
    get_faces(cylinder, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        // A cylinder is held as a cone surface, so this test picks the side and passes over the
        // two plane caps.
        if (is_CONE(f->geometry())) {
            zm_set_face_geometry(
                f, new CONE(cone::cylinder(QOR::position(0, 0, 0), QOR::z_axis, 1.0005)));
        }
    }
    ntq_geombld_options counts;
    zm_rebuild_geometry_after_solve(cylinder, &counts);
    EXPECT_EQ(counts.edges_failed, 0);
    ENTITY_LIST edges;
    get_edges(cylinder, edges);
    int seams = 0;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        // The circles of the caps are passed over; the seam is the one straight edge.
        if (!is_STRAIGHT(e->geometry())) {
            continue;
        }
        ++seams;
        const QOR::interval r = e->curve_param_range();
        const curve& c = e->geometry()->equation();
        for (double t : {r.start_pt(), r.mid_pt(), r.end_pt()}) {
            const QOR::position p = c.eval_position(t);
            // A line crosses a circle at most twice, so three points at the same distance from the
            // z axis mean that the seam runs parallel to it.
            EXPECT_NEAR(std::hypot(p.x(), p.y()), 1.0005, 1e-9);
        }
        EXPECT_EQ(zm_is_geombuild_computed(e), 1);
    }
    EXPECT_EQ(seams, 1);
    EXPECT_EQ(checker_faults(cylinder), 0);
    // The radius 1.0005 gives about 6.28947 against 6.28319 for the old radius, a difference
    // thousands of times the tolerance.
    EXPECT_NEAR(body_volume(cylinder), M_PI * 1.0005 * 1.0005 * 2.0, 1e-6);
}

TEST_F(EdgeRebuild, EdgesThatCannotBeRebuiltSayWhy) {
    BODY* cylinder = prepared(make_cylinder(1.0, 2.0));
    ASSERT_NE(cylinder, nullptr);
    ENTITY_LIST edges;
    get_edges(cylinder, edges);
    EDGE* seam = nullptr;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (is_STRAIGHT(e->geometry())) {
            seam = e;
        }
    }
    ASSERT_NE(seam, nullptr);
    ENTITY_LIST rebuild;
    ENTITY_LIST skip;
    // Both sides of the seam belong to one face, so the edge is refused with that reason and not
    // as unusable.
    EXPECT_EQ(zm_collect_face_pair_edges(seam, rebuild, skip, 1),
              edge_rebuild_code::same_face_or_surface);
    EXPECT_EQ(zm_collect_face_pair_edges(nullptr, rebuild, skip, 1), edge_rebuild_code::unusable);

    BODY* open = keep(kernel_test::make_open_block());
    ENTITY_LIST open_edges;
    get_edges(open, open_edges);
    for (int i = 0; i < open_edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(open_edges[i]);
        // A coedge without a partner means that the edge bounds one face, so a second surface is
        // lacking.
        if (e->coedge()->partner_or_null() == nullptr) {
            FACE* f1 = nullptr;
            FACE* f2 = nullptr;
            EXPECT_EQ(zm_edge_face_pair(e, f1, f2), edge_rebuild_code::single_sided);
        }
    }
}

}  // namespace
