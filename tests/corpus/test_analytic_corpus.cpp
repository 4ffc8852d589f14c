// The analytic solver on every model and defect row of the shared corpus,
// driven by its aggregate as a caller drives it: the body marked for
// healing, the aggregate attached, analyse, calculate. On bodies as they
// come from their files the stages must change nothing that was already
// exact and lose nothing:
// - the entity checker finds no more faults than before;
// - no face is lost and the faces' area stays;
// - every edge between analytic faces that was G1 by measure still is;
// - when analyse finds nothing to solve, no face's surface moves.
// On the rows where the rebuild of edges and vertices that ends every run
// falls short by itself, the run is judged against the rebuild run alone.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util_rebuild.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/topclean/edge_g1.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/construct/mass_properties.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/corpus/body_state.hpp"
#include "tests/corpus/corpus_manifest.hpp"
#include "tests/corpus/read_model.hpp"

namespace {

// The normals of the two faces of a G1 edge agree to this at its samples.
constexpr double g1_tol = 1e-6;

using corpus::body_state;
using corpus::measure;

// The edges between two analytic faces that are G1 by measure.
std::vector<EDGE*> g1_analytic_edges(BODY* body) {
    std::vector<EDGE*> g1;
    ENTITY_LIST edges;
    get_edges(body, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e != nullptr && zm_is_analytic_analytic_edge(e) != 0 &&
            zm_check_edge_g1(e, 1, g1_tol, nullptr, nullptr) != 0) {
            g1.push_back(e);
        }
    }
    return g1;
}

// The faces' surfaces as they were, to tell which moved.
struct surface_record {
    FACE* face;
    std::unique_ptr<surface> equation;
};

std::vector<surface_record> surfaces_of(BODY* body) {
    std::vector<surface_record> records;
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (f->geometry() != nullptr && f->geometry()->has_equation()) {
            records.push_back({f, std::unique_ptr<surface>(f->geometry()->equation().make_copy())});
        }
    }
    return records;
}

int moved_surfaces(const std::vector<surface_record>& records) {
    int moved = 0;
    for (const surface_record& r : records) {
        const SURFACE* now = r.face->geometry();
        moved += now == nullptr || !now->has_equation() || !(now->equation() == *r.equation);
    }
    return moved;
}

// What one body's run did.
struct run_report {
    bool solving_needed = false;
    int surfaces_moved = 0;
    int g1_edges_lost = 0;
};

run_report solve(BODY* body) {
    run_report report;
    EXPECT_EQ(zm_attach_healing_attribs(body), 1);
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    const std::vector<EDGE*> g1_before = g1_analytic_edges(body);
    const std::vector<surface_record> surfaces = surfaces_of(body);
    auto* aggregate = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    aggregate->analyze();
    report.solving_needed =
        aggregate->solver_globals().do_tangent_snapping != 0 || aggregate->do_unstable() != 0;
    aggregate->calculate();
    EXPECT_NE(aggregate->stages_performed() & ZM_ANALYTIC_REBUILD, 0u);
    report.surfaces_moved = moved_surfaces(surfaces);
    for (EDGE* e : g1_before) {
        // An edge the rebuild merged into its neighbour is gone, not worse.
        if (!e->is_lost() && zm_check_edge_g1(e, 1, g1_tol, nullptr, nullptr) == 0) {
            ++report.g1_edges_lost;
        }
    }
    zm_detach_healing_attribs(body);
    return report;
}

// The rebuild alone, as the last stage runs it, on a body no solver moved.
void rebuild_only(BODY* body) {
    EXPECT_EQ(zm_attach_healing_attribs(body), 1);
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    ntq_geombld_options counts;
    zm_rebuild_geometry_after_solve(body, &counts);
    zm_detach_healing_attribs(body);
}

// Rows on which the rebuild run alone adds checker findings or loses area,
// with what it does there.
struct rebuild_gap {
    const char* row;  // corpus::test_name of the row
    const char* reason;
};

const rebuild_gap rebuild_gaps[] = {
    {"models_SampleCrankshaft4A_stp", "the rebuild loses an eighth of a percent of the area"},
    {"defects_non_manifold_01_brep",
     "the rebuild adds a finding and loses a twelfth of the area of the non-manifold body"},
    {"defects_shading_wrongshape_008_brep", "the rebuild adds a finding"},
};

const char* rebuild_gap_of(const corpus::row& r) {
    const std::string name = corpus::test_name(r);
    for (const rebuild_gap& g : rebuild_gaps) {
        if (name == g.row) {
            return g.reason;
        }
    }
    return nullptr;
}

// What a run is held to: the reading, or where the rebuild falls short by
// itself, the rebuild alone on a fresh reading.
body_state reference_of(const corpus::row& r, const body_state& reading) {
    const char* gap = rebuild_gap_of(r);
    if (gap == nullptr) {
        return reading;
    }
    testing::Test::RecordProperty("rebuild_gap", gap);
    corpus::read_model model(r.file);
    for (int i = 0; i < model.bodies.count(); ++i) {
        if (auto* b = static_cast<BODY*>(model.bodies[i])) {
            rebuild_only(b);
        }
    }
    return measure(model.bodies);
}

class AnalyticCorpus : public testing::TestWithParam<corpus::row> {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

TEST_P(AnalyticCorpus, StagesKeepWhatWasExactAndLoseNoFaceOrArea) {
    const corpus::row& r = GetParam();
    corpus::read_model model(r.file);
    ASSERT_GT(model.bodies.iteration_count(), 0);
    const body_state before = measure(model.bodies);
    for (int i = 0; i < model.bodies.count(); ++i) {
        auto* b = static_cast<BODY*>(model.bodies[i]);
        if (b == nullptr) {
            continue;
        }
        SCOPED_TRACE("body " + std::to_string(i));
        const run_report report = solve(b);
        EXPECT_EQ(report.g1_edges_lost, 0);
        if (!report.solving_needed) {
            EXPECT_EQ(report.surfaces_moved, 0);
        }
    }
    const body_state after = measure(model.bodies);
    const body_state reference = reference_of(r, before);
    EXPECT_LE(after.faults, reference.faults);
    EXPECT_EQ(after.faces, before.faces);
    EXPECT_GE(after.area, reference.area * (1.0 - 1e-3));
}

INSTANTIATE_TEST_SUITE_P(Corpus, AnalyticCorpus, testing::ValuesIn(corpus::model_and_defect_rows()),
                         [](const testing::TestParamInfo<corpus::row>& row_info) {
                             return corpus::test_name(row_info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AnalyticCorpus);

}  // namespace
