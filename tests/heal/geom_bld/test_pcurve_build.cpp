// Pcurves made where edits left them missing, by the refining fit or the
// projection of facets, and dropped where a rebuild made them wrong.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/plane.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/toputil/face_operations.hpp"
#include "tests/heal/geom_bld/test_pcurve_fixtures.hpp"
#include "tests/heal/stitch/geom_utl_fixtures.hpp"

namespace {

using namespace pcurve_test;
using geom_utl_test::expect_valid;
using geom_utl_test::save_of;
using kernel_test::delete_model;

class PcurveBuild : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

std::vector<COEDGE*> coedges_of(BODY* body) {
    ENTITY_LIST list;
    get_coedges(body, list);
    std::vector<COEDGE*> out;
    for (int i = 0; i < list.count(); ++i) {
        out.push_back(static_cast<COEDGE*>(list[i]));
    }
    return out;
}

// Both ways of making a pcurve, on every coedge of a spline face whose
// pcurves were dropped: each lies on its edge and the checker is satisfied.
TEST_F(PcurveBuild, SplineFaceCoedgesGetPcurvesOnTheirEdges) {
    struct row {
        const char* name;
        int (*make)(COEDGE*);
        double within;
    };
    for (const row& r : {row{"the refining fit", zm_add_pcurve_to_coedge, 1e-9},
                         row{"the projection of facets", zm_fit_pcurve_by_projection, 1e-9}}) {
        SCOPED_TRACE(r.name);
        // Inside the patch, where the boundary lines bend with the bulge.
        const QOR::par_box inner(QOR::interval(0.2, 0.8), QOR::interval(0.1, 0.9));
        BODY* body = spline_sheet(kernel_test::make_bicubic_patch(0.3), &inner);
        ASSERT_NE(body, nullptr);
        for (COEDGE* c : coedges_of(body)) {
            c->set_geometry(nullptr);
            ASSERT_EQ(r.make(c), 1);
            EXPECT_GE(pcurve_deviation(c), 0.0);
            EXPECT_LT(pcurve_deviation(c), r.within);
        }
        expect_valid(body, r.name);
        delete_model(body);
    }
}

// A coedge reversed against its edge: its pcurve is negated and still runs
// from the coedge's start to its end.
TEST_F(PcurveBuild, ReversedCoedgeGetsANegatedPcurve) {
    geom_utl_test::intcurve_sheet sheet = geom_utl_test::sheet_with_two_intcurve_edges(0.5);
    COEDGE* c = sheet.left->coedge();
    c->set_sense(REVERSED);
    ASSERT_EQ(zm_fit_pcurve_by_projection(c), 1);
    const pcurve& pc = c->geometry()->equation();
    EXPECT_TRUE(pc.reversed());
    const QOR::interval range = c->param_range();
    EXPECT_LT((pc.eval_3d(range.low()) - c->start_pos()).len(), 1e-6);
    EXPECT_LT((pc.eval_3d(range.high()) - c->end_pos()).len(), 1e-6);
    EXPECT_LT(pcurve_deviation(c), 1e-9);
    delete_model(sheet.body);
}

TEST_F(PcurveBuild, PlaneCoedgeNeedsNoPcurveAndKeepsItsState) {
    BODY* square = geom_utl_test::polygon_sheet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    const std::string before = save_of(square);
    for (COEDGE* c : coedges_of(square)) {
        EXPECT_EQ(zm_add_pcurve_to_coedge(c), 0);
        EXPECT_EQ(c->geometry(), nullptr);
    }
    EXPECT_EQ(save_of(square), before);
    EXPECT_EQ(zm_add_pcurve_to_coedge(nullptr), 0);
    EXPECT_EQ(zm_fit_pcurve_by_projection(nullptr), 0);
    delete_model(square);
}

// A straight curve whose parameter runs fast at its ends and slowly through
// its middle facets into its two end points: interpolated at those alone,
// the pcurve runs out of step with the curve between them.
TEST_F(PcurveBuild, ProjectionFollowsACurveWhoseParameterRunsUnevenly) {
    bs3_curve_array a;
    a.degree = 2;
    a.ctrlpts = {{0, 0, 0}, {0.45, 0, 0}, {0.5, 0, 0}, {0.55, 0, 0}, {1, 0, 0}};
    a.knots = {0, 0, 0, 1.0 / 3.0, 2.0 / 3.0, 1, 1, 1};
    const bs3_curve_owner uneven(bs3_curve_from_array(a));
    const plane xy(QOR::position(0, 0, 0), QOR::z_axis);
    bs2_curve_owner out;
    ASSERT_TRUE(zm_fit_bs2_by_projection(uneven.get(), xy, out));
    for (int i = 0; i <= 20; ++i) {
        const double t = i / 20.0;
        SCOPED_TRACE(t);
        const QOR::position on_plane = xy.eval_position(bs2_curve_position(t, out.get()));
        EXPECT_LT((on_plane - bs3_curve_position(t, uneven.get())).len(), 10.0 * QOR::get_resfit());
    }
}

TEST_F(PcurveBuild, ProjectionOfADegenerateCurveGivesNothing) {
    bs3_curve_array a;
    a.degree = 1;
    a.ctrlpts = {{0.5, 0.5, 0}, {0.5, 0.5, 0}};
    a.knots = {0, 0, 1, 1};
    const bs3_curve_owner point(bs3_curve_from_array(a));
    const plane xy(QOR::position(0, 0, 0), QOR::z_axis);
    bs2_curve_owner out;
    bool made = true;
    const outcome result =
        api_frame(bb_type::trial, [&] { made = zm_fit_bs2_by_projection(point.get(), xy, out); });
    EXPECT_FALSE(result.ok() && made);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(zm_fit_bs2_by_projection(nullptr, xy, out));
}

// A projection that raises half way unwinds through owners only: the
// sanitizer build finds nothing leaked, and the output stays empty.
TEST_F(PcurveBuild, RaiseDuringProjectionLeaksNothing) {
    const bs3_curve_owner cubic(kernel_test::make_cubic_curve());
    const spline without_data;
    bs2_curve_owner out;
    const outcome result = api_frame(
        bb_type::trial, [&] { zm_fit_bs2_by_projection(cubic.get(), without_data, out); });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(out, nullptr);

    // The same through the coedge, whose trial frame turns it into 0.
    BODY* body = spline_sheet(kernel_test::make_bicubic_patch(0.3));
    COEDGE* c = coedges_of(body).front();
    c->set_geometry(nullptr);
    c->loop()->face()->set_geometry(new SPLINE(spline()));
    EXPECT_EQ(zm_add_pcurve_to_coedge(c), 0);
    EXPECT_EQ(c->geometry(), nullptr);
    delete_model(body);
}

// An intcurve carrying pcurves on a plane sheet, with a spline face beside it
// in the same shell.
struct mixed_sheet {
    BODY* body;
    EDGE* carried;  // the intcurve edge whose curve carries a pcurve
    FACE* spline_face;
};

mixed_sheet plane_and_spline_sheet() {
    geom_utl_test::intcurve_sheet sheet = geom_utl_test::sheet_with_two_intcurve_edges(0.5);
    const auto& old = static_cast<const intcurve&>(sheet.left->geometry()->equation());
    const plane xy(QOR::position(0, 0, 0), QOR::z_axis);
    bs2_curve_owner line(bs2_curve_make_line({0, 0}, {1, 0}, 0.0));
    bs3_curve_owner copy(bs3_curve_copy(old.cur()));
    intcurve carrying(copy.get(), 0.0, &xy, nullptr, line.get());
    copy.release();
    line.release();
    sheet.left->set_geometry(new INTCURVE(carrying), 1, 1);
    for (COEDGE* c : coedges_of(sheet.body)) {
        zm_add_pcurve_to_coedge(c);
    }
    FACE* face = make_face_spline(spline(kernel_test::make_bicubic_patch(0.3)));
    face->set_sides(DOUBLE_SIDED);
    SHELL* shell = sheet.body->lump()->shell();
    face->set_next(shell->face());
    shell->set_face(face);
    face->set_shell(shell);
    return {sheet.body, sheet.left, face};
}

TEST_F(PcurveBuild, RebuildDropsPcurvesOfBadCoedgesOnAnalyticFacesOnly) {
    for (bool attributes : {false, true}) {
        SCOPED_TRACE(attributes ? "good attributes" : "no attributes: bad");
        mixed_sheet m = plane_and_spline_sheet();
        if (attributes) {
            ASSERT_EQ(zm_attach_healing_attribs(m.body), 1);
            find_aggr_geombuild(m.body)->attach_all_entity_attribs();
        }
        const bs3_curve_def* before =
            static_cast<const intcurve&>(m.carried->geometry()->equation()).cur();
        const bs3_curve_owner kept_spline(bs3_curve_copy(before));
        // Each old pcurve is held, so that a new one cannot take its address.
        std::vector<PCURVE*> old_pcurves;
        for (COEDGE* c : coedges_of(m.body)) {
            old_pcurves.push_back(c->geometry());
            if (c->geometry() != nullptr) {
                c->geometry()->add();
            }
        }
        zm_remove_pcurves_on_analytic_faces(m.body);
        std::size_t i = 0;
        for (COEDGE* c : coedges_of(m.body)) {
            const PCURVE* old_pcurve = old_pcurves[i++];
            if (c->loop()->face() == m.spline_face) {
                EXPECT_EQ(c->geometry(), old_pcurve) << "a spline face keeps its pcurves";
            } else if (coedge_needs_pcurve(c)) {
                EXPECT_EQ(c->geometry(), old_pcurve) << "a pcurve the face needs stays";
            } else if (old_pcurve != nullptr) {
                EXPECT_EQ(c->geometry() == nullptr, !attributes);
            }
        }
        for (PCURVE* p : old_pcurves) {
            if (p != nullptr) {
                p->remove(1);
            }
        }
        const auto& now = static_cast<const intcurve&>(m.carried->geometry()->equation());
        EXPECT_EQ(now.pcur1() == nullptr, !attributes);
        EXPECT_NE(now.surf1(), nullptr) << "the support surface stays";
        EXPECT_TRUE(bs3_curve_same(now.cur(), kept_spline.get(), 1e-12));
        if (attributes) {
            ASSERT_EQ(zm_detach_healing_attribs(m.body), 1);
        }
        delete_model(m.body);
    }
}

}  // namespace
