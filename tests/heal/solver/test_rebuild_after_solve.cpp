// The rebuild after the solver moved surfaces: every edge of a moved face
// ends on both its faces' new surfaces, its vertices with it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/geom_bld/curve_check.hpp"
#include "heal/veviruza/geom_bld/edge_rebuild.hpp"
#include "heal/veviruza/geom_bld/gb_util_rebuild.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "platform/base/transf.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/geom_bld/test_gb_driver_fixtures.hpp"

namespace {

using namespace gb_test;
using QOR::position;
using QOR::vector;

class RebuildAfterSolve : public gb_test_base {};

FACE* face_of_kind(BODY* body, bool cone) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (is_CONE(f->geometry()) == cone) {
            return f;
        }
    }
    return nullptr;
}

// The largest distance of the edge's curve, sampled over its range, and of
// its vertices from the faces round it.
double largest_gap_of_face_edges(FACE* moved) {
    double largest = 0.0;
    ENTITY_LIST edges;
    get_edges(moved, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e->geometry() == nullptr) {
            continue;
        }
        ENTITY_LIST faces;
        get_faces(e, faces);
        const QOR::interval range = e->param_range();
        const curve& c = e->geometry()->equation();
        for (int k = 0; k <= 8; ++k) {
            double t = range.start_pt() + range.length() * k / 8.0;
            if (e->sense() == REVERSED) {
                t = -t;
            }
            const position p = c.eval_position(t);
            for (int j = 0; j < faces.count(); ++j) {
                largest =
                    std::max(largest, zm_face_surface_distance(static_cast<FACE*>(faces[j]), p));
            }
        }
        for (VERTEX* v : {e->start(), e->end()}) {
            for (int j = 0; j < faces.count(); ++j) {
                largest = std::max(largest, zm_face_surface_distance(static_cast<FACE*>(faces[j]),
                                                                     v->geometry()->coords()));
            }
        }
    }
    return largest;
}

// How the solver might have moved a face: shifted, turned or resized.
struct moved_surface_case {
    const char* name;
    BODY* (*make)();
    bool cone;  // the moved face is the cone side, else the first plane
    void (*move)(FACE*);
};

TEST_F(RebuildAfterSolve, EdgesOfAMovedFaceLieOnBothFacesAfterwards) {
    const moved_surface_case cases[] = {
        {"box face turned 0.0005 about its centre", [] { return make_box(1.0, 2.0, 3.0); }, false,
         [](FACE* f) {
             const plane& p = static_cast<PLANE*>(f->geometry())->equation();
             // About an axis through the box's centre, across the normal.
             const vector centre(0.5, 1.0, 1.5);
             const QOR::transf turn =
                 QOR::translate_transf(-centre) *
                 QOR::rotate_transf(0.0005, QOR::cross(p.normal(), vector(1, 1, 1))) *
                 QOR::translate_transf(centre);
             std::unique_ptr<surface> copy(p.make_copy());
             *copy *= turn;
             zm_set_face_geometry(f, new PLANE(static_cast<const plane&>(*copy)));
         }},
        {"cylinder side widened to radius 1.003", [] { return make_cylinder(1.0, 2.0); }, true,
         [](FACE* f) {
             cone c = static_cast<CONE*>(f->geometry())->equation();
             const cone wider(c.root_point(), c.direction(), c.major_axis() * 1.003,
                              c.radius_ratio(), c.sine_angle(), c.cosine_angle());
             zm_set_face_geometry(f, new CONE(wider));
         }},
        {"cylinder side shifted 0.004 across its axis", [] { return make_cylinder(1.0, 2.0); },
         true,
         [](FACE* f) {
             cone c = static_cast<CONE*>(f->geometry())->equation();
             c *= QOR::translate_transf(vector(0.0024, 0.0032, 0.0));
             zm_set_face_geometry(f, new CONE(c));
         }},
        {"sphere moved 0.003", [] { return make_sphere(1.0); }, false,
         [](FACE* f) {
             sphere s = static_cast<SPHERE*>(f->geometry())->equation();
             s *= QOR::translate_transf(vector(0.001, 0.002, 0.002));
             zm_set_face_geometry(f, new SPHERE(s));
         }},
    };
    for (const moved_surface_case& c : cases) {
        SCOPED_TRACE(c.name);
        BODY* body = prepared(c.make());
        ASSERT_NE(body, nullptr);
        FACE* moved = face_of_kind(body, c.cone);
        ASSERT_NE(moved, nullptr);
        c.move(moved);
        ASSERT_GT(largest_gap_of_face_edges(moved), 1e-4) << "the move left the edges off";
        ntq_geombld_options counts;
        zm_rebuild_geometry_after_solve(body, &counts);
        EXPECT_EQ(counts.edges_failed, 0);
        EXPECT_GT(counts.edges_reintersected, 0);
        EXPECT_LT(largest_gap_of_face_edges(moved), 1e-6);
        EXPECT_EQ(checker_faults(body), 0);
    }
}

// A half cylinder turned about its own axis is the same surface with its
// parameters turned: its edges still lie on it and are not made again, but
// the pcurves of its intcurve edges follow the old parameters until they are
// fitted again.
TEST_F(RebuildAfterSolve, PcurvesOnASurfaceTurnedAboutItsAxisAreFittedAgain) {
    BODY* body = prepared(make_slot(2.0, 1.0, 1.0));
    ASSERT_NE(body, nullptr);
    FACE* side = face_of_kind(body, true);
    ASSERT_NE(side, nullptr);
    ENTITY_LIST edges;
    get_edges(side, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        // Its straight edges as intcurves, which need pcurves on both faces;
        // a spline of a line is exact.
        if (is_STRAIGHT(e->geometry())) {
            zm_make_edge_curve_intcurve(e);
            ASSERT_TRUE(zm_renew_edge_pcurves(e));
        }
    }
    ASSERT_EQ(checker_faults(body), 0);
    cone turned = static_cast<CONE*>(side->geometry())->equation();
    const vector axis = turned.root_point() - position(0, 0, 0);
    turned *= QOR::translate_transf(-axis) * QOR::rotate_transf(0.01, vector(0, 0, 1)) *
              QOR::translate_transf(axis);
    zm_set_face_geometry(side, new CONE(turned));
    ASSERT_GT(checker_faults(body), 0) << "the pcurves follow the old parameters";
    ntq_geombld_options counts;
    zm_rebuild_geometry_after_solve(body, &counts);
    EXPECT_LT(largest_gap_of_face_edges(side), 1e-6);
    EXPECT_EQ(checker_faults(body), 0);
}

}  // namespace
