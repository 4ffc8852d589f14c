// The stitch analysis (maximum tolerance from the input's box, the kind of
// stitch, the user's maximum) and the geometry analysis of a marked body.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/attrib/preheal_analysis.hpp"
#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/base/options.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// The analysis records its tolerance in the thread's healing context, which
// lives while the component is started.
class StitchAnalysis : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test measures anything while
    // healing is not started. TearDown still runs afterwards.
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

// Both records are kept because the analysis writes to both: the box diagonal comes back in the
// options, the tolerances and the kind of stitch in the results.
struct analysis {
    ntq_anal_stitch_results results;
    ntq_stitch_options options;
};

analysis analyse(ENTITY_LIST& list, double options_max = 1.0) {
    analysis a;
    // This maximum matters only for large inputs. In the table below it decides the result at
    // diagonals 10 and 100 but leaves a diagonal of 5 at 0.1.
    a.options.max_tol = options_max;
    ntq_analyze_stitch(list, &a.results, &a.options);
    return a;
}

// A body whose box diagonal is d: a block of length d and negligible width
// and height, so that the diagonal is d to the last bit.
BODY* body_of_diagonal(double d) {
    // For the smallest row the squares are 2.5e-5 for the length and 2e-24 for the other two sides
    // together. Their ratio is 8e-20, far below what a double can resolve, so the thin sides
    // vanish from the sum.
    return make_block_with_geometry(d, 1e-12, 1e-12);
}

TEST_F(StitchAnalysis, MaximumToleranceFollowsTheBoxDiagonal) {
    struct row {
        double diagonal;
        double options_max;
        double expected_max;
    };
    // The maximum steps up by ten with the size of the box until the caller's own maximum takes
    // over. A diagonal of 1.0 already gets 0.1, and one of 10.0 already gets the options' value.
    // The pair of rows at 5.0 shows that a smaller options maximum of 0.05 does not pull the 0.1
    // down.
    const std::vector<row> rows = {
        {0.005, 1.0, 1e-4}, {0.05, 1.0, 1e-3}, {0.5, 1.0, 0.01}, {1.0, 1.0, 0.1},
        {5.0, 1.0, 0.1},    {5.0, 0.05, 0.1},  {10.0, 1.0, 1.0}, {100.0, 3.0, 3.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.diagonal);
        BODY* body = body_of_diagonal(r.diagonal);
        ENTITY_LIST list;
        list.add(body);
        const analysis a = analyse(list, r.options_max);
        // The diagonal goes through a square root and may differ in the last bits, so it is
        // compared with a small allowance. The tolerances are compared exactly.
        EXPECT_DOUBLE_EQ(a.options.box_diagonal, r.diagonal);
        EXPECT_EQ(a.results.max_tol, r.expected_max);
        EXPECT_EQ(a.results.min_tol, a.options.min_tol);
        EXPECT_EQ(a.results.user_max, 0);
        // The tolerance kept for the thread must agree with the one in the results, since later
        // steps can read either.
        EXPECT_EQ(ntq_get_stitch_tolerance(), r.expected_max);
        delete_model(body);
    }
}

// Each row builds its input, names what it expects, and cleans up.
struct type_row {
    // The input function pushes each body it makes into the vector and returns the entities to
    // analyse. These may be mere faces of those bodies, so the bodies have to live until the
    // analysis is done.
    const char* what;
    std::function<ENTITY_LIST(std::vector<BODY*>&)> input;
    int expected_type;
};

ENTITY_LIST faces_of(BODY* body, int count) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    ENTITY_LIST some;
    // Takes the first faces in the order get_faces gives them. The count must not exceed the
    // number of faces in the body, as no bound is checked here.
    for (int i = 0; i < count; ++i) {
        some.add(faces[i]);
    }
    return some;
}

// The six faces of a box, each taken out into a body of its own.
ENTITY_LIST six_single_face_bodies(std::vector<BODY*>& owned) {
    BODY* box = make_loose_box();
    owned.push_back(box);
    ENTITY_LIST faces;
    // The faces are collected before the first one is taken out, so the loop walks a fixed list
    // while the box loses its faces.
    get_faces(box, faces);
    ENTITY_LIST bodies;
    for (int i = 0; i < faces.count(); ++i) {
        BODY* single = nullptr;
        // EXPECT is used because ASSERT needs a function returning void.
        EXPECT_TRUE(api_unhook_face(static_cast<FACE*>(faces[i]), single).ok());
        owned.push_back(single);
        bodies.add(single);
    }
    return bodies;
}

TEST_F(StitchAnalysis, KindOfStitchFollowsTheInput) {
    // Loose faces and single-face bodies give 2, a body with connected faces and open edges gives
    // 1, and 0 means there is nothing to stitch. The mixed row matters most: three loose faces
    // alone give 2 and a closed block alone gives 0, but together they give 1.
    const std::vector<type_row> rows = {
        {"one face",
         [](std::vector<BODY*>& owned) {
             owned.push_back(make_grid_sheet(1, 1));
             return faces_of(owned.back(), 1);
         },
         0},
        {"a 3 x 4 sheet",
         [](std::vector<BODY*>& owned) {
             owned.push_back(make_grid_sheet(3, 4));
             ENTITY_LIST l;
             l.add(owned.back());
             return l;
         },
         1},
        {"three loose faces",
         [](std::vector<BODY*>& owned) {
             owned.push_back(make_loose_box());
             return faces_of(owned.back(), 3);
         },
         2},
        {"three loose faces and a closed block",
         [](std::vector<BODY*>& owned) {
             owned.push_back(make_loose_box());
             ENTITY_LIST l = faces_of(owned.back(), 3);
             owned.push_back(make_block_with_geometry());
             l.add(owned.back());
             return l;
         },
         1},
        {"a closed block alone",
         [](std::vector<BODY*>& owned) {
             owned.push_back(make_block_with_geometry());
             ENTITY_LIST l;
             l.add(owned.back());
             return l;
         },
         0},
        {"an open box",
         [](std::vector<BODY*>& owned) {
             owned.push_back(make_open_block());
             ENTITY_LIST l;
             l.add(owned.back());
             return l;
         },
         1},
        {"six single-face bodies", six_single_face_bodies, 2},
        {"nothing", [](std::vector<BODY*>&) { return ENTITY_LIST{}; }, 0},
    };
    for (const type_row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<BODY*> owned;
        ENTITY_LIST list = r.input(owned);
        EXPECT_EQ(analyse(list).results.stitch_type, r.expected_type);
        // Deletion goes through the owned bodies, not the analysed list, which may hold faces or
        // nothing.
        for (BODY* b : owned) {
            delete_model(b);
        }
    }
}

TEST_F(StitchAnalysis, NothingToMeasureLeavesTheBoxUnset) {
    ENTITY_LIST empty;
    QOR::box box;
    ntq_get_body_types_and_box(empty, box);
    EXPECT_TRUE(box.low() == QOR::position(1, 1, 1));
    const analysis a = analyse(empty);
    // The untouched box still yields a diagonal, sqrt(3) or about 1.73. That lies between the
    // sizes 1.0 and 5.0 of the table above, which both give 0.1.
    EXPECT_DOUBLE_EQ(a.options.box_diagonal, std::sqrt(3.0));
    EXPECT_EQ(a.results.max_tol, 0.1);
    EXPECT_EQ(a.results.stitch_type, 0);
}

TEST_F(StitchAnalysis, MissingRecordsChangeNothing) {
    BODY* body = body_of_diagonal(5.0);
    ENTITY_LIST list;
    list.add(body);
    // A marker value: a body of diagonal 5 would be given 0.1, so finding 0.75 afterwards proves
    // that neither call recorded a tolerance.
    heal_thread_ctx_set_stitch_tol(0.75);
    ntq_stitch_options options;
    ntq_analyze_stitch(list, nullptr, &options);
    ntq_anal_stitch_results results;
    ntq_analyze_stitch(list, &results, nullptr);
    // The record that was passed stays unfilled too: -1.0 is the value from before any
    // measurement.
    EXPECT_EQ(options.box_diagonal, -1.0);
    EXPECT_EQ(ntq_get_stitch_tolerance(), 0.75);
    delete_model(body);
}

TEST_F(StitchAnalysis, UsersMaximumReplacesTheAnalysedOneWhenPositive) {
    struct row {
        double user_max;
        double expected_max;
        int expected_flag;
    };
    // Only a value above zero counts as the user's choice. Zero and -1.0 both fall back to 0.1,
    // the analysed maximum for a diagonal of 5.
    for (const row& r : std::vector<row>{{0.3, 0.3, 1}, {-1.0, 0.1, 0}, {0.0, 0.1, 0}}) {
        SCOPED_TRACE(r.user_max);
        context_option_saver<double> user(get_zm_max_stitch_tol(), r.user_max);
        BODY* body = body_of_diagonal(5.0);
        ENTITY_LIST list;
        list.add(body);
        const analysis a = analyse(list);
        EXPECT_EQ(a.results.max_tol, r.expected_max);
        // Despite its name this field is a flag: a user's maximum of 0.3 gives 1 here, and the 0.3
        // itself is in max_tol.
        EXPECT_EQ(a.results.user_max, r.expected_flag);
        EXPECT_EQ(ntq_get_stitch_tolerance(), r.expected_max);
        delete_model(body);
    }
}

// -------- the geometry analysis --------

TEST(GeometryAnalysis, CountsTheEntitiesOfAMarkedBody) {
    BODY* body = make_block_with_geometry();
    ASSERT_EQ(zm_attach_healing_attribs(body), 1);
    // The entity attributes are attached through the aggregate, which exists only after
    // zm_attach_healing_attribs has marked the body.
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    ntq_anal_geometry_results r;
    zm_analyze_geometry_for_body(body, &r);
    EXPECT_EQ(r.edges, 12);
    // Each of the block's 12 edges is shared by two faces and has one coedge on each, hence 24.
    EXPECT_EQ(r.coedges, 24);
    EXPECT_EQ(r.vertices, 8);
    EXPECT_EQ(r.faces, 6);
    EXPECT_EQ(r.edges_examined, 12);
    EXPECT_EQ(r.coedges_examined, 24);
    EXPECT_EQ(r.vertices_examined, 8);
    EXPECT_EQ(r.percent_good, 100) << "nothing is known to deviate";
    delete_model(body);
}

TEST(GeometryAnalysis, AnEmptyBodyIsAllGood) {
    BODY* body = new BODY;
    ntq_anal_geometry_results r;
    // Planted so that the 100 below must have been written by the analysis and cannot be a
    // leftover default.
    r.percent_good = -5;
    zm_analyze_geometry_for_body(body, &r);
    EXPECT_EQ(r.percent_good, 100);
    EXPECT_EQ(r.edges_and_vertices_good, 1);
    EXPECT_EQ(r.all_good, 1);
    EXPECT_EQ(r.edges, 0);
    delete_model(body);
}

}  // namespace
