// Every model of the shared corpus is read, counted and measured against its
// manifest row, then written to STEP and BREP and read back.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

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

const known_gap known_gaps[] = {
    {"algorithms' area, mended", "models_mesh_T106_V3_step",
     "the engine's processing leaves pcurves up to 1.5 off their edges: the algorithms take the "
     "edges' projections"},
};

// The manifest counts what the engine's shape processing makes of a file.
// Read as given, these files hold something else, so their counts are the
// engine's own reading of the file without that processing.
struct raw_counted_row {
    const char* row;  // corpus::test_name of the row
    const char* reason;
};

constexpr const char* pole_edges =
    "the file closes faces at poles and apexes with a vertex alone; the engine's processing "
    "adds a degenerate edge at each";

const raw_counted_row raw_counted_rows[] = {
    {"models_917_fusee_stp", pole_edges},
    {"models_Block_stp", pole_edges},
    {"models_Kurbelwelle_stp", pole_edges},
    {"models_SampleCrankshaft4A_stp", pole_edges},
    {"models_cube_filet_stp", pole_edges},
    {"models_model1_igs", pole_edges},
    {"models_cube1000_igs",
     "the file gives each edge of its trimmed faces two vertices of its own; the engine's "
     "processing joins them at their points (24 vertices where the file has 48)"},
    {"models_face_recognition_sample_part_stp",
     "the file bounds a face on a periodic surface without a seam; the engine's processing "
     "adds one"},
    {"models_part_step",
     "the file bounds faces on periodic surfaces without seams; the engine's processing adds "
     "them and splits their closed edges (4 edges and 2 vertices more)"},
};

// The entry of a table whose entries name their rows (corpus::test_name),
// or null.
template <class Entry, std::size_t N>
const Entry* entry_of(const Entry (&table)[N], const corpus::row& r) {
    const std::string name = corpus::test_name(r);
    for (const Entry& e : table) {
        if (name == e.row) {
            return &e;
        }
    }
    return nullptr;
}

const char* raw_counted_reason(const corpus::row& r) {
    const raw_counted_row* c = entry_of(raw_counted_rows, r);
    return c != nullptr ? c->reason : nullptr;
}

option_header& as_given_option() {
    return *find_option("exchange_read_as_given");
}

bool is_exchange_file(const corpus::row& r) {
    const std::string ext = std::filesystem::path(r.file).extension().string();
    return ext == ".stp" || ext == ".step" || ext == ".igs" || ext == ".iges";
}

// Whether reading, as the option stands, gives this row's file as given.
bool read_as_given(const corpus::row& r) {
    return is_exchange_file(r) && as_given_option().count() != 0;
}

// Whether reading, as the option stands, gives this row's file as the
// engine's shape processing mends it.
bool read_mended(const corpus::row& r) {
    return is_exchange_file(r) && !read_as_given(r);
}

// Counted as the manifest counts them, against the engine's own reading of
// the file without its shape processing.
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
    if (const char* reason = raw_counted_reason(r); reason != nullptr && read_as_given(r)) {
        RecordProperty("counted_as_the_engines_raw_read", reason);
        expect_engine_raw_counts(model, r.file);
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

// Read as given (as a BREP file always is), a file's faces are its own, and so
// are their measures; on some rows they are not the manifest's (the engine's
// mended reading measured by its default rule), for reasons of the file or of
// the manifest, and the row gives what the file measures.
struct measured_otherwise {
    const char* row;  // corpus::test_name of the row
    // Above 0, the row is integrated adaptively to this; else by the
    // engine's default rule.
    double relative_accuracy;
    // Above 0, the file's area, to the relative tolerance; else the
    // manifest's.
    double area;
    double area_tolerance;
    // Above 0, the file's volume, agreeing as a printed value; else the
    // manifest's.
    double volume;
    // Faces whose loops the file runs against them: they measure negative,
    // and count with their size.
    int faces_against_their_loops;
    const char* reason;
};

const measured_otherwise measured_otherwise_rows[] = {
    {"defects_occSurfLinearExtrusion_brep", 1e-7, 306665949.0, 1e-6, 0.0, 0,
     "an extrusion of a wavy spline: the manifest's 302396449 is 1.4% short of 306665949, a dense "
     "midpoint sum over the original face"},
    {"defects_shading_wrongshape_006_brep", 0.0, 0.0, 0.0, 0.0, 1,
     "one face, too small to move the printed area, whose loop the model runs against it"},
    {"defects_shading_wrongshape_007_brep", 0.0, 9932.36, 1e-6, 0.0, 1,
     "one face of 0.23 whose loop the model runs against it, counted negative in the manifest's "
     "9931.9"},
    {"models_917_fusee_stp", 1e-7, 107550.08, 1e-6, 440292.0, 0,
     "the manifest's 107558 and 441061 are the default rule's on the mended reading, which "
     "measures 107550.095 and 440404 adaptively; the file measures 107550.087 and encloses "
     "440292, 112 less, through its pcurves' gaps (the engine's checker finds 154 faults in it, "
     "20 in the mended reading)"},
    {"models_component8_step", 1e-7, 6365.4853, 2e-6, 18384.57, 0,
     "the manifest's 6368.8 and 18388.5 are the default rule's, 5e-4 and 2e-4 over; the mended "
     "reading measures 6365.476 adaptively, its projections up to 4e-4 off their edges"},
    {"models_SampleCrankshaft4A_stp", 0.0, 0.0, 0.0, 1.89702e6, 1,
     "one spline face whose loop the file runs against it, which the mended reading turns; it "
     "counts its part of the volume the wrong way"},
    {"models_mesh_T106_V3_step", 1e-7, 253142.0, 1e-4, 0.0, 4,
     "the file gives each of its sheets' faces twice, both ways round, and four with their loops "
     "against them; the manifest's 264615 is the default rule's, 4% over on the two spline faces. "
     "253142 is the engine's raw reading with its own projections, measured adaptively, as close "
     "as edges lying up to 0.027 off their surfaces fix it"},
};

// The row's entry, where its file is read as given and measures otherwise
// than its manifest row; else null.
const measured_otherwise* measured_otherwise_of(const corpus::row& r) {
    return read_mended(r) ? nullptr : entry_of(measured_otherwise_rows, r);
}

// The row measured as it is read: each face counted whichever way its loops
// run, by the rule its entry gives.
engine_measure measure_row(const read_model& model, const measured_otherwise* listed,
                           measured_shape shape) {
    return measure_with_engine(
        model.bodies, {.relative_accuracy = listed != nullptr ? listed->relative_accuracy : 0.0,
                       .shape = shape,
                       .engine_check = false,
                       .per_face = true});
}

void expect_row_area(const engine_measure& m, const corpus::row& r,
                     const measured_otherwise* listed, const char* what) {
    EXPECT_EQ(m.negative_faces, listed != nullptr ? listed->faces_against_their_loops : 0) << what;
    if (listed != nullptr && listed->area > 0.0) {
        EXPECT_NEAR(m.unsigned_area, listed->area, listed->area_tolerance * listed->area)
            << what << ": " << listed->reason;
    } else {
        expect_printed_value(m.unsigned_area, r.real("area"), r.real("area"), what);
    }
}

// The row's area and volume, and the area of the shape the algorithms work
// on, as the file is read now.
void expect_row_measures(const corpus::row& r) {
    read_model model(r.file);
    // A face without a surface cannot be measured: that is a fault of the
    // reading, not a reason to pass over the row.
    ASSERT_TRUE(has_concrete_geometry(model.bodies)) << "a face without surface in " << r.file;
    const measured_otherwise* listed = measured_otherwise_of(r);
    if (listed != nullptr) {
        testing::Test::RecordProperty("measured_otherwise", listed->reason);
    }
    const engine_measure m = measure_row(model, listed, measured_shape::as_written);
    expect_row_area(m, r, listed, "area");
    // Loose faces enclose nothing until they are stitched.
    if (r.set != "loose") {
        const double volume =
            listed != nullptr && listed->volume > 0.0 ? listed->volume : r.real("volume");
        expect_printed_value(m.volume, volume, std::pow(r.real("area"), 1.5), "volume");
    }
    // The shape the algorithms work on measures the same, unless the
    // model's pcurves are off their edges.
    if (!read_mended(r) || gap_of("algorithms' area, mended", r) == nullptr) {
        expect_row_area(measure_row(model, listed, measured_shape::as_the_algorithms_see_it), r,
                        listed, "the algorithms' area");
    }
}

// As reading stands, and, for a STEP or IGES file while reading mends it
// through the engine, as given too.
TEST_P(CorpusModel, AreaAndVolumeMatchTheManifest) {
    const corpus::row& r = GetParam();
    expect_row_measures(r);
    if (read_mended(r)) {
        SCOPED_TRACE("read as given");
        const option_saver as_given(as_given_option(), 1);
        expect_row_measures(r);
    }
}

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

// A model read back holds what it held, `edges` edges among it.
void expect_counts_kept(const model_summary& before, const model_summary& after, int edges) {
    EXPECT_EQ(after.bodies, before.bodies);
    EXPECT_EQ(after.shells, before.shells);
    EXPECT_EQ(after.faces, before.faces);
    EXPECT_EQ(after.edges, edges);
    EXPECT_EQ(after.vertices, before.vertices);
    EXPECT_EQ(after.free_edges, before.free_edges);
}

// Written to STEP and read back as given, a model keeps its own counts: STEP
// has no degenerate edges (a pole is a vertex of its loop), and loose faces
// come back in the one shell they were written as. What the translation
// itself joins it reports, and then the model is what the engine's raw read
// finds in the written file.
void expect_step_read_back_as_given(const model_summary& before, const std::string& path) {
    const option_saver as_given(as_given_option(), 1);
    const read_model again(path);
    const model_summary after = summarize_bodies(again.bodies);
    if (translation_joined_vertices(again.report)) {
        expect_engine_raw_counts(again, path);
        EXPECT_LT(after.vertices, before.vertices);
        return;
    }
    expect_counts_kept(before, after, before.edges - before.degenerate_edges);
}

TEST_P(CorpusModel, WriteAndReadBackKeepsTheCounts) {
    const corpus::row& r = GetParam();
    read_model model(r.file);
    // A face without a surface cannot be measured: that is a fault of the
    // reading, not a reason to pass over the row.
    ASSERT_TRUE(has_concrete_geometry(model.bodies)) << "a face without surface in " << r.file;
    const model_summary before = summarize_bodies(model.bodies);
    // Named after this process too: other checkouts run the same rows.
    const std::string stem = (std::filesystem::path(testing::TempDir()) /
                              (std::to_string(::getpid()) + "_" + corpus::test_name(r)))
                                 .string();
    {
        const std::string path = stem + ".brep";
        write_bodies(model.bodies, path);
        const read_model again(path);
        expect_counts_kept(before, summarize_bodies(again.bodies), before.edges);
        std::filesystem::remove(path);
    }
    const std::string path = stem + ".step";
    write_bodies(model.bodies, path);
    {
        SCOPED_TRACE("STEP read back as given");
        expect_step_read_back_as_given(before, path);
    }
    std::filesystem::remove(path);
}

class CorpusExchangeFile : public testing::TestWithParam<corpus::row> {};

// Read as given, a STEP or IGES file of the corpus holds what the engine's
// own reading without its shape processing finds in it.
TEST_P(CorpusExchangeFile, ReadAsGivenCountsAsTheEnginesRawRead) {
    const option_saver as_given(as_given_option(), 1);
    const read_model model(GetParam().file);
    expect_engine_raw_counts(model, GetParam().file);
}

// The rows counted as the engine's raw read are exactly those whose file,
// read without the engine's shape processing, counts otherwise than the
// manifest: a row whose file comes to count as the manifest leaves the list.
TEST_P(CorpusExchangeFile, RawReadDiffersFromTheManifestOnTheListedRowsOnly) {
    const corpus::row& r = GetParam();
    const corpus::raw_read_counts engine = corpus::engine_raw_read(r.file);
    const bool as_manifest =
        engine.faces == r.integer("faces") && engine.edges == r.integer("edges") &&
        engine.vertices == r.integer("vertices") && engine.free_edges == r.integer("free_edges") &&
        engine.solids == r.integer("solids") && engine.shells == r.integer("shells");
    const char* reason = raw_counted_reason(r);
    EXPECT_EQ(as_manifest, reason == nullptr) << (reason != nullptr ? reason : "not listed");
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

const auto row_name = [](const testing::TestParamInfo<corpus::row>& row_info) {
    return corpus::test_name(row_info.param);
};

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusExchangeFile,
                         testing::ValuesIn(rows_where(is_exchange_file)), row_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusExchangeFile);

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
