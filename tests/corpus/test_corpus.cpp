// Every model of the shared corpus is read, counted and measured against its
// manifest row, then written to STEP and BREP and read back.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <unistd.h>

#include "platform/base/options.hpp"
#include "platform/exchange/engine_measure.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/exchange/model_summary.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/corpus/corpus_manifest.hpp"
#include "tests/corpus/engine_raw_read.hpp"
#include "tests/corpus/printed_value.hpp"
#include "tests/corpus/read_model.hpp"

namespace {

using corpus::expect_printed_value;
using corpus::printed_tolerance;
using corpus::read_model;

// Whether the faces hold surfaces of a kind (the kernel's concrete geometry
// entities), which writing and measuring need.
bool has_concrete_geometry(const ENTITY_LIST& bodies) {
    ENTITY_LIST faces;
    for (int i = 0; i < bodies.count(); ++i) {
        get_faces(bodies[i], faces);
    }
    for (int i = 0; i < faces.count(); ++i) {
        const SURFACE* s = static_cast<FACE*>(faces[i])->geometry();
        if (s == nullptr || s->identity(0) == SURFACE_TYPE) {
            return false;
        }
    }
    return faces.count() > 0;
}

int edges_between_faces(const ENTITY_LIST& bodies) {
    int shared = 0;
    ENTITY_LIST edges;
    for (int i = 0; i < bodies.count(); ++i) {
        get_edges(bodies[i], edges);
    }
    for (int i = 0; i < edges.count(); ++i) {
        ENTITY_LIST faces;
        get_faces(edges[i], faces);
        shared += faces.count() > 1 ? 1 : 0;
    }
    return shared;
}

// Rows whose check is made another way, with the reason.
struct known_gap {
    const char* test;
    const char* row;  // corpus::test_name of the row
    const char* reason;
};

// The engine's STEP reader mends some defects as it reads: it merges the
// distinct but coincident vertices of nearly closed edges and splits faces.
// It does the same to its own STEP export of the original file, so for
// these rows the written file itself is counted instead.
constexpr const char* step_reader_mends_defects =
    "the engine's STEP reader merges coincident vertices and splits faces of this model";

// Read as given, the file's own faces measure off the mended reading on
// these rows; the faces at fault are not found yet.
constexpr const char* not_traced_as_given =
    "read as given, some faces measure short of the mended reading; not traced yet";

const known_gap known_gaps[] = {
    {"algorithms' area", "models_mesh_T106_V3_step",
     "pcurves up to 1.5 off their edges: the algorithms take the edges' projections"},
    {"step read-back", "defects_Cylinder_1_COMPOUND_brep", step_reader_mends_defects},
    {"step read-back", "defects_illCylNotched_brep", step_reader_mends_defects},
    {"step read-back", "defects_shading_wrongshape_007_brep", step_reader_mends_defects},
    {"step read-back", "defects_shading_wrongshape_008_brep", step_reader_mends_defects},
    {"step read-back", "defects_shading_wrongshape_020_brep", step_reader_mends_defects},
    {"step read-back", "defects_shading_wrongshape_022_brep", step_reader_mends_defects},
    {"area as given", "models_917_fusee_stp", not_traced_as_given},
    {"area as given", "models_SampleCrankshaft4A_stp", not_traced_as_given},
    {"area as given", "models_component8_step", not_traced_as_given},
    {"area as given", "models_mesh_T106_V3_step", not_traced_as_given},
};

// Manifest areas that the engine's default integration gets wrong, with the
// face's true area: such a row is measured adaptively and compared with that.
struct corrected_area {
    const char* row;  // corpus::test_name of the row
    double area;
};

// An extrusion of a wavy spline: the manifest's 302396449 is 1.4% short of
// 306665949, a dense midpoint sum over the original face.
const corrected_area corrected_areas[] = {
    {"defects_occSurfLinearExtrusion_brep", 306665949.0},
};

const corrected_area* correction_of(const corpus::row& r) {
    const std::string name = corpus::test_name(r);
    for (const corrected_area& c : corrected_areas) {
        if (name == c.row) {
            return &c;
        }
    }
    return nullptr;
}

const char* gap_of(const char* test, const corpus::row& r) {
    const std::string name = corpus::test_name(r);
    for (const known_gap& g : known_gaps) {
        if (std::string(g.test) == test && name == g.row) {
            return g.reason;
        }
    }
    return nullptr;
}

class CorpusModel : public testing::TestWithParam<corpus::row> {};

TEST_P(CorpusModel, CountsMatchTheManifest) {
    const corpus::row& r = GetParam();
    read_model model(r.file);
    const model_summary s = summarize_bodies(model.bodies);
    if (r.set == "loose") {
        EXPECT_EQ(s.faces, r.integer("faces"));
        EXPECT_EQ(edges_between_faces(model.bodies), 0) << "loose faces share no edge";
        return;
    }
    EXPECT_EQ(s.faces - model.report.copied_faces, r.integer("faces"));
    EXPECT_EQ(s.edges - model.report.copied_edges, r.integer("edges"));
    EXPECT_EQ(s.vertices - model.report.copied_vertices + model.report.unread_vertices,
              r.integer("vertices"));
    EXPECT_EQ(s.free_edges, r.integer("free_edges"));
    EXPECT_EQ(s.solids, r.integer("solids"));
    // The file's loose faces sit in a shell of their own in our model.
    EXPECT_EQ(s.shells - model.report.loose_face_bodies, r.integer("shells"));
}

TEST_P(CorpusModel, AreaAndVolumeMatchTheManifest) {
    const corpus::row& r = GetParam();
    read_model model(r.file);
    // A face without a surface cannot be measured: that is a fault of the
    // reading, not a reason to pass over the row.
    ASSERT_TRUE(has_concrete_geometry(model.bodies)) << "a face without surface in " << r.file;
    if (const corrected_area* c = correction_of(r)) {
        const engine_measure accurate =
            measure_with_engine(model.bodies, {.relative_accuracy = 1e-7});
        EXPECT_NEAR(accurate.area, c->area, 1e-6 * c->area) << "area against the face's own";
        return;
    }
    const engine_measure m = measure_with_engine(model.bodies);
    expect_printed_value(m.area, r.real("area"), r.real("area"), "area");
    // Loose faces enclose nothing until they are stitched.
    if (r.set != "loose") {
        expect_printed_value(m.volume, r.real("volume"), std::pow(r.real("area"), 1.5), "volume");
    }
    // The shape the algorithms work on measures the same, unless the
    // model's pcurves are off their edges.
    if (gap_of("algorithms' area", r) == nullptr) {
        const engine_measure seen =
            measure_with_engine(model.bodies, {.shape = measured_shape::as_the_algorithms_see_it});
        expect_printed_value(seen.area, r.real("area"), r.real("area"), "the algorithms' area");
    }
}

// How many instances of the entity the STEP file holds.
int step_entities(const std::string& path, const std::string& entity) {
    std::ostringstream buffer;
    buffer << std::ifstream(path).rdbuf();
    const std::string text = buffer.str();
    const std::regex instance("=\\s*" + entity + "\\s*\\(");
    return static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), instance), {}));
}

// STEP has no degenerate edges: a pole is a vertex of its loop.
void expect_step_file_counts(const std::string& path, const model_summary& s) {
    EXPECT_EQ(step_entities(path, "ADVANCED_FACE"), s.faces);
    EXPECT_EQ(step_entities(path, "EDGE_CURVE"), s.edges - s.degenerate_edges);
    EXPECT_EQ(step_entities(path, "VERTEX_POINT"), s.vertices);
}

TEST_P(CorpusModel, WriteAndReadBackKeepsTheCounts) {
    const corpus::row& r = GetParam();
    read_model model(r.file);
    // A face without a surface cannot be measured: that is a fault of the
    // reading, not a reason to pass over the row.
    ASSERT_TRUE(has_concrete_geometry(model.bodies)) << "a face without surface in " << r.file;
    const model_summary before = summarize_bodies(model.bodies);
    const std::filesystem::path dir = testing::TempDir();
    const char* step_gap = gap_of("step read-back", r);
    for (const char* ext : {".step", ".brep"}) {
        // Named after this process too: other checkouts run the same rows.
        const std::string path =
            (dir / (std::to_string(::getpid()) + "_" + corpus::test_name(r) + ext)).string();
        write_bodies(model.bodies, path);
        const bool step = std::string(ext) == ".step";
        if (step && step_gap != nullptr) {
            expect_step_file_counts(path, before);
            std::filesystem::remove(path);
            continue;
        }
        read_model again(path);
        const model_summary after = summarize_bodies(again.bodies);
        // STEP has no loose faces: each comes back as a sheet of its own.
        if (model.report.loose_face_bodies == 0 || !step) {
            EXPECT_EQ(after.bodies, before.bodies) << ext;
            EXPECT_EQ(after.shells, before.shells) << ext;
        }
        EXPECT_EQ(after.faces, before.faces) << ext;
        EXPECT_EQ(after.edges, before.edges) << ext;
        EXPECT_EQ(after.vertices, before.vertices) << ext;
        EXPECT_EQ(after.free_edges, before.free_edges) << ext;
        std::filesystem::remove(path);
    }
}

// Reading as the file gives it (without the engine's shape processing)
// for the test's scope.
struct read_as_given {
    read_as_given() : option(*find_option("exchange_read_as_given")) { option.set(1); }
    ~read_as_given() { option.reset(); }
    read_as_given(const read_as_given&) = delete;
    read_as_given& operator=(const read_as_given&) = delete;
    option_header& option;
};

// The engine's STEP translation, even without its shape processing, makes
// one vertex of two at one point (the ends of a closed edge, the meeting
// ends of neighbours in a loop), and says so.
bool translation_joined_vertices(const exchange_read_report& report) {
    for (const std::string& line : report.engine_messages) {
        if (line.find("set confused") != std::string::npos ||
            line.find("Closed Edge with TWO different Vertices") != std::string::npos) {
            return true;
        }
    }
    return false;
}

void expect_engine_raw_counts(const read_model& model, const std::string& path) {
    const corpus::raw_read_counts engine = corpus::engine_raw_read(path);
    const model_summary s = summarize_bodies(model.bodies);
    EXPECT_EQ(s.faces - model.report.copied_faces, engine.faces);
    EXPECT_EQ(s.edges - model.report.copied_edges, engine.edges);
    EXPECT_EQ(s.vertices - model.report.copied_vertices + model.report.unread_vertices,
              engine.vertices);
    EXPECT_EQ(s.free_edges, engine.free_edges);
    EXPECT_EQ(s.solids, engine.solids);
    EXPECT_EQ(s.shells - model.report.loose_face_bodies, engine.shells);
}

class CorpusExchangeFile : public testing::TestWithParam<corpus::row> {};

// Read as given, a STEP or IGES file of the corpus holds what the engine's
// own reading without its shape processing finds in it.
TEST_P(CorpusExchangeFile, ReadAsGivenCountsAsTheEnginesRawRead) {
    const read_as_given as_given;
    const read_model model(GetParam().file);
    expect_engine_raw_counts(model, GetParam().file);
}

// Read as given, a file measures what the manifest (the engine's mended
// reading) measures: the faces are the file's own, so is their area. A row
// that still falls short says why, and fails once it no longer does, so that
// its reason goes.
TEST_P(CorpusExchangeFile, ReadAsGivenMeasuresTheManifestsArea) {
    const corpus::row& r = GetParam();
    const read_as_given as_given;
    const read_model model(r.file);
    ASSERT_TRUE(has_concrete_geometry(model.bodies)) << "a face without surface in " << r.file;
    const char* reason = gap_of("area as given", r);
    if (reason == nullptr) {
        const double area = measure_with_engine(model.bodies, {.engine_check = false}).area;
        expect_printed_value(area, r.real("area"), r.real("area"), "area read as given");
        return;
    }
    bool measured_as_the_manifest = false;
    try {
        const double area = measure_with_engine(model.bodies, {.engine_check = false}).area;
        measured_as_the_manifest =
            std::abs(area - r.real("area")) <= printed_tolerance(r.real("area"), r.real("area"));
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(measured_as_the_manifest)
        << "now measures as the manifest: drop its reason (" << reason << ")";
}

class CorpusDefect : public testing::TestWithParam<corpus::row> {};

// A defect model written to STEP comes back as given with its own counts
// (STEP has no degenerate edges), where the engine's default reading would
// mend it; what the translation itself joins it reports, and then the
// model is what the engine's raw read finds in the written file.
TEST_P(CorpusDefect, StepReadBackAsGivenKeepsTheModelsCounts) {
    const corpus::row& r = GetParam();
    const read_model model(r.file);
    // A face without a surface cannot be measured: that is a fault of the
    // reading, not a reason to pass over the row.
    ASSERT_TRUE(has_concrete_geometry(model.bodies)) << "a face without surface in " << r.file;
    const model_summary before = summarize_bodies(model.bodies);
    const std::string path =
        (std::filesystem::path(testing::TempDir()) / (corpus::test_name(r) + "_as_given.step"))
            .string();
    write_bodies(model.bodies, path);
    const read_as_given as_given;
    const read_model again(path);
    if (translation_joined_vertices(again.report)) {
        expect_engine_raw_counts(again, path);
        EXPECT_LT(summarize_bodies(again.bodies).vertices, before.vertices);
    } else {
        const model_summary after = summarize_bodies(again.bodies);
        EXPECT_EQ(after.faces, before.faces);
        EXPECT_EQ(after.edges, before.edges - before.degenerate_edges);
        EXPECT_EQ(after.vertices, before.vertices);
    }
    std::filesystem::remove(path);
}

std::vector<corpus::row> rows_where(bool (*keep)(const corpus::row&)) {
    std::vector<corpus::row> rows;
    for (const corpus::row& r : corpus::all_rows()) {
        if (keep(r)) {
            rows.push_back(r);
        }
    }
    return rows;
}

bool is_exchange_file(const corpus::row& r) {
    const std::string ext = std::filesystem::path(r.file).extension().string();
    return ext == ".stp" || ext == ".step" || ext == ".igs" || ext == ".iges";
}

bool is_defect_model(const corpus::row& r) {
    return r.set == "defects" && std::filesystem::path(r.file).extension() == ".brep";
}

const auto row_name = [](const testing::TestParamInfo<corpus::row>& row_info) {
    return corpus::test_name(row_info.param);
};

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusExchangeFile,
                         testing::ValuesIn(rows_where(is_exchange_file)), row_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusExchangeFile);
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusDefect, testing::ValuesIn(rows_where(is_defect_model)),
                         row_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusDefect);

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusModel, testing::ValuesIn(corpus::all_rows()),
                         [](const testing::TestParamInfo<corpus::row>& row_info) {
                             return corpus::test_name(row_info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusModel);

TEST(Corpus, IsPresent) {
    if (corpus::corpus_dir().empty()) {
        GTEST_SKIP() << "no corpus at ../shared/corpus";
    }
    EXPECT_FALSE(corpus::all_rows().empty());
}

}  // namespace
