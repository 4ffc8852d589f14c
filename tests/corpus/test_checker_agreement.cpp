// The entity checker against the facts on the shared corpus. The engine's
// own checker is no judge here: it samples a pcurve against its edge at a
// fixed few points (the points its own shape fixing fitted the pcurves to,
// between which they part), never measures a solid's volume, and flags
// representation flags and rounding-level gaps. The facts are measured
// independently: pcurves against their edges by dense sampling, volumes by
// the engine's mass properties.

#include <gtest/gtest.h>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "platform/base/tolerances.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/corpus/corpus_manifest.hpp"
#include "tests/platform/exchange/dense_pcurve_deviation.hpp"

namespace {

using exchange_test::dense_pcurve_deviation;

// The checked bodies of one file, deleted at the end of the test, with
// their findings.
class checked_file {
  public:
    explicit checked_file(const std::string& path) : bodies_(read_bodies(path)) {
        for (int i = 0; i < bodies_.count(); ++i) {
            auto& checker = checkers_.emplace_back(std::make_unique<CHECK_ENTITY>(bodies_[i]));
            EXPECT_TRUE(checker->compute().ok());
        }
    }
    ~checked_file() {
        checkers_.clear();
        for (int i = 0; i < bodies_.count(); ++i) {
            delete_entity(bodies_[i]);
        }
    }
    checked_file(const checked_file&) = delete;
    checked_file& operator=(const checked_file&) = delete;

    const ENTITY_LIST& bodies() const { return bodies_; }
    std::vector<const CKEN*> findings(CKID id) const {
        std::vector<const CKEN*> out;
        for (const auto& checker : checkers_) {
            for (int i = 0; i < checker->get_problem_count(); ++i) {
                if (checker->get_problem(i)->get_id() == id) {
                    out.push_back(checker->get_problem(i));
                }
            }
        }
        return out;
    }
    std::map<int, int> counts() const {
        std::map<int, int> out;
        for (const auto& checker : checkers_) {
            for (int i = 0; i < checker->get_problem_count(); ++i) {
                ++out[checker->get_problem(i)->get_id()];
            }
        }
        return out;
    }

  private:
    ENTITY_LIST bodies_;
    std::vector<std::unique_ptr<CHECK_ENTITY>> checkers_;
};

double allowed_gap(const EDGE* e) {
    const double own = is_TEDGE(e) ? static_cast<const TEDGE*>(e)->get_tolerance() : 0.0;
    return own + QOR::get_resabs();
}

class CheckerAgreement : public testing::TestWithParam<corpus::row> {};

// Every pcurve the checker finds off its edge (or out of step with it) is
// so when measured densely at equal parameters, and every pcurve dense
// measurement finds off by more than a tenth of a micron past the
// tolerance is among the findings.
TEST_P(CheckerAgreement, PcurveFindingsAreTheDenselyMeasuredFaults) {
    constexpr int dense = 1000;
    constexpr int denser = 20000;
    constexpr double measurable_excess = 1e-4;
    checked_file file(GetParam().file);
    std::set<const ENTITY*> found;
    for (const CKID id : {CKID_pcurve_off_edge, CKID_pcurve_out_of_step}) {
        for (const CKEN* p : file.findings(id)) {
            found.insert(p->get_entity(0));
            const auto* c = static_cast<const COEDGE*>(p->get_entity(0));
            EXPECT_GT(dense_pcurve_deviation(c, denser), allowed_gap(c->edge()))
                << p->get_message();
        }
    }
    ENTITY_LIST coedges;
    for (int i = 0; i < file.bodies().count(); ++i) {
        get_coedges(file.bodies()[i], coedges);
    }
    int missed = 0;
    for (int i = 0; i < coedges.count(); ++i) {
        const auto* c = static_cast<const COEDGE*>(coedges[i]);
        const double excess = dense_pcurve_deviation(c, dense) - allowed_gap(c->edge());
        missed += excess > measurable_excess && found.count(c) == 0 ? 1 : 0;
    }
    EXPECT_EQ(missed, 0);
}

// The whole models only: the loose sets hold their faces again, apart,
// with the same pcurves.
INSTANTIATE_TEST_SUITE_P(Corpus, CheckerAgreement,
                         testing::ValuesIn(corpus::model_and_defect_rows()),
                         [](const testing::TestParamInfo<corpus::row>& row_info) {
                             return corpus::test_name(row_info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CheckerAgreement);

// The signed volumes of the solids the engine reads from a BREP file.
std::vector<double> engine_solid_volumes(const std::string& path) {
    TopoDS_Shape shape;
    BRep_Builder builder;
    EXPECT_TRUE(BRepTools::Read(shape, path.c_str(), builder));
    std::vector<double> volumes;
    for (TopExp_Explorer it(shape, TopAbs_SOLID); it.More(); it.Next()) {
        GProp_GProps props;
        BRepGProp::VolumeProperties(it.Current(), props);
        volumes.push_back(props.Mass());
    }
    return volumes;
}

// The models on which the two checkers disagree for a reason other than
// the pcurve fits above, each with what ours finds.
TEST(CheckerAgreement, ModelsTheEnginesCheckerJudgesOtherwise) {
    if (corpus::corpus_dir().empty()) {
        GTEST_SKIP() << "no corpus at ../shared/corpus";
    }
    const std::string defects = corpus::corpus_dir() + "/defects/";
    {
        // The engine: one shell not closed. One of the two solids' shells has
        // 35 edges that only one of its faces uses.
        checked_file file(defects + "shading_wrongshape_028.brep");
        const std::vector<const CKEN*> open = file.findings(CKID_open_shell);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0]->get_value(), 35.0);
        EXPECT_EQ(file.counts(), (std::map<int, int>{{CKID_open_shell, 1}}));
    }
    {
        // The engine's checker finds nothing, but measures one of the two
        // balls with a negative volume: it is inside out.
        const std::vector<double> volumes = engine_solid_volumes(defects + "shared_balls.brep");
        ASSERT_EQ(volumes.size(), 2u);
        EXPECT_LT(std::min(volumes[0], volumes[1]), -1000.0);
        checked_file file(defects + "shared_balls.brep");
        EXPECT_EQ(file.counts(), (std::map<int, int>{{CKID_shell_inside_out, 1}}));
    }
    {
        // The engine flags the file's same-range and same-parameter flags,
        // which say false, and the notch's slit (an edge the loop runs out
        // and back along, which it takes for an unclosed seam). Read, the
        // pcurves run in their edges' parameters and lie on them, and a slit
        // is sound in our model.
        checked_file file(defects + "illCylNotched.brep");
        EXPECT_EQ(file.counts(), (std::map<int, int>{}));
    }
    {
        // The engine's one finding is a vertex 2e-14 past its tolerance,
        // which was set to that very gap.
        checked_file file(defects + "shading_wrongshape_020.brep");
        EXPECT_TRUE(file.findings(CKID_vertex_off_edge).empty());
    }
}

}  // namespace
