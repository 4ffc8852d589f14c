// Whether a tangential edge between analytic faces is already healed: the
// solver's test that the two faces already touch, and the edge attribute's
// answer that combines it with the healing state and the G1 check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/attrib/preheal_analysis.hpp"
#include "heal/veviruza/solver/edge_tangency.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"
#include "tests/heal/solver/solver_fixtures.hpp"
#include "tests/heal/stitch/geom_utl_fixtures.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"
#include "tests/heal/topclean/topclean_fixtures.hpp"

namespace {

using solver_test::line_of;
using solver_test::marked;
using namespace kernel_test;
using namespace stitch_test;
using namespace topclean_test;
using geom_utl_test::save_of;

TEST(EdgeG1Healed, AnswersByTangencySolveAndHealingState) {
    struct row {
        const char* name;
        BODY* (*make)();
        bool box;       // the block's edge along x, else the line of cylinder and plane
        bool computed;  // the edge's geometry already rebuilt in this run
        int already_tangent;
        int healed;
    };
    const std::vector<row> rows = {
        {"box edge: not tangential, nothing to heal", [] { return make_block_with_geometry(); },
         true, false, 0, 1},
        {"plane tangent to the cylinder", [] { return cylinder_and_plane(0.0); }, false, false, 1,
         1},
        {"cylinder lifted off the plane", [] { return cylinder_and_plane(0.0, 0.001); }, false,
         false, 0, 0},
        // Rebuilt edges need no healing: the solve alone then refuses.
        {"lifted cylinder, edge rebuilt", [] { return cylinder_and_plane(0.0, 0.001); }, false,
         true, 0, 0},
        {"lifted beyond any move", [] { return cylinder_and_plane(0.0, 0.5); }, false, true, 0, 0},
        // Turned about the line the plane stays at the cylinder's radius,
        // so the solve holds; its normals differ by 1e-5, within the
        // tangency tolerance but not within resnor.
        {"plane tilted about the line", [] { return cylinder_and_plane(1e-5); }, false, false, 1,
         0},
    };
    for (const row& r : rows) {
        BODY* body = marked(r.make());
        EDGE* edge = r.box ? edge_between(body, {0, 0, 0}, {1, 0, 0}) : line_of(body);
        ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = find_edge_geombuild_attrib(edge);
        ASSERT_NE(a, nullptr) << r.name;
        if (r.computed) {
            a->set_computed(1);
        }
        EXPECT_EQ(zm_edge_faces_already_tangent(edge), r.already_tangent) << r.name;
        EXPECT_EQ(a->is_analytic_edge_G1_healed(), r.healed) << r.name;
        delete_model(body);
    }
}

TEST(EdgeG1Healed, ThePreHealAnalysisCountsAnEdgeOnItsFacesThatIsNotHealed) {
    for (const double tilt : {0.0, 1e-5}) {
        BODY* body = marked(cylinder_and_plane(tilt));
        ntq_anal_geometry_results r;
        zm_analyze_geometry_for_body(body, &r);
        EXPECT_EQ(r.on_faces_not_g1_healed, tilt == 0.0 ? 0 : 1) << "tilt " << tilt;
        delete_model(body);
    }
}

TEST(EdgeG1Healed, TheSolveTakesTheBodysAnalyticSettings) {
    BODY* body = marked(cylinder_and_plane(0.0, 0.001));
    EDGE* edge = line_of(body);
    find_edge_geombuild_attrib(edge)->set_computed(1);
    auto* analytic = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    analytic->solver_globals_for_change().same_point_tol = 0.01;
    EXPECT_EQ(zm_edge_faces_already_tangent(edge), 1) << "a gap of 0.001 counts as touching";
    EXPECT_EQ(find_edge_geombuild_attrib(edge)->is_analytic_edge_G1_healed(), 1);
    delete_model(body);
}

TEST(EdgeG1Healed, ChangesNoGeometry) {
    for (double lift : {0.0, 0.001}) {
        BODY* body = marked(cylinder_and_plane(0.0, lift));
        EDGE* edge = line_of(body);
        const std::string before = save_of(body);
        zm_edge_faces_already_tangent(edge);
        find_edge_geombuild_attrib(edge)->is_analytic_edge_G1_healed();
        EXPECT_EQ(save_of(body), before) << "lift " << lift;
        delete_model(body);
    }
}

TEST(EdgeG1Healed, AnEdgeWithoutPartnerIsNeverAlreadyTangent) {
    EXPECT_EQ(zm_edge_faces_already_tangent(nullptr), 0);
    BODY* sheet = make_grid_sheet(1, 1, true);
    EXPECT_EQ(zm_edge_faces_already_tangent(edge_between(sheet, {0, 0, 0}, {1, 0, 0})), 0);
    delete_model(sheet);
}

}  // namespace
