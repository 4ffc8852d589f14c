// The stitch interface end to end on a few loose rows of the shared corpus:
// each solid, written as loose faces moved apart by up to its gap, comes
// back whole with the edges, vertices and shells it had. The corpus
// harness runs every row; these few stand for the interface's own path.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "heal/veviruza/SDK/trv_heal_stitch.hpp"
#include "platform/exchange/model_summary.hpp"
#include "tests/corpus/corpus_manifest.hpp"
#include "tests/corpus/read_model.hpp"
#include "tests/heal/heal_api/stitch_api_fixtures.hpp"

namespace {

using LooseCorpusStitch = stitch_api_test::healing_test;

TEST_F(LooseCorpusStitch, AFewLooseRowsStitchBackToTheirSolids) {
    if (corpus::corpus_dir().empty()) {
        GTEST_SKIP() << "no shared corpus";
    }
    const char* const files[] = {"component8_gap0.brep", "part_gap1e-5.brep", "Zylkopf_gap0.brep"};
    int found = 0;
    for (const corpus::row& r : corpus::all_rows()) {
        if (r.set != "loose" || std::find(std::begin(files), std::end(files),
                                          r.columns.at("file")) == std::end(files)) {
            continue;
        }
        SCOPED_TRACE(r.file);
        ++found;
        corpus::read_model model(r.file);
        ASSERT_EQ(model.bodies.iteration_count(), 1);
        BODY* body = static_cast<BODY*>(model.bodies[0]);
        TRV_HEAL_STITCH trv(body, -1.0);
        EXPECT_EQ(trv.do_stitch(), TRV_HEAL_STITCH::stitch_result_solid);
        EXPECT_EQ(trv.get_stitch_result(), body);
        const model_summary s = summarize_bodies(model.bodies);
        EXPECT_EQ(s.free_edges, 0);
        EXPECT_EQ(s.edges, r.integer("expected_edges"));
        EXPECT_EQ(s.vertices, r.integer("expected_vertices"));
        EXPECT_EQ(s.shells, r.integer("expected_shells"));
        EXPECT_EQ(s.solids, 1);
    }
    EXPECT_EQ(found, 3);
}

}  // namespace
