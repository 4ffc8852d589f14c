// Every model of the corpus's loose set (a solid written again as faces that
// share nothing, each moved by up to the row's gap) stitched through the
// stitch API with its default tolerances must come back as the solid it was:
// the manifest's edges, vertices and shells, no free edge, its area and
// volume, every shell closed for the exchange engine too, and nothing our
// checker finds fault with that it does not find in the source solid (none
// at all for a clean source). A stitch that falls short of a row fails the
// row; only a missing corpus skips. Under the sanitizers only the smallest
// models run, to stay within the test budget.
//
// The exchange engine's own checker is not asked: it faults three of the
// source solids themselves (Zylkopf, 917_fusee, Block) as our model holds
// them, for the reasons test_checker_agreement.cpp gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "heal/veviruza/init/initheal.hpp"
#include "platform/base/options.hpp"
#include "platform/exchange/engine_measure.hpp"
#include "platform/exchange/model_summary.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/corpus/corpus_manifest.hpp"
#include "tests/corpus/loose_stitch.hpp"
#include "tests/corpus/printed_value.hpp"
#include "tests/corpus/read_model.hpp"

namespace {

#ifdef VZ_SANITIZED_BUILD
constexpr int most_faces_run = 30;
#else
constexpr int most_faces_run = 1 << 30;
#endif

std::vector<corpus::row> loose_rows() {
    std::vector<corpus::row> rows;
    for (const corpus::row& r : corpus::all_rows()) {
        if (r.set == "loose" && r.integer("faces") <= most_faces_run) {
            rows.push_back(r);
        }
    }
    return rows;
}

// Manifest counts no stitch can reach, with the reason: the stitch is held
// to the corrected count.
struct corrected_count {
    const char* model;  // the row's source
    const char* column;
    int count;
    const char* reason;
};

// The loose faces of face_recognition_sample_part were written from a reading
// of the source that merged some of its edges: their 112 vertices sit at 38
// points, and a stitch that leaves no free edge (the exchange engine's
// sewing too) gives 57 edges, where the source file itself has 72 edges and
// 68 vertices (one of them on no edge).
constexpr const char* merged_source_edges =
    "the loose faces were written from a reading of the source that merged edges";

// Block's source has four vertices between two edges that continue one
// another; the stitch API's finishing step joins the two edges at each such
// vertex of a stitched edge, as it is meant to, so the stitched solid has
// four edges and four vertices fewer than the source.
constexpr const char* joined_two_edge_vertices =
    "the stitch's finishing step joins the two edges at four vertices of the source";

const corrected_count corrected_counts[] = {
    {"face_recognition_sample_part.stp", "expected_edges", 57, merged_source_edges},
    {"face_recognition_sample_part.stp", "expected_vertices", 38, merged_source_edges},
    {"Block.stp", "expected_edges", 1580, joined_two_edge_vertices},
    {"Block.stp", "expected_vertices", 1040, joined_two_edge_vertices},
};

int expected(const corpus::row& r, const std::string& column) {
    for (const corrected_count& c : corrected_counts) {
        if (r.columns.at("source") == c.model && column == c.column) {
            testing::Test::RecordProperty("corrected_" + column, c.reason);
            return c.count;
        }
    }
    return r.integer(column);
}

double total_edge_length(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    double length = 0.0;
    for (int i = 0; i < edges.count(); ++i) {
        length += edge_length(static_cast<EDGE*>(edges[i]));
    }
    return length;
}

// Our checker's findings on some bodies, by kind: how many, and the
// largest value with one message.
struct checker_findings {
    struct kind {
        int count = 0;
        double largest = 0.0;
        std::string message;
    };
    int count = 0;
    std::map<int, kind> kinds;

    void add(BODY* body) {
        CHECK_ENTITY checker(body);
        EXPECT_TRUE(checker.compute().ok());
        for (int i = 0; i < checker.get_problem_count(); ++i) {
            const CKEN* p = checker.get_problem(i);
            kind& k = kinds[p->get_id()];
            k.largest = k.count == 0 ? p->get_value() : std::max(k.largest, p->get_value());
            k.message = p->get_message();
            ++k.count;
            ++count;
        }
    }
    // One line per kind.
    std::string text() const {
        std::ostringstream out;
        for (const auto& [id, k] : kinds) {
            out << "\n  " << k.count << " x " << id << ", largest " << k.largest << ", e.g. "
                << k.message;
        }
        return out.str();
    }
};

// The findings on the solid a row's loose faces came from, read once per
// source. The loose faces were written from the exchange engine's processed
// reading of the source (so were the manifest's expected counts), so the
// source is read that way too, whatever the reader's default. Some sources
// are not clean for our checker even so (edges and pcurves of the file's own
// off their faces beyond the tolerances the file gives).
const checker_findings& source_findings(const corpus::row& r) {
    static std::map<std::string, checker_findings> read;
    const std::string& source = r.columns.at("source");
    auto found = read.find(source);
    if (found == read.end()) {
        const option_saver processed(*find_option("exchange_read_as_given"), 0);
        corpus::read_model model(corpus::corpus_dir() + "/models/" + source);
        checker_findings findings;
        for (int i = 0; i < model.bodies.count(); ++i) {
            findings.add(static_cast<BODY*>(model.bodies[i]));
        }
        found = read.emplace(source, findings).first;
    }
    return found->second;
}

// The stitched solid of a clean source must be clean. One of a source with
// findings may keep findings only of the kinds the source has, no more of
// each than the source, and none beyond the source's largest by more than
// the faces were moved apart (each by up to the gap): a finding of another
// kind, or a worse one, is the stitch's own.
void expect_no_findings_of_the_stitch(const checker_findings& stitched,
                                      const checker_findings& source, double gap) {
    if (source.count == 0) {
        EXPECT_EQ(stitched.count, 0) << "our checker finds:" << stitched.text();
        return;
    }
    for (const auto& [id, k] : stitched.kinds) {
        const auto in_source = source.kinds.find(id);
        if (in_source == source.kinds.end()) {
            ADD_FAILURE() << "a kind of finding the source does not have: " << k.count << " x "
                          << id << ", e.g. " << k.message;
            continue;
        }
        EXPECT_LE(k.count, in_source->second.count) << "findings of kind " << id;
        EXPECT_LE(k.largest, in_source->second.largest + 2.0 * gap)
            << "findings of kind " << id << ", e.g. " << k.message;
    }
}

class LooseStitch : public testing::TestWithParam<corpus::row> {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

TEST_P(LooseStitch, StitchesBackTheSolidItCameFrom) {
    const corpus::row& r = GetParam();
    corpus::read_model model(r.file);
    ASSERT_EQ(model.bodies.count(), 1) << "loose faces come in as one sheet body";
    BODY* body = static_cast<BODY*>(model.bodies[0]);
    const corpus::loose_stitch stitched = corpus::stitch_loose_faces(body);
    model.bodies.clear();
    model.bodies.add(body);
    ASSERT_TRUE(stitched.result.ok()) << stitched.result.message();

    const model_summary s = summarize_bodies(model.bodies);
    EXPECT_EQ(s.faces, r.integer("faces"));
    EXPECT_EQ(s.edges, expected(r, "expected_edges"));
    EXPECT_EQ(s.vertices, expected(r, "expected_vertices"));
    EXPECT_EQ(s.shells, expected(r, "expected_shells"));
    EXPECT_EQ(s.free_edges, 0);

    checker_findings findings;
    findings.add(body);
    const checker_findings& in_source = source_findings(r);
    expect_no_findings_of_the_stitch(findings, in_source, r.real("gap"));

    const engine_measure m = measure_with_engine(model.bodies, {.engine_check = false});
    EXPECT_EQ(m.closed_shells, m.shells) << "shells the exchange engine finds open";
    // Each face was moved by up to the gap before the stitch: the volume
    // may change by the faces' area times the gap, and the area by the
    // length of the face boundaries (each edge bounds two faces) times it.
    const double gap = r.real("gap");
    const double area = r.real("area");
    const double area_shift = 2.0 * total_edge_length(body) * gap;
    const double volume_shift = area * gap;
    corpus::expect_printed_value(m.area, area, area, "area", area_shift);
    corpus::expect_printed_value(m.volume, r.real("volume"), std::pow(area, 1.5), "volume",
                                 volume_shift);

    // What the row reached, for a table of every row (--gtest_output=json).
    RecordProperty("edges", s.edges);
    RecordProperty("degenerate_edges", s.degenerate_edges);
    RecordProperty("vertices", s.vertices);
    RecordProperty("shells", s.shells);
    RecordProperty("free_edges", s.free_edges);
    RecordProperty("findings", findings.count);
    RecordProperty("source_findings", in_source.count);
    RecordProperty("open_shells", m.shells - m.closed_shells);
    RecordProperty("area", std::to_string(m.area));
    RecordProperty("volume", std::to_string(m.volume));
}

INSTANTIATE_TEST_SUITE_P(Corpus, LooseStitch, testing::ValuesIn(loose_rows()),
                         [](const testing::TestParamInfo<corpus::row>& row_info) {
                             return corpus::test_name(row_info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LooseStitch);

}  // namespace
