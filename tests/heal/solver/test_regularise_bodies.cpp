// The evening-out on solids: near-equal cylinder radii and nearly aligned
// face directions made exact, the edges then rebuilt onto the moved surfaces;
// exact solids left byte for byte; a failing frame undoing every change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/geom_bld/curve_check.hpp"
#include "heal/veviruza/geom_bld/gb_util_rebuild.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/geom_bld/test_gb_driver_fixtures.hpp"
#include "tests/heal/solver/solver_fixtures.hpp"

namespace {

using namespace gb_test;
using QOR::position;
using QOR::unit_vector;

class RegulariseBody : public gb_test_base {
  protected:
    // Marked for geometry building, with the tangency of every edge
    // measured, as the analytic stages find a body.
    BODY* measured(BODY* b) {
        if (prepared(b) != nullptr) {
            ENTITY_LIST edges;
            get_edges(b, edges);
            for (int i = 0; i < edges.count(); ++i) {
                find_edge_geombuild_attrib(static_cast<EDGE*>(edges[i]))->update_edge_data();
            }
        }
        return b;
    }
};

std::string saved(BODY* b) {
    ENTITY_LIST roots;
    roots.add(b);
    return save_entities(roots);
}

std::vector<FACE*> faces_of(BODY* b, bool (*kind)(const ENTITY*)) {
    ENTITY_LIST faces;
    get_faces(b, faces);
    std::vector<FACE*> found;
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (kind(zm_get_face_geometry(f))) {
            found.push_back(f);
        }
    }
    return found;
}

double cylinder_radius(FACE* f) {
    return static_cast<const CONE*>(zm_get_face_geometry(f))->major_axis().len();
}

// The largest distance of the body's edge curves from the surfaces of their
// faces, at five samples along each edge.
double largest_edge_deviation(BODY* b) {
    ENTITY_LIST coedges;
    get_coedges(b, coedges);
    double worst = 0.0;
    for (int i = 0; i < coedges.count(); ++i) {
        auto* ce = static_cast<COEDGE*>(coedges[i]);
        EDGE* e = ce->edge();
        const surface& s = zm_get_face_geometry(ce->loop()->face())->equation();
        const curve& c = e->geometry()->equation();
        const QOR::interval r = e->curve_param_range();
        for (int k = 0; k <= 4; ++k) {
            const position p = c.eval_position(r.start_pt() + r.length() * k / 4.0);
            position foot;
            s.point_perp(p, &foot, nullptr, nullptr, nullptr);
            worst = std::max(worst, QOR::distance(p, foot));
        }
    }
    return worst;
}

// Turns the plane face with that outward normal about the x direction
// through its middle by `angle`.
void tilt_plane_face(BODY* b, const QOR::vector& normal, const position& middle, double angle) {
    FACE* f = plane_face_with_normal(b, normal);
    ASSERT_NE(f, nullptr);
    const auto* p = static_cast<const PLANE*>(f->geometry());
    const QOR::transf turn = QOR::rotate_transf(angle, QOR::x_axis);
    zm_set_face_geometry(f, new PLANE(middle, p->normal() * turn));
}

TEST_F(RegulariseBody, NearEqualCylinderRadiiAreEvenedAndTheEdgesRebuiltOntoThem) {
    BODY* b = measured(join_lumps(make_cylinder_at(1.0, 2.0, position(0, 0, 0)),
                                  make_cylinder_at(1.0005, 2.0, position(5, 0, 0))));
    ASSERT_NE(b, nullptr);
    ZM_Snap_Solver solver(b);
    solver.normal_and_scale_snap(b);
    const std::vector<FACE*> sides = faces_of(b, is_CONE);
    ASSERT_EQ(sides.size(), 2u);
    for (FACE* f : sides) {
        EXPECT_EQ(cylinder_radius(f), 1.0);
    }
    // The surfaces moved; the circles of the wider cylinder's caps are now
    // off it until the rebuild makes them again.
    EXPECT_NEAR(largest_edge_deviation(b), 0.0005, 1e-7);
    zm_rebuild_geometry_after_solve(b, nullptr);
    EXPECT_LT(largest_edge_deviation(b), 1e-9);
    EXPECT_EQ(checker_faults(b), 0);
    EXPECT_NEAR(body_volume(b), 2.0 * 2.0 * M_PI, 1e-6);
}

TEST_F(RegulariseBody, AFaceNearlyNormalToAnAxisIsTurnedOntoItWhereItsEdgesAllow) {
    struct row {
        const char* name;
        double width;
        bool tangency_measured;
        bool turned;
    };
    const std::vector<row> rows = {
        {"sharp edges with their tangency measured let it turn", 1.0, true, true},
        {"edges without tangency data hold it", 1.0, false, false},
        // The turn would carry the corners 0.07 away, past the largest move.
        {"a top too wide for its corners to follow is not turned", 200.0, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* raw = make_box(r.width, r.width, 1.0);
        BODY* b = r.tangency_measured ? measured(raw) : prepared(raw);
        ASSERT_NE(b, nullptr);
        tilt_plane_face(b, QOR::vector(0, 0, 1), position(r.width / 2, r.width / 2, 1.0), 0.0005);
        ZM_Snap_Solver solver(b);
        const double max_angle = solver.max_angle;
        solver.normal_and_scale_snap(b);
        EXPECT_EQ(solver.max_angle, max_angle);
        const std::vector<FACE*> planes = faces_of(b, is_PLANE);
        double worst = 0.0;
        for (FACE* f : planes) {
            const unit_vector& n = static_cast<const PLANE*>(zm_get_face_geometry(f))->normal();
            const double off =
                std::min({QOR::cross(n, QOR::x_axis).len(), QOR::cross(n, QOR::y_axis).len(),
                          QOR::cross(n, QOR::z_axis).len()});
            worst = std::max(worst, off);
        }
        if (r.turned) {
            EXPECT_LT(worst, 1e-12);
            zm_rebuild_geometry_after_solve(b, nullptr);
            EXPECT_EQ(checker_faults(b), 0);
            EXPECT_NEAR(body_volume(b), r.width * r.width, 1e-9);
        } else {
            EXPECT_NEAR(worst, 0.0005, 1e-9);
        }
    }
}

TEST_F(RegulariseBody, AFaceBesideASplineFaceIsNotTurnedOffTheEdgeBetweenThem) {
    // The unit box's side at x = 0 on a spline, and its top on a plane
    // through their common edge, tilted about it by 0.0005, its root in the
    // top's middle: turned onto z about that root, the top would leave the
    // edge a quarter of the tilt below it, and the rebuild does not make an
    // edge against a spline face again.
    BODY* raw = make_box(1.0, 1.0, 1.0);
    FACE* side = plane_face_with_normal(raw, QOR::vector(-1, 0, 0));
    FACE* top = plane_face_with_normal(raw, QOR::vector(0, 0, 1));
    ASSERT_NE(side, nullptr);
    ASSERT_NE(top, nullptr);
    side->set_geometry(solver_test::unit_square_spline_at_x(0.0));
    BODY* b = measured(raw);
    ASSERT_NE(b, nullptr);
    const double tilt = 0.0005;
    zm_set_face_geometry(top, new PLANE(position(0.5, 0.5, 1.0 + 0.5 * std::tan(tilt)),
                                        unit_vector(-std::sin(tilt), 0, std::cos(tilt))));
    EDGE* between = nullptr;
    ENTITY_LIST coedges;
    get_coedges(top, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        if (c->partner() != nullptr && c->partner()->loop()->face() == side) {
            between = c->edge();
        }
    }
    ASSERT_NE(between, nullptr);
    ZM_Snap_Solver solver(b);
    solver.normal_and_scale_snap(b);
    zm_rebuild_geometry_after_solve(b, nullptr);
    double deviation = -1.0;
    zm_edge_deviation_from_faces(between, 8, 1, deviation);
    EXPECT_LE(deviation, 1e-9);
    EXPECT_NEAR(
        QOR::cross(static_cast<const PLANE*>(zm_get_face_geometry(top))->normal(), QOR::z_axis)
            .len(),
        std::sin(tilt), 1e-9);
}

// The evening-out makes no move that an edge against a spline face could
// not follow, as the rebuild leaves such an edge where it is: with the tops
// of the bodies on flat splines the surfaces keep their values, with the
// tops on planes they take them.
TEST_F(RegulariseBody, AMoveThatAnEdgeAgainstASplineFaceCannotFollowIsNotMade) {
    struct row {
        const char* name;
        std::function<BODY*()> make;
        // The centres of the tops (z = 2) of the cylinders.
        std::vector<position> tops;
        // The value the evening-out changes, as it came and as it is made.
        std::function<double(BODY*)> value;
        double came;
        double made;
    };
    const auto widest = [](BODY* b) {
        double r = 0.0;
        for (FACE* f : faces_of(b, is_CONE)) {
            r = std::max(r, cylinder_radius(f));
        }
        return r;
    };
    const auto axis_x = [](BODY* b) {
        return static_cast<const CONE*>(zm_get_face_geometry(faces_of(b, is_CONE)[0]))
            ->root_point()
            .x();
    };
    const std::vector<row> rows = {
        {"near-equal radii",
         [] {
             return join_lumps(make_cylinder_at(1.0, 2.0, position(0, 0, 0)),
                               make_cylinder_at(1.0005, 2.0, position(5, 0, 0)));
         },
         {position(0, 0, 2), position(5, 0, 2)},
         widest,
         1.0005,
         1.0},
        {"an axis line near the z axis",
         [] { return make_cylinder_at(1.0, 2.0, position(0.005, 0, 0)); },
         {position(0.005, 0, 2)},
         axis_x,
         0.005,
         0.0},
    };
    for (const row& r : rows) {
        for (const bool splines : {false, true}) {
            SCOPED_TRACE(std::string(r.name) +
                         (splines ? ", tops on splines" : ", tops on planes"));
            BODY* raw = r.make();
            ASSERT_NE(raw, nullptr);
            for (const position& c : r.tops) {
                FACE* top = solver_test::upward_plane_face_near(raw, c.x(), c.y(), c.z(), 1.1);
                ASSERT_NE(top, nullptr);
                if (splines) {
                    top->set_geometry(solver_test::square_spline_at_z(c.x(), c.y(), c.z(), 3.0));
                }
            }
            BODY* b = measured(raw);
            ASSERT_NE(b, nullptr);
            ZM_Snap_Solver solver(b);
            solver.normal_and_scale_snap(b);
            EXPECT_NEAR(r.value(b), splines ? r.came : r.made, 1e-12);
        }
    }
}

TEST_F(RegulariseBody, ASideFarFromEveryAxisBecomesTheDirectionANearlyParallelSideTakes) {
    // A parallelogram prism whose slanted sides lean 0.5 from the y axis,
    // the second 0.0003 further.
    const double lean = 0.5;
    const double second_lean = lean + 0.0003;
    BODY* b = measured(
        make_prism({position(0, 0, 0), position(3, 0, 0), position(3 + std::tan(second_lean), 1, 0),
                    position(std::tan(lean), 1, 0)},
                   1.0));
    ASSERT_NE(b, nullptr);
    ZM_Snap_Solver solver(b);
    solver.normal_and_scale_snap(b);
    std::vector<unit_vector> slanted;
    for (FACE* f : faces_of(b, is_PLANE)) {
        const unit_vector& n = static_cast<const PLANE*>(zm_get_face_geometry(f))->normal();
        if (std::abs(n.x()) > 0.1 && std::abs(n.y()) > 0.1) {
            slanted.push_back(n);
        }
    }
    ASSERT_EQ(slanted.size(), 2u);
    EXPECT_LT(QOR::cross(slanted[0], slanted[1]).len(), 1e-12);
    // One of the two kept its lean: the far side is not pulled to an axis.
    const double leans[2] = {std::atan2(std::abs(slanted[0].y()), std::abs(slanted[0].x())),
                             std::atan2(std::abs(slanted[1].y()), std::abs(slanted[1].x()))};
    EXPECT_TRUE(std::abs(leans[0] - lean) < 1e-12 || std::abs(leans[0] - second_lean) < 1e-12)
        << leans[0];
    zm_rebuild_geometry_after_solve(b, nullptr);
    EXPECT_EQ(checker_faults(b), 0);
}

TEST_F(RegulariseBody, SidesMeetingAtAShallowCreaseKeepTheirCrease) {
    // A prism over a rectangle with a ridge along its far side: the two
    // ridge sides lean 0.0003 either way from the y axis, within the turning
    // limit. One of them may be laid onto y where it turns about the ridge;
    // both laid onto y would be two parallel planes along the ridge, which
    // no rebuild can lay an edge between.
    const double lean = 0.0003;
    BODY* b = measured(make_prism({position(0, 0, 0), position(2, 0, 0), position(2, 1, 0),
                                   position(1, 1 + std::tan(lean), 0), position(0, 1, 0)},
                                  1.0));
    ASSERT_NE(b, nullptr);
    ZM_Snap_Solver solver(b);
    solver.normal_and_scale_snap(b);
    std::vector<unit_vector> ridge;
    for (FACE* f : faces_of(b, is_PLANE)) {
        const auto* p = static_cast<const PLANE*>(zm_get_face_geometry(f));
        if (std::abs(p->normal().y()) > 0.9 && p->root_point().y() > 0.5) {
            ridge.push_back(p->normal());
        }
    }
    ASSERT_EQ(ridge.size(), 2u);
    EXPECT_GT(QOR::cross(ridge[0], ridge[1]).len(), 0.9 * std::sin(lean));
    zm_rebuild_geometry_after_solve(b, nullptr);
    EXPECT_LT(largest_edge_deviation(b), 1e-9);
    EXPECT_EQ(checker_faults(b), 0);
}

TEST_F(RegulariseBody, ExactSolidsAreLeftByteForByte) {
    struct row {
        const char* name;
        BODY* body;
    };
    const std::vector<row> rows = {
        {"box", make_box(1.0, 2.0, 3.0)},
        {"cylinder", make_cylinder(1.0, 2.0)},
        {"cone", make_cone(1.0, 2.0)},
        {"sphere", make_sphere(1.5)},
        {"slot of planes tangent to half cylinders", make_slot(4.0, 1.0, 2.0)},
        {"two equal cylinders", join_lumps(make_cylinder_at(1.0, 2.0, position(0, 0, 0)),
                                           make_cylinder_at(1.0, 2.0, position(5, 0, 0)))},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* b = measured(r.body);
        ASSERT_NE(b, nullptr);
        const std::string before = saved(b);
        ZM_Snap_Solver solver(b);
        solver.normal_and_scale_snap(b);
        EXPECT_TRUE(saved(b) == before);
    }
}

TEST_F(RegulariseBody, AFailingFrameLeavesTheBodyByteForByte) {
    BODY* b = measured(join_lumps(make_cylinder_at(1.0, 2.0, position(0, 0, 0)),
                                  make_cylinder_at(1.0005, 2.0, position(5, 0, 0))));
    ASSERT_NE(b, nullptr);
    tilt_plane_face(b, QOR::vector(0, 0, 1), position(0, 0, 2), 0.0004);
    const std::string before = saved(b);
    const outcome result = api_frame(bb_type::api, [&] {
        ZM_Snap_Solver solver(b);
        solver.normal_and_scale_snap(b);
        ASSERT_NE(saved(b), before);
        sys_error(kernel_api_error_code(kernel_api_error::API_FAILED), "after the evening-out");
    });
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(saved(b) == before);
}

}  // namespace
