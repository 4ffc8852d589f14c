#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/unstvert.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/transf.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/solver/pyramid_fixture.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;
using solver_test::distance_to_plane;
using solver_test::plane_of;
using solver_test::pyramid;
using solver_test::saved;

// The common point of three planes (Cramer's rule on n_k . x = n_k . r_k).
QOR::position meet_of_three(const SURFACE* a, const SURFACE* b, const SURFACE* c) {
    const plane* p[3] = {&plane_of(a), &plane_of(b), &plane_of(c)};
    QOR::vector n[3];
    double d[3];
    for (int k = 0; k < 3; ++k) {
        n[k] = QOR::vector(p[k]->normal());
        d[k] = QOR::dot(n[k], p[k]->root_point() - QOR::position(0, 0, 0));
    }
    const QOR::vector bc = QOR::cross(n[1], n[2]);
    const QOR::vector ca = QOR::cross(n[2], n[0]);
    const QOR::vector ab = QOR::cross(n[0], n[1]);
    const double det = QOR::dot(n[0], bc);
    return QOR::position(0, 0, 0) + (d[0] * bc + d[1] * ca + d[2] * ab) / det;
}

// The four side planes brought through one point, for a point group, plain
// surface groups near and far from the first surface.
TEST(SolverUnstableVertexFix, BringsTheSidesOfAPyramidToOnePoint) {
    const double resabs = QOR::get_resabs();
    struct row {
        const char* what;
        std::array<double, 4> offsets;
        int grouped;  // the first sides in one group beforehand (0: none)
        int result;
        int count;
        int through;  // sides through the apex after
        bool apex_moves;
    };
    const std::vector<row> rows = {
        // clang-format off
        {"four planes near the apex", {4 * resabs, -3 * resabs, 2 * resabs, -5 * resabs},
                                                                 0, 0, 0, 4, true},
        // The vertex lands on the line where the two meet.
        {"two planes in one group", {2e-5, -1e-5, 1.5e-5, 3e-5},  2, 0, 0, 4, true},
        {"three planes in one group", {2e-3, -1e-3, 1.5e-3, 3e-3}, 3, 0, 0, 4, true},
        // The first surface is out of reach: the apex stays and the other
        // three pass through it.
        {"apex far from every plane", {1e-3, 1e-3, 1e-3, 1e-3},   0, 1, 1, 3, false},
        // clang-format on
    };
    for (const row& r : rows) {
        pyramid p(r.offsets);
        for (int i = 1; i < r.grouped; ++i) {
            p.group(0, i);
        }
        const QOR::position expected =
            r.grouped == 3 ? meet_of_three(p.sides[0], p.sides[1], p.sides[2]) : p.place();
        const QOR::position before = p.place();
        Unstable_Vertex_Solver solver(p.body);
        EXPECT_EQ(solver.fix_unstable_vertices(), r.result) << r.what;
        EXPECT_EQ(p.aggr->solver_globals().vertex_count, r.count) << r.what;
        EXPECT_EQ(p.sides_through_apex(), r.through) << r.what;
        EXPECT_EQ((p.place() - before).len() > 0.0, r.apex_moves) << r.what;
        if (r.grouped == 3) {
            EXPECT_LT((p.place() - expected).len(), 1e-9) << r.what;
        }
        // The apex point is the vertex's alone.
        EXPECT_EQ(p.apex->geometry()->use_count(), 1) << r.what;
        for (const SURFACE* s : p.sides) {
            EXPECT_EQ(s->use_count(), 1) << r.what;
        }
        // All four sides end in one group without representative.
        const GROUP* g = zm_uvertex_group_of(p.sides[0]);
        ASSERT_NE(g, nullptr) << r.what;
        EXPECT_EQ(g->count(), 4) << r.what;
        for (const SURFACE* s : p.sides) {
            EXPECT_EQ(zm_uvertex_group_of(s), g) << r.what;
            EXPECT_EQ(zm_find_uvertex_group_attrib(s)->get_representative(), nullptr) << r.what;
        }
        EXPECT_TRUE(solver.entities().empty()) << r.what;
    }
}

// Where no vertex has more than three analytic faces, or the fix cannot be
// performed, the model stays as it was.
TEST(SolverUnstableVertexFix, LeavesBodiesWithoutUnstableVerticesAlone) {
    {
        BODY* block = make_block_with_geometry();
        auto* aggr = new ATTRIB_ZM_AGGR_ANALYTIC(block);
        aggr->solver_globals_for_change().vertex_count = 7;
        const std::string before = saved(block);
        aggr->solver_globals_for_change().vertex_count = 7;
        Unstable_Vertex_Solver solver(block);
        EXPECT_EQ(solver.fix_unstable_vertices(), 0);
        EXPECT_EQ(aggr->solver_globals().vertex_count, 0);
        aggr->solver_globals_for_change().vertex_count = 7;
        EXPECT_EQ(saved(block), before);
        delete_model(block);
    }
    {
        pyramid p({1e-6, 1e-6, 1e-6, 1e-6}, false);
        const std::string before = saved(p.body);
        EXPECT_EQ(Unstable_Vertex_Solver(p.body).fix_unstable_vertices(), -1)
            << "not performed without an aggregate";
        EXPECT_EQ(saved(p.body), before);
        EXPECT_EQ(Unstable_Vertex_Solver(nullptr).fix_unstable_vertices(), -1);
    }
}

// Coplanar squares of a grid meeting four at each inner vertex are tangent
// to one another: the merges at the vertices and across the edges between
// them leave all nine in one group, and nothing moves.
TEST(SolverUnstableVertexFix, MergesTangentSurfacesAcrossVerticesIntoOneGroup) {
    BODY* grid = make_grid_sheet(3, 3, true);
    auto* aggr = new ATTRIB_ZM_AGGR_ANALYTIC(grid);
    ENTITY_LIST faces;
    get_faces(grid, faces);
    ENTITY_LIST vertices;
    get_vertices(grid, vertices);
    std::vector<const APOINT*> points;
    for (int i = 0; i < vertices.count(); ++i) {
        points.push_back(static_cast<VERTEX*>(vertices[i])->geometry());
    }
    Unstable_Vertex_Solver solver(grid);
    EXPECT_EQ(solver.fix_unstable_vertices(), 0);
    EXPECT_EQ(aggr->solver_globals().vertex_count, 0);
    const GROUP* g = zm_uvertex_group_of(static_cast<FACE*>(faces[0])->geometry());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->count(), 9);
    for (int i = 0; i < faces.count(); ++i) {
        EXPECT_EQ(zm_uvertex_group_of(static_cast<FACE*>(faces[i])->geometry()), g);
    }
    for (int i = 0; i < vertices.count(); ++i) {
        EXPECT_EQ(static_cast<VERTEX*>(vertices[i])->geometry(),
                  points[static_cast<std::size_t>(i)])
            << "a vertex already on its surfaces keeps its point";
    }
    delete_model(grid);
}

// A fix inside a frame that fails leaves no trace.
TEST(SolverUnstableVertexFix, FailingFrameRollsTheFixBack) {
    pyramid p({4e-6, -3e-6, 2e-6, -5e-6});
    p.group(0, 1);
    const std::string before = saved(p.body);
    const outcome result = api_frame(bb_type::api, [&](outcome& out) {
        EXPECT_EQ(Unstable_Vertex_Solver(p.body).fix_unstable_vertices(), 0);
        EXPECT_NE(saved(p.body), before);
        out = kernel_api_failure();
    });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(saved(p.body), before);
    EXPECT_EQ(p.sides_through_apex(), 0);
}

// Clear with an empty list and a re-snap of a body without tangent faces
// change nothing.
TEST(SolverUnstableVertexSolvers, ClearAndResnapLeaveAnUntangentBodyAlone) {
    pyramid p({4e-6, -3e-6, 2e-6, -5e-6});
    p.group(0, 1);
    const std::string before = saved(p.body);
    Unstable_Vertex_Solver fixer(p.body);
    fixer.clear();
    EXPECT_EQ(saved(p.body), before);
    EXPECT_EQ(fixer.snap(), 1);
    EXPECT_EQ(saved(p.body), before);
    EXPECT_EQ(zm_uvertex_group_of(p.sides[0])->count(), 2);
    EXPECT_EQ(Unstable_Vertex_Solver(nullptr).snap(), 0) << "not performed without a body";
}

// The solvers' pointers follow a copy of the model through the list and the
// array of the copy protocol.
TEST(SolverUnstableVertexSolvers, CopyProtocolMapsTheBody) {
    pyramid p({0, 0, 0, 0});
    ENTITY_LIST list;
    Unstable_Vertex_Solver fixer(p.body);
    ZM_Unstable_Vertex_Solver uv(p.body);
    fixer.add_to_list(list);
    uv.add_to_list(list);
    ASSERT_EQ(list.count(), 1);
    Unstable_Vertex_Solver fixer_copy;
    ZM_Unstable_Vertex_Solver uv_copy;
    fixer_copy.copy_from(list, fixer);
    uv_copy.copy_from(list, uv);
    BODY* other = make_block_with_geometry();
    ENTITY* array[] = {other};
    fixer_copy.fix_from_array(1, array);
    uv_copy.fix_from_array(1, array);
    EXPECT_EQ(fixer_copy.get_body(), other);
    EXPECT_EQ(uv_copy.get_body(), other);
    EXPECT_EQ(uv_copy.snapper().body(), other);
    EXPECT_EQ(uv_copy.snapper().nodes(), nullptr) << "a copy takes no graph along";
    // An index of a non-body raises rather than pointing at the wrong kind.
    ENTITY* wrong[] = {p.sides[0]};
    Unstable_Vertex_Solver bad;
    bad.copy_from(list, fixer);
    EXPECT_ANY_THROW(bad.fix_from_array(1, wrong));
    uv.cleanup();
    delete_model(other);
}

}  // namespace
