// Geometry building on every model and defect row of the shared corpus: the
// rebuild of edges and vertices run on a body that no solver moved must not
// make it worse. The entity checker finds no more faults than before, and
// no face or area is lost. (The tolerant edges that the automatic driver
// makes exact before a stitch are left out: on a body that is not stitched
// afterwards they show as the gaps they hide.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/geom_bld/gb_util_rebuild.hpp"
#include "heal/veviruza/geom_bld/gmbldapi.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/construct/mass_properties.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/corpus/body_state.hpp"
#include "tests/corpus/corpus_manifest.hpp"
#include "tests/corpus/read_model.hpp"

namespace {

#ifdef VZ_SANITIZED_BUILD
constexpr int most_faces_run = 40;
#else
constexpr int most_faces_run = 1 << 30;
#endif

using corpus::body_state;
using corpus::measure;

void build_geometry(BODY* body) {
    ASSERT_EQ(zm_attach_healing_attribs(body), 1);
    outcome result;
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    ntq_geombld_options counts;
    zm_rebuild_geometry_after_solve(body, &counts);
    zm_end_geombuild(result, body);
    zm_detach_healing_attribs(body);
}

class GeomBuildCorpus : public testing::TestWithParam<corpus::row> {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

TEST_P(GeomBuildCorpus, RebuildFindsNoMoreFaultsAndLosesNoFaceOrArea) {
    const corpus::row& r = GetParam();
    corpus::read_model model(r.file);
    ASSERT_GT(model.bodies.iteration_count(), 0);
    const body_state before = measure(model.bodies);
    for (int i = 0; i < model.bodies.count(); ++i) {
        if (ENTITY* b = model.bodies[i]) {
            build_geometry(static_cast<BODY*>(b));
        }
    }
    const body_state after = measure(model.bodies);
    // The row's figures, for the table of short rows kept with the tests.
    std::printf("row %s: faults %d -> %d, faces %d -> %d, area %.6g -> %.6g (%+.4f%%)\n",
                r.file.c_str(), before.faults, after.faults, before.faces, after.faces, before.area,
                after.area,
                before.area > 0.0 ? 100.0 * (after.area - before.area) / before.area : 0.0);
    EXPECT_LE(after.faults, before.faults);
    EXPECT_EQ(after.faces, before.faces);
    EXPECT_GE(after.area, before.area * (1.0 - 1e-3));
}

INSTANTIATE_TEST_SUITE_P(Corpus, GeomBuildCorpus,
                         testing::ValuesIn(corpus::model_and_defect_rows(most_faces_run)),
                         [](const testing::TestParamInfo<corpus::row>& row_info) {
                             return corpus::test_name(row_info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GeomBuildCorpus);

}  // namespace
