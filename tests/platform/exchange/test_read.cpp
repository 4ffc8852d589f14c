// Reading exchange files into bodies: what becomes what, one for one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>

#include "platform/base/options.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/exchange/engine_measure.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/exchange/exchange_errors.hpp"
#include "platform/exchange/model_summary.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/exchange/dense_pcurve_deviation.hpp"
#include "tests/platform/exchange/engine_fixtures.hpp"

namespace {

using namespace exchange_test;

struct read_case {
    const char* name;
    std::function<std::string()> make;
    model_summary expected;
};

model_summary counts(int bodies, int solids, int sheets, int shells, int faces, int edges,
                     int degenerate, int vertices, int free_edges) {
    model_summary s;
    s.bodies = bodies;
    s.solids = solids;
    s.sheets = sheets;
    s.lumps = solids + sheets;
    s.shells = shells;
    s.faces = faces;
    s.edges = edges;
    s.degenerate_edges = degenerate;
    s.vertices = vertices;
    s.free_edges = free_edges;
    return s;
}

class ReadCounts : public testing::TestWithParam<read_case> {};

TEST_P(ReadCounts, MatchTheFile) {
    read_result r(GetParam().make());
    const model_summary s = summarize_bodies(r.bodies);
    const model_summary& e = GetParam().expected;
    EXPECT_EQ(s.bodies, e.bodies);
    EXPECT_EQ(s.solids, e.solids);
    EXPECT_EQ(s.sheets, e.sheets);
    EXPECT_EQ(s.lumps, e.lumps);
    EXPECT_EQ(s.shells, e.shells);
    EXPECT_EQ(s.faces, e.faces);
    EXPECT_EQ(s.edges, e.edges);
    EXPECT_EQ(s.degenerate_edges, e.degenerate_edges);
    EXPECT_EQ(s.vertices, e.vertices);
    EXPECT_EQ(s.free_edges, e.free_edges);
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, ReadCounts,
    testing::Values(read_case{"box_brep", [] { return box_file("box.brep"); },
                              counts(1, 1, 0, 1, 6, 12, 0, 8, 0)},
                    read_case{"box_step", [] { return box_file("box.step"); },
                              counts(1, 1, 0, 1, 6, 12, 0, 8, 0)},
                    // One face, its seam (two coedges, not free) and two pole edges.
                    read_case{"sphere", [] { return sphere_file("sphere.brep"); },
                              counts(1, 1, 0, 1, 1, 3, 2, 2, 0)},
                    // Loose faces: one sheet body, one shell, nothing shared.
                    read_case{"loose_faces", [] { return loose_box_faces_file("loose.brep"); },
                              counts(1, 0, 1, 1, 6, 24, 0, 24, 24)},
                    // Each solid owns its topology.
                    read_case{"shared_faces",
                              [] { return two_boxes_sharing_a_face_file("shared.brep"); },
                              counts(2, 2, 0, 2, 12, 24, 0, 16, 0)},
                    // A wire body: its edge is not free, since it has no face.
                    read_case{"lone_edge", [] { return lone_edge_and_vertex_file("lone.brep"); },
                              counts(1, 0, 0, 0, 0, 1, 0, 2, 0)}),
    [](const testing::TestParamInfo<read_case>& c) { return std::string(c.param.name); });

TEST(Read, SolidFacesAreSingleSidedAndSheetFacesDoubleSided) {
    read_result solid(box_file("sided_box.brep"));
    read_result sheet(loose_box_faces_file("sided_loose.brep"));
    ENTITY_LIST solid_faces;
    ENTITY_LIST sheet_faces;
    get_faces(solid.bodies[0], solid_faces);
    get_faces(sheet.bodies[0], sheet_faces);
    for (int i = 0; i < solid_faces.count(); ++i) {
        EXPECT_EQ(static_cast<FACE*>(solid_faces[i])->sides(), SINGLE_SIDED);
    }
    for (int i = 0; i < sheet_faces.count(); ++i) {
        EXPECT_EQ(static_cast<FACE*>(sheet_faces[i])->sides(), DOUBLE_SIDED);
        EXPECT_EQ(static_cast<FACE*>(sheet_faces[i])->cont(), BOTH_OUTSIDE);
    }
    EXPECT_EQ(sheet.report.loose_face_bodies, 1);
    EXPECT_EQ(solid.report.loose_face_bodies, 0);
}

TEST(Read, EdgesAndVerticesAboveResabsBecomeTolerant) {
    read_result r(tolerant_box_file("tolerant.brep", 1e-3));
    const model_summary s = summarize_bodies(r.bodies);
    EXPECT_EQ(s.tolerant_edges, 1);
    EXPECT_EQ(s.tolerant_vertices, 2);
    EXPECT_DOUBLE_EQ(s.max_tolerance, 1e-3);
    // The engine's default tolerance is below resabs: exact entities.
    read_result exact(box_file("exact.brep"));
    EXPECT_EQ(summarize_bodies(exact.bodies).tolerant_edges, 0);
}

// A STEP file names its length unit; we hold millimetres. The 10 x 20 x 30
// box is written in millimetres and its unit line swapped for another.
TEST(Read, StepLengthsInOtherUnitsBecomeMillimetres) {
    const std::string mm_unit = "( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) )";
    const std::string inch_unit =
        "( CONVERSION_BASED_UNIT('INCH',#900001) LENGTH_UNIT() NAMED_UNIT(#900002) );\n"
        "#900001 = LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#900003);\n"
        "#900002 = DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
        "#900003 = " +
        mm_unit;
    const struct {
        const char* name;
        std::string unit;
        double millimetres;
    } cases[] = {
        {"metre", "( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT($,.METRE.) )", 1000.0},
        {"inch", inch_unit, 25.4},
    };
    std::ifstream in(box_file("unit_box.step"));
    std::ostringstream file_text;
    file_text << in.rdbuf();
    const std::string written = file_text.str();
    const std::size_t at = written.find(mm_unit);
    ASSERT_NE(at, std::string::npos) << "the writer names millimetres";
    for (const auto& c : cases) {
        std::string text = written;
        text.replace(at, mm_unit.size(), c.unit);
        read_result r(text_file(std::string("unit_box_") + c.name + ".step", text));
        const engine_measure m = measure_with_engine(r.bodies);
        const double s = c.millimetres;
        EXPECT_NEAR(m.area, 2200.0 * s * s, 1e-6 * 2200.0 * s * s) << c.name;
        EXPECT_NEAR(m.volume, 6000.0 * s * s * s, 1e-6 * 6000.0 * s * s * s) << c.name;
    }
}

TEST(Read, ReportsWhatItCouldNotRead) {
    read_result shared(two_boxes_sharing_a_face_file("report_shared.brep"));
    EXPECT_EQ(shared.report.copied_faces, 6);
    EXPECT_EQ(shared.report.copied_edges, 12);
    EXPECT_EQ(shared.report.copied_vertices, 8);
    EXPECT_FALSE(shared.report.skipped.empty());

    read_result lone(lone_edge_and_vertex_file("report_lone.brep"));
    EXPECT_EQ(lone.report.unread_vertices, 1);
    ASSERT_FALSE(lone.report.skipped.empty());
    EXPECT_NE(lone.report.skipped.back().find("vertices outside edges"), std::string::npos);
}

TEST(Read, CoedgeLoopsCloseAndSeamsShareTheirEdge) {
    read_result r(sphere_file("loops_sphere.brep"));
    ENTITY_LIST coedges;
    get_coedges(r.bodies[0], coedges);
    int seam_coedges = 0;
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        ASSERT_NE(c->next(), nullptr);
        EXPECT_EQ(c->next()->previous(), c);
        if (const COEDGE* partner = c->partner_or_null()) {
            ++seam_coedges;
            EXPECT_EQ(partner->edge(), c->edge());
            EXPECT_NE(partner->sense(), c->sense());
        }
    }
    EXPECT_EQ(seam_coedges, 2);
}

TEST(Read, LoopsAreChainedEndToEndWhateverTheFileOrder) {
    read_result r(reordered_cylinder_side_file("reordered.brep"));
    for (const std::string& line : r.report.skipped) {
        EXPECT_EQ(line.find("chain"), std::string::npos) << line;
    }
    EXPECT_EQ(chained_coedges(r.bodies[0]), 4);
}

int coedges_with_pcurves(ENTITY* owner) {
    ENTITY_LIST coedges;
    get_coedges(owner, coedges);
    int with = 0;
    for (int i = 0; i < coedges.count(); ++i) {
        with += static_cast<COEDGE*>(coedges[i])->geometry() != nullptr ? 1 : 0;
    }
    return with;
}

// A pcurve that cannot be converted leaves its coedge without one and the
// rest of the file as it is; the report says what was dropped and why.
TEST(Read, MalformedPcurveIsDroppedWithOneReportLine) {
    read_result r(unnumbered_pole_cylinder_file("unnumbered_pole.brep"));
    ASSERT_EQ(r.bodies.count(), 1);
    EXPECT_EQ(summarize_bodies(r.bodies).faces, 1);
    ASSERT_EQ(r.report.dropped.size(), 1u);
    EXPECT_EQ(r.report.dropped[0].kind, "pcurve");
    EXPECT_EQ(r.report.dropped[0].count, 1);
    EXPECT_NE(r.report.dropped[0].reason.find("not a finite number"), std::string::npos)
        << r.report.dropped[0].reason;
    ENTITY_LIST coedges;
    get_coedges(r.bodies[0], coedges);
    EXPECT_EQ(coedges_with_pcurves(r.bodies[0]), coedges.count() - 1);
}

// Knots the engine keeps apart stay apart: joined, the end multiplicity
// would pass degree + 1 and the poles would no longer fit.
TEST(Read, PcurveKnotsCloserThanTheUsualToleranceConvert) {
    read_result r(close_knots_face_file("close_knots.brep"));
    EXPECT_TRUE(r.report.dropped.empty());
    EXPECT_EQ(coedges_with_pcurves(r.bodies[0]), 1);
}

// A file that gives a curved face's edges by their 3-D curves alone gets
// them projected, the seam's two uses one period apart, whichever way the
// face is turned.
TEST(Read, PcurvesTheFileLacksAreProjected) {
    for (const bool reversed : {false, true}) {
        read_result r(pcurveless_cylinder_side_file(
            reversed ? "pcurveless_reversed.brep" : "pcurveless.brep", reversed));
        ENTITY_LIST coedges;
        get_coedges(r.bodies[0], coedges);
        EXPECT_EQ(coedges_with_pcurves(r.bodies[0]), coedges.count()) << reversed;
        ASSERT_EQ(r.report.made.size(), 1u) << reversed;
        EXPECT_NE(r.report.made[0].find("pcurves projected"), std::string::npos);
        EXPECT_NEAR(measure_with_engine(r.bodies).area, 4.0 * std::numbers::pi, 1e-6) << reversed;
    }
}

// An edge curve that lies on its surface gets a projection that lies on
// the edge within the edge's tolerance, measured densely: between the
// points it was fitted through, a projection fitted more loosely leaves the
// edge off its pcurve by the reader's doing. Where the fit cannot get that
// close, the edge's tolerance is raised to the fit, and the report says so.
TEST(Read, ProjectedPcurvesLieOnTheirEdgesWithinTheEdgeTolerance) {
    // The steepest cut's ellipse runs a million millimetres up and down the
    // cylinder's half turn: no fit of a thousand spans follows it to resabs.
    const struct {
        double slope;
        bool raised;
    } cases[] = {{0.5, false}, {2.0, false}, {8.0, false}, {1e6, true}};
    for (const auto& [slope, raised] : cases) {
        read_result r(pcurveless_slanted_cylinder_patch_file("slanted_patch.brep", slope));
        ASSERT_EQ(r.bodies.count(), 1);
        ENTITY_LIST coedges;
        get_coedges(r.bodies[0], coedges);
        ASSERT_EQ(coedges.count(), 4);
        int tolerant = 0;
        for (int i = 0; i < coedges.count(); ++i) {
            const auto* c = static_cast<const COEDGE*>(coedges[i]);
            const double own =
                is_TEDGE(c->edge()) ? static_cast<const TEDGE*>(c->edge())->get_tolerance() : 0.0;
            tolerant += own > 0.0 ? 1 : 0;
            EXPECT_LE(dense_pcurve_deviation(c, 20000), own + QOR::get_resabs()) << slope;
        }
        EXPECT_EQ(tolerant, raised ? 1 : 0) << slope;
        const auto raise_line =
            std::find_if(r.report.made.begin(), r.report.made.end(), [](const std::string& line) {
                return line.find("edge tolerances raised") != std::string::npos;
            });
        EXPECT_EQ(raise_line != r.report.made.end(), raised) << slope;
    }
}

// The engine's shape processing turns the face back; read as given, the
// face stays inside out and the block no longer encloses its volume.
TEST(Read, AsGivenKeepsWhatTheEnginesShapeProcessingWouldMend) {
    const std::string file = flipped_face_box_step_file("flipped_face_box.step");
    option_header& as_given_option = *find_option("exchange_read_as_given");
    {
        const option_saver processed(as_given_option, 0);
        read_result mended(file);
        EXPECT_NEAR(measure_with_engine(mended.bodies).volume, 6000.0, 1e-6);
        EXPECT_TRUE(mended.report.mended_by_engine);
    }
    const option_saver as_given(as_given_option, 1);
    read_result raw(file);
    const model_summary s = summarize_bodies(raw.bodies);
    EXPECT_EQ(s.faces, 6);
    EXPECT_EQ(s.edges, 12);
    EXPECT_EQ(s.vertices, 8);
    EXPECT_GT(std::abs(measure_with_engine(raw.bodies).volume - 6000.0), 1.0);
    EXPECT_FALSE(raw.report.mended_by_engine);
}

// The engine prints on the standard streams as it reads a damaged BREP
// file ("Not a Curve table"); none of it reaches ours.
TEST(Read, EngineConsoleOutputStaysOutOfOurStreams) {
    std::ifstream in(box_file("quiet_box.brep"));
    std::ostringstream text;
    text << in.rdbuf();
    std::string damaged = text.str();
    const std::size_t at = damaged.find("Curves ");
    ASSERT_NE(at, std::string::npos);
    damaged.replace(at, 7, "Curvez ");
    const std::string path = text_file("quiet_damaged.brep", damaged);
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf* const old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* const old_err = std::cerr.rdbuf(err.rdbuf());
    bool raised = false;
    try {
        read_bodies(path);
    } catch (const obri_exception&) {
        raised = true;
    }
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    EXPECT_TRUE(raised);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
}

}  // namespace
