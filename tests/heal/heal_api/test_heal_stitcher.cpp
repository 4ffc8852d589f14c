// The stitcher and its interface object: tolerances, the status of each
// kind of run with its result code and outcome, the edges left with their
// partners, the lump-lump rich error, roll-back on an interrupt, and a
// stitcher destroyed without handing its body back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "heal/veviruza/SDK/stitch_rich_error.hpp"
#include "heal/veviruza/SDK/trv_heal_stitch.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/heal_api/azmstch.hpp"
#include "heal/veviruza/heal_api/heal_stitcher.hpp"
#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/init/heal_options.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/fit.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/heal_api/stitch_api_fixtures.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_api_test;
using result = TRV_HEAL_STITCH::stitch_result;

using HealStitcher = stitch_api_test::healing_test;

int count_of(ENTITY* e, void (*gather)(ENTITY*, ENTITY_LIST&)) {
    ENTITY_LIST out;
    gather(e, out);
    return out.iteration_count();
}

TEST_F(HealStitcher, ATinyToleranceBecomesResabsAndMinusOneStays) {
    const double resabs = QOR::get_resabs();
    struct row {
        double given;
        double used;
    };
    for (const row r : {row{0.0, resabs}, row{-1e-12, resabs}, row{-1.0, -1.0}, row{0.01, 0.01}}) {
        SCOPED_TRACE(r.given);
        BODY* body = make_block_with_geometry();
        heal_stitcher stitcher(body, r.given);
        EXPECT_EQ(stitcher.do_stitch(), 1);
        EXPECT_EQ(stitcher.get_stitching_tolerance(), r.used);
        delete_model(stitcher.get_stitch_result());
    }
}

// Runs that need no stitch: each sets one status, maps to its result code
// and outcome, and leaves the body as it was.
TEST_F(HealStitcher, RunsWithoutAStitchReportTheirStatus) {
    struct row {
        const char* what;
        std::function<BODY*()> make;
        int answer;
        result code;
        bool outcome_ok;
    };
    const std::vector<row> rows = {
        {"closed block", [] { return make_block_with_geometry(); }, 1,
         TRV_HEAL_STITCH::stitch_result_already_stitched, true},
        {"a body with a wire", [] { return make_wire_body(); }, 0,
         TRV_HEAL_STITCH::stitch_result_failed, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        BODY* body = r.make();
        const std::string before = saved(body);
        {
            heal_stitcher stitcher(body, 0.01);
            EXPECT_EQ(stitcher.do_stitch(), r.answer);
            EXPECT_EQ(stitcher.status().core_stitch_called, 0);
        }
        TRV_HEAL_STITCH trv(body, 0.01);
        result code = TRV_HEAL_STITCH::stitch_result_none;
        const outcome o = trv.do_stitch(code);
        EXPECT_EQ(code, r.code);
        EXPECT_EQ(o.ok(), r.outcome_ok);
        if (!r.outcome_ok) {
            EXPECT_EQ(o.error_number(), kernel_api_error_code(kernel_api_error::API_FAILED));
        }
        EXPECT_EQ(trv.get_stitch_result(), body);
        EXPECT_EQ(saved(body), before);
        delete_model(body);
    }
}

// Older behaviours: a tiny tolerance is kept, wires are not refused, and
// the flags of an earlier run stay.
TEST_F(HealStitcher, OlderBehavioursKeepTheirToleranceWiresAndFlags) {
    BODY* block = make_block_with_geometry();
    {
        const scoped_behaviour_version older(bv::v2210300 - 1);
        heal_stitcher stitcher(block, 0.0);
        EXPECT_EQ(stitcher.do_stitch(), 1);
        EXPECT_EQ(stitcher.get_stitching_tolerance(), 0.0);
    }
    delete_model(block);

    BODY* wire = make_wire_body();
    heal_stitcher stitcher(wire, 0.01);
    EXPECT_EQ(stitcher.do_stitch(), 0);
    EXPECT_EQ(stitcher.stitch_failed(), 1);
    {
        const scoped_behaviour_version older(bv::v2200100 - 1);
        EXPECT_EQ(stitcher.do_stitch(), 0) << "the failure of the earlier run stays";
        EXPECT_EQ(stitcher.already_stitched(), 1)
            << "the wire body went on as one without free edges";
    }
    EXPECT_EQ(stitcher.do_stitch(), 0);
    EXPECT_EQ(stitcher.already_stitched(), 0) << "the newest behaviour starts from clear flags";
    delete_model(stitcher.get_stitch_result());
}

TEST_F(HealStitcher, AStitcherWithoutBodyDoesNothingAndAHandedBackBodyIsGone) {
    TRV_HEAL_STITCH empty(0, nullptr, 0.01);
    EXPECT_EQ(empty.do_stitch(), TRV_HEAL_STITCH::stitch_result_none);
    EXPECT_EQ(empty.get_stitch_result(), nullptr);

    BODY* body = make_block_with_geometry();
    TRV_HEAL_STITCH trv(body, 0.01);
    EXPECT_EQ(trv.do_stitch(), TRV_HEAL_STITCH::stitch_result_already_stitched);
    EXPECT_EQ(trv.get_stitch_result(), body);
    EXPECT_EQ(trv.get_stitch_result(), nullptr);
    EXPECT_EQ(trv.do_stitch(), TRV_HEAL_STITCH::stitch_result_none);
    QOR::qor_array<TRV_HEAL_STITCH::unstitched_edge_pair> pairs;
    EXPECT_EQ(trv.get_unstitched_edges(0.1, pairs).error_number(),
              kernel_api_error_code(kernel_api_error::API_FAILED));
    delete_model(body);
}

TEST_F(HealStitcher, ResultCodesAndOutcomesFollowTheFlagsInOrder) {
    EXPECT_EQ(trv_stitch_outcome_of(TRV_HEAL_STITCH::stitch_result_interrupted).error_number(),
              base_error_code(base_error::INTERRUPTED));
    for (result failed : {TRV_HEAL_STITCH::stitch_result_failed,
                          TRV_HEAL_STITCH::stitch_result_lump_lump_intersection}) {
        EXPECT_EQ(trv_stitch_outcome_of(failed).error_number(),
                  kernel_api_error_code(kernel_api_error::API_FAILED));
    }
    for (result ok :
         {TRV_HEAL_STITCH::stitch_result_none, TRV_HEAL_STITCH::stitch_result_solid,
          TRV_HEAL_STITCH::stitch_result_sheet, TRV_HEAL_STITCH::stitch_result_already_stitched,
          TRV_HEAL_STITCH::stitch_result_did_nothing}) {
        EXPECT_TRUE(trv_stitch_outcome_of(ok).ok()) << ok;
    }
    const TRV_HEAL_STITCH::unstitched_edge_pair none;
    EXPECT_EQ(none.edge1(), nullptr);
    EXPECT_EQ(none.edge2(), nullptr);
    EXPECT_EQ(none.gap(), -1.0);
}

// -------- runs through the stitch --------

TEST_F(HealStitcher, StitchedRunsEndAsSolidOrSheet) {
    struct row {
        const char* what;
        std::function<BODY*()> make;
        result code;
        int free_edges_after;
    };
    const std::vector<row> rows = {
        {"a cube of loose faces", [] { return cube_of_sheet_faces({}); },
         TRV_HEAL_STITCH::stitch_result_solid, 0},
        {"an open box of loose faces", [] { return cube_of_sheet_faces({.with_top = false}); },
         TRV_HEAL_STITCH::stitch_result_sheet, 4},
        {"two squares side by side", [] { return stitch_test::make_two_squares_with_geometry(); },
         TRV_HEAL_STITCH::stitch_result_sheet, 6},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        BODY* body = r.make();
        TRV_HEAL_STITCH trv(body, 0.01);
        EXPECT_EQ(trv.do_stitch(), r.code);
        BODY* stitched = trv.get_stitch_result();
        ASSERT_EQ(stitched, body);
        EXPECT_EQ(heal_stitcher_free_edge_count(stitched), r.free_edges_after);
        EXPECT_EQ(find_aggr_stitch(stitched), nullptr) << "healing ended on the body";
        delete_model(stitched);
    }
}

// A gap wider than the tolerance stays open; the edges left are listed
// longest first, each with its best partner (the edge across the gap) or
// none.
TEST_F(HealStitcher, AGapWiderThanTheToleranceLeavesAnEdgeWithItsPartnerAndGap) {
    const double gap = 0.05;
    BODY* body = stitch_test::make_two_squares_with_geometry(gap);
    const stitch_test::coincident_pair across = stitch_test::coincident_edges(body, gap);
    TRV_HEAL_STITCH trv(body, 0.01);
    ASSERT_EQ(trv.do_stitch(), TRV_HEAL_STITCH::stitch_result_did_nothing);
    QOR::qor_array<TRV_HEAL_STITCH::unstitched_edge_pair> pairs;
    ASSERT_TRUE(trv.get_unstitched_edges(0.5, pairs).ok());
    EXPECT_EQ(pairs.size(), 7u) << "eight free edges, one of them taken as a partner";
    int with_partner = 0;
    for (const TRV_HEAL_STITCH::unstitched_edge_pair& p : pairs) {
        if (p.edge2() == nullptr) {
            EXPECT_EQ(p.gap(), -1.0);
            continue;
        }
        ++with_partner;
        const bool first_way = p.edge1() == across.first && p.edge2() == across.second;
        const bool other_way = p.edge1() == across.second && p.edge2() == across.first;
        EXPECT_TRUE(first_way || other_way);
        EXPECT_NEAR(p.gap(), gap, 1e-9);
    }
    EXPECT_EQ(with_partner, 1);
    delete_model(trv.get_stitch_result());
}

// Two cubes of loose faces touching over part of the plane x = 1, no edge
// of one on an edge of the other: each closes on its own, the two stay
// apart, and the check names the touching faces by copies in the error
// stream.
TEST_F(HealStitcher, TouchingSolidsStayApartWithTheLumpLumpRichError) {
    BODY* cubes[] = {cube_of_sheet_faces({}), cube_of_sheet_faces({.origin = {1.0, 0.5, 0.5}})};
    TRV_HEAL_STITCH trv(2, cubes, 0.01);
    HISTORY_STREAM stream;
    ASSERT_TRUE(trv.enable_new_rich_errors(&stream).ok());
    trv.set_lump_lump_intersection_check(true);
    EXPECT_EQ(trv.do_stitch(), TRV_HEAL_STITCH::stitch_result_lump_lump_intersection);
    ASSERT_EQ(trv.num_rich_errors(), 1u);
    const auto* error = dynamic_cast<const TRV_STITCH_RICH_ERROR*>(trv.get_nth_rich_error(0));
    ASSERT_NE(error, nullptr);
    TRV_RICH_ERROR_FACE* f1 = nullptr;
    TRV_RICH_ERROR_FACE* f2 = nullptr;
    error->get_intersecting_faces(f1, f2);
    ASSERT_NE(f1, nullptr);
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(stream.count(), 2) << "each face copied as a sheet into the stream";
    trv.get_internal()->add_lump_lump_intersect_error();
    EXPECT_EQ(trv.num_rich_errors(), 1u) << "a pair is reported once";

    BODY* body = trv.get_stitch_result();
    EXPECT_EQ(count_of(body, get_lumps), 2);
    EXPECT_EQ(heal_stitcher_free_edge_count(body), 0);
    ENTITY_LIST lumps;
    get_lumps(body, lumps);
    for (int at = 0; ENTITY* lump = lumps.next_from(at); ++at) {
        EXPECT_EQ(count_of(lump, get_faces), 6) << "no face moved between the solids";
    }
    delete_model(body);
}

// Two cubes of loose faces that touch, over a whole face or along one edge:
// where their free edges lie four to a place, each face is stitched to its
// own cube's neighbour, never to the other cube's face lying on it or
// carrying it on across the edge, so the cubes close as two shells.
TEST_F(HealStitcher, SolidsTouchingFaceToFaceOrAlongAnEdgeCloseAsTwoShells) {
    struct row {
        const char* what;
        QOR::position second_origin;
    };
    const row rows[] = {
        {"face to face over the plane x = 1", {1.0, 0.0, 0.0}},
        {"along the edge x = 1, y = 1", {1.0, 1.0, 0.0}},
        {"along the edge x = 1, z = 1", {1.0, 0.0, 1.0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        BODY* cubes[] = {cube_of_sheet_faces({}), cube_of_sheet_faces({.origin = r.second_origin})};
        TRV_HEAL_STITCH trv(2, cubes, 0.01);
        EXPECT_EQ(trv.do_stitch(), TRV_HEAL_STITCH::stitch_result_solid);
        BODY* body = trv.get_stitch_result();
        EXPECT_EQ(heal_stitcher_free_edge_count(body), 0);
        EXPECT_EQ(count_of(body, get_edges), 24);
        EXPECT_EQ(count_of(body, get_vertices), 16);
        ENTITY_LIST shells;
        get_shells(body, shells);
        EXPECT_EQ(shells.iteration_count(), 2);
        for (int at = 0; ENTITY* shell = shells.next_from(at); ++at) {
            EXPECT_EQ(count_of(shell, get_faces), 6) << "no face moved between the solids";
        }
        delete_model(body);
    }
}

TEST_F(HealStitcher, AnInterruptDuringTheStitchRollsTheBodyBack) {
    BODY* body = cube_of_sheet_faces({});
    const std::string before = saved(body);
    heal_stitcher stitcher(body, 0.01);
    request_sdk_interrupt();
    EXPECT_EQ(stitcher.do_stitch(), 1);
    EXPECT_EQ(stitcher.stitch_interrupted(), 1);
    EXPECT_EQ(stitcher.stitch_failed(), 0);
    EXPECT_FALSE(sdk_interrupt_requested());
    EXPECT_EQ(saved(body), before);
    delete_model(stitcher.get_stitch_result());
}

TEST_F(HealStitcher, AStitcherDestroyedWithItsBodyTakesItsHealingAttributesAway) {
    BODY* body = cube_of_sheet_faces({.with_top = false});
    {
        heal_stitcher stitcher(body, 0.01);
        ASSERT_EQ(stitcher.do_stitch(), 1);
        ASSERT_EQ(stitcher.stitched_to_sheet(), 1);
        EXPECT_NE(find_aggr_stitch(body), nullptr) << "the attributes stay for the queries";
    }
    EXPECT_EQ(find_aggr_stitch(body), nullptr);
    delete_model(body);

    // A body deleted first is left alone.
    body = cube_of_sheet_faces({.with_top = false});
    auto stitcher = std::make_unique<heal_stitcher>(body, 0.01);
    ASSERT_EQ(stitcher->do_stitch(), 1);
    delete_model(body);
    EXPECT_NO_THROW(stitcher.reset());
}

// Twice the larger of the thread's stitch tolerance and the largest gap of
// a stitched edge, capped at 1.1, at least the base and tolmod's maximum.
TEST_F(HealStitcher, TheFinishingToleranceFollowsTheStitchedGaps) {
    struct row {
        double gap;  // of the one stitched edge; below 0 none
        double thread_tol;
        double base;
        double expected;
    };
    const double tolmod = get_tolmod_max_tol().get_value();
    const row rows[] = {
        {0.8, 1e-5, 1e-6, 1.1},
        {1e-2, 1e-5, 1e-6, 2e-2},
        {1e-4, 1e-5, 1e-6, std::max(tolmod, 2e-4)},
        {1e-4, 1e-5, 0.05, 0.05},
        {-1.0, 0.1, 1e-6, 0.2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.gap);
        BODY* body = make_block_with_geometry();
        ENTITY_LIST edges;
        get_edges(body, edges);
        if (r.gap >= 0.0) {
            stitch_test::record_pair(static_cast<EDGE*>(edges[0]), static_cast<EDGE*>(edges[1]));
            stitch_test::stitch_attrib(static_cast<EDGE*>(edges[0]))->set_gap(r.gap);
        }
        heal_thread_ctx_set_stitch_tol(r.thread_tol);
        EXPECT_DOUBLE_EQ(zm_core_stitch_tolerance(body, r.base), r.expected);
        delete_model(body);
    }
}

// Two unit squares side by side, the second `rise` above the first's plane
// and `slide` further along it.
BODY* two_squares(double rise, double slide = 0.0) {
    return body_of_shell(build_shell({{0, 0, 0},
                                      {1, 0, 0},
                                      {1, 1, 0},
                                      {0, 1, 0},
                                      {1 + slide, 0, rise},
                                      {2 + slide, 0, rise},
                                      {2 + slide, 1, rise},
                                      {1 + slide, 1, rise}},
                                     {{0, 1, 2, 3}, {4, 5, 6, 7}}, false, DOUBLE_SIDED, true));
}

// A pcurve on every coedge, projected from its edge onto its face, as a
// model read from a file carries them.
void add_pcurves(BODY* body) {
    ENTITY_LIST coedges;
    get_coedges(body, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        const bool negated = (c->sense() == REVERSED) != (c->edge()->sense() == REVERSED);
        const QOR::interval range = c->param_range();
        std::unique_ptr<pcurve> pc(
            make_pcurve_by_projection(c->edge()->geometry()->equation(), negated ? -range : range,
                                      c->loop()->face()->geometry()->equation()));
        if (negated) {
            pc->negate();
        }
        c->set_geometry(new PCURVE(*pc));
    }
}

// The second square's side lies 1e-3 off the first's plane and 1e-3 along
// it. The stitched edge keeps the first square's line, which the second
// square's plane passes at 1e-3, while the second square's coedge keeps its
// pcurve along its own side, 1.4e-3 from that line: the tolerant edge the
// core stitch makes where the gap stays covers the pcurve too, so that our
// checker accepts the stitched sheet.
TEST_F(HealStitcher, AGapThatStaysBecomesATolerantEdgeTheCheckerAccepts) {
    const double gap = 1e-3;
    BODY* body = two_squares(gap, gap);
    add_pcurves(body);
    ASSERT_TRUE(api_zm_core_stitch(body, 1, 1, 0, 0, 0, false, false).ok());
    EXPECT_EQ(heal_stitcher_free_edge_count(body), 6);
    ENTITY_LIST tedges;
    get_tedges(body, tedges);
    ASSERT_EQ(tedges.count(), 1);
    const double tolerance = static_cast<TEDGE*>(tedges[0])->get_tolerance();
    EXPECT_GE(tolerance, std::sqrt(2.0) * gap - QOR::get_resabs());
    EXPECT_LT(tolerance, 2.0 * gap);
    EXPECT_EQ(count_of(body, get_tvertices), 2);
    CHECK_ENTITY check(body);
    ASSERT_TRUE(check.compute().ok());
    for (int i = 0; i < check.get_problem_count(); ++i) {
        ADD_FAILURE() << check.get_problem(i)->get_message();
    }
    delete_model(body);
}

// The switches: a gap out of the faces' planes stays as a tolerant edge
// (or, without tolerant edges, is left to the vertex merge), and squares on
// one plane become one face or stay two.
TEST_F(HealStitcher, TheSwitchesChooseTolerantEdgesAndTheFaceMerge) {
    struct row {
        double rise;
        bool make_tedges;
        bool merge_faces;
        int tolerant_edges;
        int faces;
    };
    const row rows[] = {
        {1e-4, true, true, 1, 2},
        {1e-4, false, true, 0, 2},
        {0.0, true, true, 0, 1},
        {0.0, true, false, 0, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.rise) + " " + std::to_string(r.make_tedges) + " " +
                     std::to_string(r.merge_faces));
        BODY* body = two_squares(r.rise);
        TRV_HEAL_STITCH trv(body, 0.01);
        trv.set_make_tedges(r.make_tedges);
        trv.set_merge_faces(r.merge_faces, true, false);
        EXPECT_EQ(trv.do_stitch(), TRV_HEAL_STITCH::stitch_result_sheet);
        BODY* stitched = trv.get_stitch_result();
        EXPECT_EQ(count_of(stitched, get_tedges), r.tolerant_edges);
        EXPECT_EQ(count_of(stitched, get_faces), r.faces);
        delete_model(stitched);
    }
}

// With the component's option on, intersecting lumps fail the core stitch
// itself, which leaves the body as it was.
TEST_F(HealStitcher, TheLumpLumpOptionRollsTheCoreStitchBack) {
    BODY* cubes[] = {cube_of_sheet_faces({}), cube_of_sheet_faces({.origin = {0.5, 0.3, 0.2}})};
    heal_stitcher combined(2, cubes, 0.01);
    BODY* body = combined.get_stitch_result();
    const std::string before = saved(body);
    stitch_lump_lump_check_option().set(1);
    const outcome o = api_zm_core_stitch(body, 1, 1, 1, 1, 0, true, true);
    stitch_lump_lump_check_option().reset();
    EXPECT_EQ(o.error_number(), kernel_api_error_code(kernel_api_error::API_FAILED));
    EXPECT_EQ(saved(body), before);
    delete_model(body);
}

// The one-call stitch marks, stitches and unmarks the body.
TEST_F(HealStitcher, TheOneCallStitchClosesALooseCube) {
    BODY* body = cube_of_sheet_faces({});
    ASSERT_TRUE(zm_stitch_body(body).ok());
    EXPECT_EQ(heal_stitcher_free_edge_count(body), 0);
    EXPECT_EQ(count_of(body, get_edges), 12);
    EXPECT_EQ(find_aggr_stitch(body), nullptr);
    EXPECT_EQ(zm_is_body_with_faces(body), 1);
    EXPECT_EQ(zm_is_body_with_faces(nullptr), 0);
    delete_model(body);
}

}  // namespace
