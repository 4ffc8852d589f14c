// The entity checker: silent on clean models, and each fixture broken in
// one known way gives exactly the expected finding, naming the broken
// entity with its measured value.

#include <gtest/gtest.h>
#include <BRepCheck_Analyzer.hxx>

#include <functional>
#include <set>
#include <string>

#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/spline.hpp"
#include "platform/intersect/checks.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/intersect/intersect_fixtures.hpp"
#include "tests/platform/intersect/model_holder.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using intersect_test::model;

FACE* first_face(BODY* b) {
    return b->lump()->shell()->first_face();
}

void reverse_loops_and_face(FACE* f) {
    f->set_sense(reversed(f->sense()));
    for (LOOP* l = f->loop(); l != nullptr; l = l->next()) {
        COEDGE* c = l->start();
        do {
            c->set_sense(reversed(c->sense()));
            COEDGE* n = c->next();
            c->set_next(c->previous());
            c->set_previous(n);
            c = n;
        } while (c != l->start());
    }
}

// The unit directions in the parameter plane of the coedge's face along
// the coedge and square to it (on a plane, whose parameters are lengths).
std::pair<QOR::par_vec, QOR::par_vec> along_and_across(const COEDGE* c) {
    const surface& s = c->loop()->face()->geometry()->equation();
    const QOR::par_vec d = s.param(c->end_pos()) - s.param(c->start_pos());
    const double length = std::hypot(d.du(), d.dv());
    const QOR::par_vec along(d.du() / length, d.dv() / length);
    return {along, QOR::par_vec(-along.dv(), along.du())};
}

// A straight pcurve of the coedge on its face's plane, moved by `shift`
// (in the parameter plane).
PCURVE* straight_pcurve(COEDGE* c, const QOR::par_vec& shift) {
    const surface& s = c->loop()->face()->geometry()->equation();
    const QOR::interval r = c->param_range();
    const QOR::par_pos a = s.param(c->start_pos()) + shift;
    const QOR::par_pos b = s.param(c->end_pos()) + shift;
    const QOR::par_pos points[2] = {a, b};
    const double knots[4] = {r.start_pt(), r.start_pt(), r.end_pt(), r.end_pt()};
    bs2_curve bs = bs2_curve_from_ctrlpts(1, false, 0, 0, 2, points, nullptr, 0.0, 4, knots);
    return new PCURVE(pcurve(bs, 0.0, s));
}

// A pcurve of the coedge on its face's plane that follows the edge except
// for a triangular bump of height `height`, its apex at `apex` (a share of
// the coedge's range) and its feet `half_width` either side: sampled
// evenly, its largest deviation falls between the samples.
PCURVE* bumped_pcurve(COEDGE* c, double apex, double half_width, double height) {
    const surface& s = c->loop()->face()->geometry()->equation();
    const QOR::interval r = c->param_range();
    const QOR::par_pos a = s.param(c->start_pos());
    const QOR::par_pos b = s.param(c->end_pos());
    const QOR::par_vec across = along_and_across(c).second;
    const double shares[] = {0.0, apex - half_width, apex, apex + half_width, 1.0};
    std::vector<QOR::par_pos> points;
    std::vector<double> knots = {r.start_pt()};
    for (double share : shares) {
        points.push_back(a + (b - a) * share + across * (share == apex ? height : 0.0));
        knots.push_back(r.start_pt() + r.length() * share);
    }
    knots.push_back(r.end_pt());
    bs2_curve bs =
        bs2_curve_from_ctrlpts(1, false, 0, 0, static_cast<int>(points.size()), points.data(),
                               nullptr, 0.0, static_cast<int>(knots.size()), knots.data());
    return new PCURVE(pcurve(bs, 0.0, s));
}

// The coedge's edge made tolerant with the given tolerance.
void make_edge_tolerant(COEDGE* c, double tol) {
    TEDGE* tedge = nullptr;
    ASSERT_EQ(replace_edge_with_tedge(c->edge(), 1, 0, tedge), 1);
    tedge->set_tolerance(tol);
}

std::set<int> ids_of(const CHECK_ENTITY& checker) {
    std::set<int> ids;
    for (int i = 0; i < checker.get_problem_count(); ++i) {
        ids.insert(checker.get_problem(i)->get_id());
    }
    return ids;
}

std::string describe(const CHECK_ENTITY& checker) {
    std::string text;
    for (int i = 0; i < checker.get_problem_count(); ++i) {
        text += std::to_string(checker.get_problem(i)->get_id()) + ": " +
                checker.get_problem(i)->get_message() + "\n";
    }
    return text;
}

TEST(EntityChecker, CleanModelsAreSilentAtBothLevels) {
    const std::function<BODY*()> fixtures[] = {
        [] { return kernel_test::make_block_with_geometry(); },
        [] { return kernel_test::make_block_with_geometry(1.0, 2.0, 3.0); },
        [] { return kernel_test::make_block_with_geometry(1e-3, 1e-3, 1e-3); },
    };
    for (const auto& make : fixtures) {
        for (int level : {60, 70}) {
            model m(make());
            CHECK_ENTITY checker(m.body);
            checker.set_check_level(level);
            ASSERT_TRUE(checker.compute().ok());
            EXPECT_EQ(checker.get_problem_count(), 0) << describe(checker);
        }
    }
}

TEST(EntityChecker, CleanBlockPassesTheEnginesCheckerToo) {
    model m(kernel_test::make_block_with_geometry(2.0, 1.0, 0.5));
    intersect_internal::shape_bridge bridge;
    EXPECT_TRUE(BRepCheck_Analyzer(bridge.shape_of(m.body)).IsValid());
    TRV_CHECK_ENTITY checker(m.body);
    checker.set_check_level(10);
    checker.set_check_abort(true);
    ASSERT_TRUE(checker.compute().ok());
    EXPECT_EQ(checker.get_problem_count(), 0) << describe(checker);
}

struct fault {
    const char* name;
    // Breaks the model and answers the entity the finding must name.
    std::function<ENTITY*(BODY*)> inject;
    CKID expected;
    // The measured value, when it is known exactly (NaN: not compared).
    double value;
    // Mends what would stop the model from being deleted.
    std::function<void(BODY*)> mend = [](BODY*) {};
    // How near the measured value must come.
    double value_tol = 1e-6;
};

const double unknown = std::numeric_limits<double>::quiet_NaN();

TEST(EntityChecker, EachInjectedFaultGivesExactlyItsFinding) {
    const fault faults[] = {
        {"open loop",
         [](BODY* b) {
             LOOP* l = first_face(b)->loop();
             l->start()->set_next(nullptr);
             return static_cast<ENTITY*>(l);
         },
         CKID_open_loop, 1.0,
         [](BODY* b) {
             LOOP* l = first_face(b)->loop();
             // The cut successor still points back at the start.
             COEDGE* c = l->start()->previous();
             while (c->previous() != l->start()) {
                 c = c->previous();
             }
             l->start()->set_next(c);
         }},
        {"partner ring broken",
         [](BODY* b) {
             COEDGE* c = first_face(b)->loop()->start();
             COEDGE* p = c->partner_or_null();
             p->set_partner(p);
             return static_cast<ENTITY*>(c->edge());
         },
         CKID_partner_ring, unknown},
        {"face surface moved off its edges",
         [](BODY* b) {
             FACE* f = first_face(b);
             const plane& old = static_cast<const plane&>(f->geometry()->equation());
             f->set_geometry(new PLANE(old.root_point() + old.normal() * 0.01, old.normal()));
             return static_cast<ENTITY*>(f);
         },
         CKID_edge_off_face, 0.01},
        {"vertex moved off its edges",
         [](BODY* b) {
             VERTEX* v = first_face(b)->loop()->start()->start();
             v->geometry()->set_coords(v->position() + QOR::vector(0.0, 0.0, 0.02));
             return static_cast<ENTITY*>(v);
         },
         CKID_vertex_off_edge, 0.02},
        {"pcurve off its edge",
         [](BODY* b) {
             COEDGE* c = first_face(b)->loop()->start();
             c->set_geometry(straight_pcurve(c, along_and_across(c).second * 0.05));
             return static_cast<ENTITY*>(c);
         },
         CKID_pcurve_off_edge, 0.05},
        // The geometry is right, the parameters are not: the pcurve's
        // image lies on the edge's line.
        {"pcurve shifted along its edge",
         [](BODY* b) {
             COEDGE* c = first_face(b)->loop()->start();
             c->set_geometry(straight_pcurve(c, along_and_across(c).first * 0.05));
             return static_cast<ENTITY*>(c);
         },
         CKID_pcurve_out_of_step, 0.05},
        // Between two of the evenly spaced samples, each of which sees half
        // the bump (within the tolerance): the peak is searched for.
        {"pcurve that parts from its edge between samples",
         [](BODY* b) {
             COEDGE* c = first_face(b)->loop()->start();
             make_edge_tolerant(c, 0.01);
             c->set_geometry(bumped_pcurve(c, 5.5 / 16.0, 1.0 / 16.0, 0.016));
             return static_cast<ENTITY*>(c);
         },
         CKID_pcurve_off_edge, 0.016, [](BODY*) {}, 1e-4},
        // A hook just inside the start, between the start and the first
        // evenly spaced sample, which both lie on the edge.
        {"pcurve that hooks away from its edge just inside its start",
         [](BODY* b) {
             COEDGE* c = first_face(b)->loop()->start();
             make_edge_tolerant(c, 0.01);
             c->set_geometry(bumped_pcurve(c, 0.0025, 0.002, 0.016));
             return static_cast<ENTITY*>(c);
         },
         CKID_pcurve_off_edge, 0.016, [](BODY*) {}, 1e-3},
        {"one face turned inwards",
         [](BODY* b) {
             FACE* f = first_face(b);
             f->set_sense(reversed(f->sense()));
             return static_cast<ENTITY*>(f->loop());
         },
         CKID_loop_backwards, -1.0},
        {"one face and its loops turned over",
         [](BODY* b) {
             FACE* f = first_face(b);
             reverse_loops_and_face(f);
             return static_cast<ENTITY*>(f->loop()->start()->edge());
         },
         CKID_coedge_sense, 2.0},
        {"whole shell inside out",
         [](BODY* b) {
             for (FACE* f = first_face(b); f != nullptr; f = f->next_face()) {
                 reverse_loops_and_face(f);
             }
             return static_cast<ENTITY*>(b->lump()->shell());
         },
         CKID_shell_inside_out, -1.0},
        {"absurd vertex tolerance",
         [](BODY* b) {
             VERTEX* v = first_face(b)->loop()->start()->start();
             TVERTEX* tv = nullptr;
             replace_vertex_with_tvertex(v, tv);
             tv->set_tolerance(0.5);
             return static_cast<ENTITY*>(tv);
         },
         CKID_bad_tolerance, 0.5},
        {"edge without its curve",
         [](BODY* b) {
             EDGE* e = first_face(b)->loop()->start()->edge();
             e->set_geometry(nullptr);
             return static_cast<ENTITY*>(e);
         },
         CKID_missing_geometry, 1.0},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(f.name);
        model m(kernel_test::make_block_with_geometry());
        ENTITY* broken = f.inject(m.body);
        CHECK_ENTITY checker(m.body);
        ASSERT_TRUE(checker.compute().ok());
        EXPECT_EQ(ids_of(checker), std::set<int>{f.expected}) << describe(checker);
        bool named = false;
        for (int i = 0; i < checker.get_problem_count(); ++i) {
            const CKEN* p = checker.get_problem(i);
            for (int k = 0; k < p->get_nentities(); ++k) {
                named = named || p->get_entity(k) == broken;
            }
            if (!std::isnan(f.value)) {
                EXPECT_NEAR(p->get_value(), f.value, f.value_tol) << p->get_message();
            }
        }
        EXPECT_TRUE(named) << describe(checker);
        f.mend(m.body);
    }
}

// A gap is beyond a tolerance when it passes it by more than resabs: a
// tolerance is itself measured (a reader or a healer sets it to the gap it
// found), and the gap measured again differs in its last digits.
TEST(EntityChecker, AGapWithinResabsPastTheToleranceIsNoFinding) {
    const double resabs = QOR::get_resabs();
    const struct {
        double moved;
        std::set<int> ids;
    } cases[] = {{1e-3 + 0.5 * resabs, {}}, {1e-3 + 3.0 * resabs, {CKID_vertex_off_edge}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moved);
        model m(kernel_test::make_block_with_geometry());
        VERTEX* v = first_face(m.body)->loop()->start()->start();
        TVERTEX* tv = nullptr;
        replace_vertex_with_tvertex(v, tv);
        tv->set_tolerance(1e-3);
        tv->geometry()->set_coords(tv->position() + QOR::vector(0.0, 0.0, c.moved));
        CHECK_ENTITY checker(m.body);
        ASSERT_TRUE(checker.compute().ok());
        EXPECT_EQ(ids_of(checker), c.ids) << describe(checker);
    }
}

// A solid's shell with a face missing is open; the same faces as a sheet
// (double-sided) are sound.
TEST(EntityChecker, AnOpenSolidShellIsFoundAndAnOpenSheetIsNot) {
    const std::vector<QOR::position> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // The unit box without its top, each face counter-clockwise from outside.
    const std::vector<kernel_test::polygon> faces = {
        {0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const face_sides sides : {SINGLE_SIDED, DOUBLE_SIDED}) {
        SCOPED_TRACE(sides == SINGLE_SIDED ? "solid" : "sheet");
        model m(kernel_test::body_of_shell(
            kernel_test::build_shell(corners, faces, true, sides, true)));
        CHECK_ENTITY checker(m.body);
        ASSERT_TRUE(checker.compute().ok());
        if (sides == DOUBLE_SIDED) {
            EXPECT_EQ(checker.get_problem_count(), 0) << describe(checker);
            continue;
        }
        ASSERT_EQ(ids_of(checker), std::set<int>{CKID_open_shell}) << describe(checker);
        const CKEN* p = checker.get_problem(0);
        EXPECT_EQ(p->get_value(), 4.0);
        EXPECT_EQ(p->get_entity(0), m.body->lump()->shell());
        EXPECT_TRUE(is_EDGE(p->get_entity(1)));
    }
}

// A flat bilinear spline over the square [-4, 4] x [-4, 4] of z = 0.
SPLINE* flat_spline() {
    bs3_surface_array a;
    a.degree_u = 1;
    a.degree_v = 1;
    a.num_u = 2;
    a.num_v = 2;
    a.ctrlpts = {{-4, -4, 0}, {-4, 4, 0}, {4, -4, 0}, {4, 4, 0}};
    a.knots_u = {0, 0, 1, 1};
    a.knots_v = a.knots_u;
    return new SPLINE(spline(bs3_surface_from_ctrlpts(a)));
}

// The second face's loop moved into the first face as a further loop.
void move_second_loop_into_first_face(BODY* b) {
    FACE* first = first_face(b);
    FACE* second = first->next_face();
    LOOP* moved = second->loop();
    second->set_loop(nullptr);
    first->loop()->set_next(moved);
    moved->set_face(first);
    first->set_next(second->next_face());
    second->lose();
}

// Loops found crossing themselves or each other, on a plane (projected on
// it) and on a curved surface (in its parameters), which happens to be flat
// here so that the same fixture serves.
TEST(EntityChecker, CrossingLoopsAreFoundOnPlanesAndCurvedSurfaces) {
    // A pentagon whose third side crosses its first.
    const std::vector<QOR::position> pentagon = {
        {0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, -1, 0}, {0, 2, 0}};
    // A square and a hole, clockwise, that pokes out of its right side.
    const std::vector<QOR::position> square_and_hole = {{0, 0, 0},   {2, 0, 0},   {2, 2, 0},
                                                        {0, 2, 0},   {1, 0.5, 0}, {1, 1.5, 0},
                                                        {3, 1.5, 0}, {3, 0.5, 0}};
    // The same hole inside the square: clean.
    std::vector<QOR::position> square_and_inner_hole = square_and_hole;
    square_and_inner_hole[6] = {1.5, 1.5, 0};
    square_and_inner_hole[7] = {1.5, 0.5, 0};
    const struct {
        const char* name;
        const std::vector<QOR::position>& corners;
        std::vector<kernel_test::polygon> faces;
        std::set<int> ids;
    } cases[] = {
        {"self-crossing pentagon", pentagon, {{0, 1, 2, 3, 4}}, {CKID_loop_self_intersects}},
        {"hole crossing the outer loop",
         square_and_hole,
         {{0, 1, 2, 3}, {4, 5, 6, 7}},
         {CKID_loops_cross}},
        {"hole inside the outer loop", square_and_inner_hole, {{0, 1, 2, 3}, {4, 5, 6, 7}}, {}},
    };
    for (const auto& c : cases) {
        for (const bool curved : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (curved ? " on a spline" : " on a plane"));
            model m(kernel_test::body_of_shell(
                kernel_test::build_shell(c.corners, c.faces, true, DOUBLE_SIDED, true)));
            if (c.faces.size() > 1) {
                move_second_loop_into_first_face(m.body);
            }
            if (curved) {
                // The spline's Su x Sv runs along +z like the plane's normal.
                first_face(m.body)->set_geometry(flat_spline());
            }
            CHECK_ENTITY checker(m.body);
            ASSERT_TRUE(checker.compute().ok());
            EXPECT_EQ(ids_of(checker), c.ids) << describe(checker);
            int worst = -1;
            EXPECT_EQ(api_check_face_loops(first_face(m.body), &worst, 0).ok(), c.ids.empty());
            EXPECT_EQ(worst, c.ids.empty() ? 0 : *c.ids.begin());
        }
    }
}

TEST(EntityChecker, LoopStartingAtASurfacePoleIsJudgedAwayFromThePole) {
    // A triangle sheet on a flat spline whose v = 0 side collapses into the
    // loop's first corner: Su vanishes there, so the corner tells nothing of
    // how uv turns about the normal. The spline's Su x Sv runs along -z, so
    // the reversed face faces +z, about which the loop runs counter-clockwise.
    const std::vector<QOR::position> corners = {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}};
    bs3_surface_array a;
    a.degree_u = 1;
    a.degree_v = 1;
    a.num_u = 2;
    a.num_v = 2;
    a.ctrlpts = {corners[0], corners[1], corners[0], corners[2]};
    a.knots_u = {0, 0, 1, 1};
    a.knots_v = a.knots_u;
    const struct {
        sense_type face_sense;
        std::set<int> ids;
    } cases[] = {{REVERSED, {}}, {FORWARD, {CKID_loop_backwards}}};
    for (const auto& c : cases) {
        model m(kernel_test::body_of_shell(
            kernel_test::build_shell(corners, {{0, 1, 2}}, true, DOUBLE_SIDED, true)));
        FACE* f = first_face(m.body);
        ASSERT_EQ(f->loop()->start()->start_pos(), corners[0]);
        f->set_geometry(new SPLINE(spline(bs3_surface_from_ctrlpts(a))));
        f->set_sense(c.face_sense);
        CHECK_ENTITY checker(m.body);
        ASSERT_TRUE(checker.compute().ok());
        EXPECT_EQ(ids_of(checker), c.ids) << describe(checker);
    }
}

TEST(EntityChecker, AbortStopsAtTheFirstFindingAndFoundListsEntitiesOnce) {
    model m(kernel_test::make_block_with_geometry());
    VERTEX* v = first_face(m.body)->loop()->start()->start();
    v->geometry()->set_coords(v->position() + QOR::vector(0.0, 0.0, 0.02));
    CHECK_ENTITY all(m.body);
    ENTITY_LIST found;
    ASSERT_TRUE(all.compute(&found, nullptr, 1).ok());
    // Off the ends of the two edges across the move; the edge along it
    // only gets shorter.
    EXPECT_EQ(all.get_problem_count(), 2);
    EXPECT_EQ(found.count(), 1);
    CHECK_ENTITY first(m.body);
    first.set_check_abort(true);
    ASSERT_TRUE(first.compute().ok());
    EXPECT_EQ(first.get_problem_count(), 1);
}

TEST(EntityChecker, TheStrictLevelAlsoChecksTheCurvesThemselves) {
    // A wire edge on two straight cubic legs meeting at a right angle.
    const QOR::position pts[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0},
                                 {3, 1, 0}, {3, 2, 0}, {3, 3, 0}};
    const auto knots = intersect_test::cubic_knots(2, 3);
    const intcurve kinked(bs3_curve_from_ctrlpts(3, false, 0, 7, pts, nullptr, 0.0,
                                                 static_cast<int>(knots.size()), knots.data()));
    const QOR::interval range = kinked.param_range();
    auto* edge = new EDGE(new VERTEX(new APOINT(pts[0])), new VERTEX(new APOINT(pts[6])),
                          make_curve(kinked), FORWARD, cvty_unknown, &range);
    auto* wire = new WIRE(new COEDGE(edge, FORWARD, nullptr, nullptr));
    auto* body = new BODY;
    body->set_wire(wire);
    wire->set_body(body);
    model m(body);
    CHECK_ENTITY normal(body);
    ASSERT_TRUE(normal.compute().ok());
    EXPECT_EQ(normal.get_problem_count(), 0) << describe(normal);
    CHECK_ENTITY strict(body);
    strict.set_check_level(70);
    ASSERT_TRUE(strict.compute().ok());
    EXPECT_EQ(ids_of(strict), std::set<int>{CKID_not_g1}) << describe(strict);
    EXPECT_EQ(strict.get_problem(0)->get_entity(0), edge);
}

TEST(EntityChecker, NoEntityFailsTheRun) {
    CHECK_ENTITY checker(nullptr);
    EXPECT_FALSE(checker.compute().ok());
    EXPECT_EQ(checker.get_problem(0), nullptr);
}

TEST(EntityChecker, FindingIdsMapOntoCheckStatuses) {
    const std::pair<CKID, int> rows[] = {
        {CKID_close_knots, 6},
        {CKID_coincident_ctrlpts, 2},
        {CKID_curve_self_intersects, 0},
        {CKID_surface_degenerate, 8},
        {CKID_surface_self_intersects, 9},
        {CKID_bad_range, 7},
        {CKID_bad_closure, 5},
        {CKID_no_spline_data, 1},
        {CKID_irregular, 10},
        {CKID_not_g1, 11},
        {CKID_bad_par_intcurve, 4},
        {CKID_knot_mult_too_high, 52},
        {CKID_bad_degree, 51},
        {CKID_too_few_ctrlpts, 53},
        {CKID_not_c1, 54},
        {CKID_short_end_leg, 58},
        {CKID_edge_off_face, 24},
        {CKID_bad_tolerance, 14},
        {CKID_vertex_off_edge, 25},
        {CKID_pcurve_off_edge, 27},
        {CKID_open_loop, -1},
        {CKID_mark, -1},
    };
    for (const auto& [id, status] : rows) {
        EXPECT_EQ(ckid_check_status(id), status) << id;
    }
    EXPECT_EQ(static_cast<int>(CKID_close_knots), 43);
    EXPECT_EQ(static_cast<int>(CKID_pcurve_off_edge), 91);
}

}  // namespace
