// The analytic solver end to end, driven by its aggregate on small solids:
// which stages a body asks for and which ran, what the run leaves on the
// body, and that a run whose frame fails leaves the body's save as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/geom_bld/gb_util_rebuild.hpp"
#include "heal/veviruza/geom_bld/gmbldapi.hpp"
#include "heal/veviruza/topclean/edge_g1.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/geom_bld/test_gb_driver_fixtures.hpp"
#include "tests/heal/solver/solver_fixtures.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using kernel_test::one;

// A 2 x 1 x 1 block whose top is two unit squares meeting along x = 1,
// each on a plane of its own.
BODY* make_block_with_split_top() {
    std::vector<QOR::position> corners = kernel_test::block_corners(2.0, 1.0, 1.0);
    corners.emplace_back(1.0, 0.0, 1.0);  // 8
    corners.emplace_back(1.0, 1.0, 1.0);  // 9
    const std::vector<kernel_test::polygon> faces = {{0, 3, 2, 1},    {4, 8, 9, 7}, {8, 5, 6, 9},
                                                     {0, 1, 5, 8, 4}, {1, 2, 6, 5}, {2, 3, 7, 9, 6},
                                                     {3, 0, 4, 7}};
    return kernel_test::body_of_shell(
        kernel_test::build_shell(corners, faces, true, SINGLE_SIDED, true));
}

// The face whose loop holds the vertex at p and whose plane is z = const.
FACE* top_face_at(BODY* body, const QOR::position& p) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        auto* plane = static_cast<PLANE*>(f->geometry());
        if (std::abs(std::abs(plane->normal().z()) - 1.0) > 1e-9 ||
            std::abs(plane->root_point().z() - 1.0) > 1e-3) {
            continue;
        }
        ENTITY_LIST vertices;
        get_vertices(f, vertices);
        for (int j = 0; j < vertices.count(); ++j) {
            if (QOR::distance(static_cast<VERTEX*>(vertices[j])->geometry()->coords(), p) < 1e-9) {
                return f;
            }
        }
    }
    return nullptr;
}

class AnalyticEndToEnd : public gb_test::gb_test_base {
  protected:
    // The filleted block with its fillet moved off tangency, marked for
    // healing with the solver's aggregate attached.
    ATTRIB_ZM_AGGR_ANALYTIC* filleted_block_off_tangency() {
        BODY* body = prepared(gb_test::make_filleted_block(2.0, 2.0, 2.0, 0.5));
        if (body == nullptr) {
            return nullptr;
        }
        FACE* fillet = solver_test::first_cone_face(body);
        EXPECT_NE(fillet, nullptr);
        if (fillet == nullptr) {
            return nullptr;
        }
        fillet->geometry()->transform(QOR::translate_transf(QOR::vector(2e-4, 1e-4, 0.0)));
        return new ATTRIB_ZM_AGGR_ANALYTIC(body);
    }
};

TEST_F(AnalyticEndToEnd, FilletOffTangencyAsksForTheStagesAndReportsWhatRan) {
    ATTRIB_ZM_AGGR_ANALYTIC* a = filleted_block_off_tangency();
    ASSERT_NE(a, nullptr);
    a->analyze();
    EXPECT_EQ(a->solver_globals().do_tangent_snapping, 1);
    EXPECT_EQ(a->solver_globals().do_check_snapping, 1);
    EXPECT_EQ(a->do_unstable(), 1);
    a->calculate();
    const unsigned asked = zm_analytic_analyze_stages | ZM_ANALYTIC_TANGENT_SNAP |
                           ZM_ANALYTIC_UNSTABLE | ZM_ANALYTIC_CHECK | ZM_ANALYTIC_REBUILD;
    // Every stage asked for is accounted for, once.
    EXPECT_EQ(a->stages_performed() | a->stages_not_performed(), asked);
    EXPECT_EQ(a->stages_performed() & a->stages_not_performed(), 0u);
    EXPECT_NE(a->stages_performed() & ZM_ANALYTIC_REBUILD, 0u);
    EXPECT_EQ(a->stage(), 3);
    EXPECT_EQ(a->module_state(), MODULE_HEAL_PHASE_DONE);
}

// The two halves of the top lie on one plane but on two SURFACEs, the one
// met first raised a little: the coincident-face step gives it the other's
// SURFACE, which its edges and vertices never left, so that the checker
// finds nothing.
TEST_F(AnalyticEndToEnd, SplitTopFaceHalvesShareOneSurface) {
    BODY* body = prepared(make_block_with_split_top());
    ASSERT_NE(body, nullptr);
    FACE* left = top_face_at(body, QOR::position(0, 0, 1));
    FACE* right = top_face_at(body, QOR::position(2, 0, 1));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left->geometry(), right->geometry());
    left->geometry()->transform(QOR::translate_transf(QOR::vector(0.0, 0.0, 2e-4)));
    auto* a = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    a->analyze();
    EXPECT_NE(a->stages_performed() & ZM_ANALYTIC_COINCIDENT, 0u);
    EXPECT_EQ(zm_get_face_geometry(left), zm_get_face_geometry(right));
    a->calculate();
    EXPECT_EQ(left->geometry(), right->geometry());
    EXPECT_EQ(a->calculation_results().fields[9], 1);
    zm_detach_healing_attribs(body);
    EXPECT_EQ(gb_test::checker_faults(body), 0);
}

// Between the phases three sides of the filleted block are moved further
// than the rebuild follows, so that the run as a whole leaves more edges
// bad than the fillet's snap mends: the worsening is judged against the
// edges as analyse found them, and the run is undone, the fillet left off
// tangency and its snap reported as not performed.
TEST_F(AnalyticEndToEnd, ARunThatLeavesMoreEdgesBadThanItMendsIsUndone) {
    ATTRIB_ZM_AGGR_ANALYTIC* a = filleted_block_off_tangency();
    ASSERT_NE(a, nullptr);
    BODY* body = static_cast<BODY*>(a->owner());
    FACE* fillet = solver_test::first_cone_face(body);
    const std::unique_ptr<surface> off(fillet->geometry()->equation().make_copy());
    a->analyze();
    for (const QOR::vector& side :
         {QOR::vector(-1, 0, 0), QOR::vector(0, -1, 0), QOR::vector(0, 0, -1)}) {
        FACE* f = gb_test::plane_face_with_normal(body, side);
        ASSERT_NE(f, nullptr);
        gb_test::move_plane(f, side * 0.2);
    }
    a->calculate();
    EXPECT_EQ(a->geometry_worsened_cache(), 1);
    EXPECT_NE(a->stages_not_performed() & ZM_ANALYTIC_TANGENT_SNAP, 0u);
    EXPECT_EQ(a->stages_performed() & zm_analytic_moving_stages, 0u);
    EXPECT_NE(a->stages_performed() & ZM_ANALYTIC_REBUILD, 0u);
    EXPECT_TRUE(zm_get_face_geometry(fillet)->equation() == *off);
}

// A corner rounded by an arc that meets its two faces at a shallow angle,
// within the tangency tolerance and a little short of the reach of the
// move that would make them tangent: making them tangent would lay the
// lines of contact a fifth of the radius from the edges, where no rebuild
// follows. The stages leave the corner as it is, and the body sound.
TEST_F(AnalyticEndToEnd, CornerCutAtAShallowAngleIsNotMadeTangent) {
    const double r = 2.5;
    const double angle = 0.085;
    BODY* body = prepared(gb_test::make_rounded_block(10.0, 10.0, 2.0, r, r / std::cos(angle)));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(gb_test::checker_faults(body), 0);
    FACE* corner = solver_test::first_cone_face(body);
    ASSERT_NE(corner, nullptr);
    ENTITY_LIST edges;
    get_edges(corner, edges);
    int shallow = 0;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        shallow += is_STRAIGHT(e->geometry()) && zm_is_analytic_edge_tangential(e, 0) != 0;
    }
    ASSERT_EQ(shallow, 2) << "the two edges count as tangential edges";
    const SURFACE* arc = corner->geometry();
    const std::unique_ptr<surface> before(arc->equation().make_copy());
    auto* a = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    a->analyze();
    a->calculate();
    EXPECT_TRUE(corner->geometry()->equation() == *before);
    zm_detach_healing_attribs(body);
    EXPECT_EQ(gb_test::checker_faults(body), 0);
}

// The fillet moved off its planes: the tangent stage fits it to them again,
// the rebuild lays its edges on the new cylinder, and the body comes out
// sound, its two tangent edges G1 by measure.
TEST_F(AnalyticEndToEnd, FilletOffTangencyHealedToExactTangency) {
    ATTRIB_ZM_AGGR_ANALYTIC* a = filleted_block_off_tangency();
    ASSERT_NE(a, nullptr);
    BODY* body = static_cast<BODY*>(a->owner());
    FACE* fillet = solver_test::first_cone_face(body);
    ENTITY_LIST edges;
    get_edges(fillet, edges);
    int g1_before = 0;
    for (int i = 0; i < edges.count(); ++i) {
        g1_before += zm_check_edge_g1(static_cast<EDGE*>(edges[i]), 1, 1e-9, nullptr, nullptr);
    }
    EXPECT_EQ(g1_before, 0);
    EXPECT_GT(gb_test::checker_faults(body), 0);
    a->analyze();
    a->calculate();
    EXPECT_NE(a->stages_performed() & ZM_ANALYTIC_TANGENT_SNAP, 0u);
    EXPECT_NE(a->stages_performed() & ZM_ANALYTIC_CHECK, 0u);
    int tangent_edges = 0;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (is_STRAIGHT(e->geometry())) {
            ++tangent_edges;
            EXPECT_EQ(zm_check_edge_g1(e, 1, 1e-9, nullptr, nullptr), 1);
        }
    }
    EXPECT_EQ(tangent_edges, 2);
    zm_detach_healing_attribs(body);
    EXPECT_EQ(gb_test::checker_faults(body), 0);
}

// The records of a save that name the class, in order.
std::vector<std::string> records_of(const std::string& text, const std::string& save_name) {
    std::vector<std::string> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"" + save_name + "\"") != std::string::npos) {
            records.push_back(line);
        }
    }
    return records;
}

// With the tangency graph built (snap attributes on the surfaces, the
// snapper's lists made), the aggregate and the snap attributes save, restore
// and save again to the same records, and a restored model saves as it was
// restored; the restored and the copied aggregates, whose solvers come back
// without body or graph, are bound to their own body by the next run and
// heal it. (The geometry-building attributes do not save the uses they hold
// of the geometry, so the first restore changes use counts elsewhere.)
TEST_F(AnalyticEndToEnd, SavedRestoredAndCopiedMidRunAndRunAgain) {
    ATTRIB_ZM_AGGR_ANALYTIC* a = filleted_block_off_tangency();
    ASSERT_NE(a, nullptr);
    BODY* body = static_cast<BODY*>(a->owner());
    a->analyze();
    ASSERT_NE(a->tangent_snapper().nodes(), nullptr);
    const std::string text = save_entities(one(body));
    const ENTITY_LIST restored = restore_entities(text);
    ASSERT_EQ(restored.count(), 1);
    const std::string restored_text = save_entities(restored);
    for (const char* name : {"aggregate_analytic_solver_attribute", "surface_snape_node"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(records_of(text, name).empty());
        EXPECT_EQ(records_of(restored_text, name), records_of(text, name));
    }
    {
        const ENTITY_LIST again = restore_entities(restored_text);
        ASSERT_EQ(again.count(), 1);
        EXPECT_EQ(save_entities(again), restored_text);
        kernel_test::delete_model(again[0]);
    }
    pointer_map map;
    const ENTITY_LIST copied = copy_entities(one(body), false, &map);
    ASSERT_EQ(copied.count(), 1);
    for (ENTITY* other : {restored[0], copied[0]}) {
        auto* b = keep(static_cast<BODY*>(other));
        ATTRIB_ZM_AGGR_ANALYTIC* r = find_aggr_analytic(b);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->tangent_snapper().nodes(), nullptr);
        r->analyze();
        r->calculate();
        EXPECT_EQ(r->tangent_snapper().body(), b);
        EXPECT_NE(r->stages_performed() & ZM_ANALYTIC_TANGENT_SNAP, 0u);
        zm_detach_healing_attribs(b);
        EXPECT_EQ(gb_test::checker_faults(b), 0);
    }
}

// Whatever the stages moved, a frame that fails after them gives every
// change back: the save of the body is the one from before.
TEST_F(AnalyticEndToEnd, RunInAFailingFrameLeavesTheSaveAsItWas) {
    ATTRIB_ZM_AGGR_ANALYTIC* a = filleted_block_off_tangency();
    ASSERT_NE(a, nullptr);
    BODY* body = static_cast<BODY*>(a->owner());
    const std::string before = save_entities(one(body));
    const outcome run = api_frame(bb_type::trial, [&](outcome& result) {
        a->analyze();
        a->calculate();
        result = outcome(kernel_api_error_code(kernel_api_error::API_FAILED));
    });
    EXPECT_FALSE(run.ok());
    EXPECT_EQ(save_entities(one(body)), before);
}

// The save of the body without its analytic aggregate, whose heal status
// and results a run changes whatever it keeps.
std::string save_without_aggregate(BODY* body) {
    std::string saved;
    api_frame(bb_type::undo_always, [&] {
        find_aggr_analytic(body)->lose();
        saved = save_entities(one(body));
    });
    return saved;
}

// A run refused for leaving the body worse gives back what analyze changed
// too: the snap nodes and judgements it put on the body, and the surface
// the coincident-face step gave the raised half of a split top. Between
// the phases three sides are moved further than the rebuild follows, so
// that the run leaves more edges bad than it mends; the body ends as the
// rebuild alone makes it of the body as analyze found it, sides moved.
TEST_F(AnalyticEndToEnd, ARefusedRunLeavesTheBodyAsAnalyseFoundIt) {
    struct row {
        const char* name;
        std::function<ATTRIB_ZM_AGGR_ANALYTIC*()> make;
    };
    const std::vector<row> rows = {
        {"filleted block off tangency", [&] { return filleted_block_off_tangency(); }},
        {"block with a split top, one half raised",
         [&]() -> ATTRIB_ZM_AGGR_ANALYTIC* {
             BODY* body = prepared(make_block_with_split_top());
             FACE* left = top_face_at(body, QOR::position(0, 0, 1));
             left->geometry()->transform(QOR::translate_transf(QOR::vector(0.0, 0.0, 2e-4)));
             return new ATTRIB_ZM_AGGR_ANALYTIC(body);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ATTRIB_ZM_AGGR_ANALYTIC* a = r.make();
        ASSERT_NE(a, nullptr);
        BODY* body = static_cast<BODY*>(a->owner());
        std::vector<SURFACE*> sides;
        for (const QOR::vector& side :
             {QOR::vector(-1, 0, 0), QOR::vector(0, -1, 0), QOR::vector(0, 0, -1)}) {
            FACE* f = gb_test::plane_face_with_normal(body, side);
            ASSERT_NE(f, nullptr);
            sides.push_back(f->geometry());
        }
        const auto move_sides = [&] {
            for (SURFACE* p : sides) {
                p->transform(QOR::translate_transf(static_cast<PLANE*>(p)->normal() * 0.2));
            }
        };
        std::string expected;
        api_frame(bb_type::undo_always, [&] {
            move_sides();
            ntq_geombld_options counters;
            zm_rebuild_geometry_after_solve(body, &counters);
            expected = save_without_aggregate(body);
        });
        const std::string before = save_without_aggregate(body);
        a->analyze();
        EXPECT_NE(save_without_aggregate(body), before);
        const unsigned analysed = a->stages_performed();
        move_sides();
        a->calculate();
        EXPECT_EQ(a->geometry_worsened_cache(), 1);
        EXPECT_EQ(a->stages_performed() & (zm_analytic_analyze_stages | zm_analytic_moving_stages),
                  0u);
        EXPECT_EQ(a->stages_not_performed() & zm_analytic_analyze_stages, analysed);
        EXPECT_TRUE(save_without_aggregate(body) == expected);
    }
}

// No stage moves a surface further than an edge against a spline face can
// follow, as the rebuild leaves such an edge where it is: with the top on a
// flat spline the fillet keeps its place off tangency and the slot's side
// its distance from the other, with the top on a plane the tangent snap
// and the evening-out move them.
TEST_F(AnalyticEndToEnd, AMoveThatAnEdgeAgainstASplineFaceCannotFollowIsNotMade) {
    struct row {
        const char* name;
        std::function<BODY*()> make;
        // The centre of the top (z = h) and the side of a square over it.
        QOR::position top;
        double side;
        // Moves the surface off its place on the marked body.
        std::function<void(BODY*)> disturb;
        // How far the surface is off its place.
        std::function<double(BODY*)> off;
        double came;
    };
    const auto slot_width = [](BODY* b) {
        const auto y_of = [b](double n) {
            FACE* f = gb_test::plane_face_with_normal(b, QOR::vector(0, n, 0));
            return static_cast<const PLANE*>(zm_get_face_geometry(f))->root_point().y();
        };
        return y_of(1.0) - y_of(-1.0) - 2.0;
    };
    const QOR::vector fillet_shift(2e-4, 1e-4, 0.0);
    const std::vector<row> rows = {
        {"a fillet off tangency", [] { return gb_test::make_filleted_block(2.0, 2.0, 2.0, 0.5); },
         QOR::position(1, 1, 2), 3.0,
         [&](BODY* b) {
             solver_test::first_cone_face(b)->geometry()->transform(
                 QOR::translate_transf(fillet_shift));
         },
         [](BODY* b) {
             const auto* k =
                 static_cast<const CONE*>(zm_get_face_geometry(solver_test::first_cone_face(b)));
             return std::hypot(k->root_point().x() - 1.5, k->root_point().y() - 1.5);
         },
         fillet_shift.len()},
        {"a slot's side a little further than the diameter",
         [] { return gb_test::make_slot(4.0, 1.0, 1.0); }, QOR::position(2, 0, 1), 8.0,
         [](BODY* b) {
             gb_test::move_plane(gb_test::plane_face_with_normal(b, QOR::vector(0, 1, 0)),
                                 QOR::vector(0, -4e-4, 0));
         },
         [&](BODY* b) { return -slot_width(b); }, 4e-4},
    };
    for (const row& r : rows) {
        for (const bool spline : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (spline ? ", top on a spline" : ", top on a plane"));
            BODY* body = prepared(r.make());
            ASSERT_NE(body, nullptr);
            r.disturb(body);
            // The edges made again on the moved surface, as a translated
            // model brings them: they lie on its surfaces.
            ntq_geombld_options counters;
            zm_rebuild_geometry_after_solve(body, &counters);
            if (spline) {
                FACE* top = solver_test::upward_plane_face_near(body, r.top.x(), r.top.y(),
                                                                r.top.z(), r.side);
                ASSERT_NE(top, nullptr);
                zm_set_face_geometry(
                    top, solver_test::square_spline_at_z(r.top.x(), r.top.y(), r.top.z(), r.side));
            }
            ASSERT_NEAR(r.off(body), r.came, 1e-9);
            auto* a = new ATTRIB_ZM_AGGR_ANALYTIC(body);
            a->analyze();
            a->calculate();
            if (spline) {
                EXPECT_NEAR(r.off(body), r.came, 1e-12);
            } else {
                EXPECT_LT(r.off(body), 1e-9);
            }
        }
    }
}

// The geometry-building driver runs the solver for a body that carries its
// aggregate, and leaves a body without one to the geometry building alone.
TEST_F(AnalyticEndToEnd, GeometryBuildingDriverRunsTheSolverOnlyWhenAsked) {
    ATTRIB_ZM_AGGR_ANALYTIC* a = filleted_block_off_tangency();
    ASSERT_NE(a, nullptr);
    outcome result;
    zm_geombuild_auto(result, static_cast<BODY*>(a->owner()));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(a->module_state(), MODULE_HEAL_PHASE_DONE);
    EXPECT_EQ(a->stage(), 3);

    BODY* plain = prepared(gb_test::make_filleted_block(2.0, 2.0, 2.0, 0.5));
    ASSERT_NE(plain, nullptr);
    zm_geombuild_auto(result, plain);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(find_aggr_analytic(plain), nullptr);
}

// The two half cylinders of a slot, one of its radius a little off: the
// evening-out in analyse gives both one radius, and the run leaves the
// body sound.
TEST_F(AnalyticEndToEnd, NearEqualCylinderRadiiEvenedOut) {
    BODY* body = prepared(gb_test::make_slot(4.0, 1.0, 1.0));
    ASSERT_NE(body, nullptr);
    std::vector<CONE*> cylinders;
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        if (auto* c = static_cast<FACE*>(faces[i])->geometry(); is_CONE(c)) {
            cylinders.push_back(static_cast<CONE*>(c));
        }
    }
    ASSERT_EQ(cylinders.size(), 2u);
    ASSERT_NE(cylinders[0], cylinders[1]);
    cylinders[1]->set_major_axis(cylinders[1]->major_axis() * (1.0 + 4e-4));
    auto* a = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    a->analyze();
    EXPECT_NE(a->stages_performed() & ZM_ANALYTIC_REGULARISE, 0u);
    EXPECT_NEAR(cylinders[0]->major_axis().len(), cylinders[1]->major_axis().len(), 1e-12);
    a->calculate();
    zm_detach_healing_attribs(body);
    EXPECT_EQ(gb_test::checker_faults(body), 0);
}

}  // namespace
