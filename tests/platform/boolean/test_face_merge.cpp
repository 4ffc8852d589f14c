// Merging faces on one surface, the standard merge policy's switches, and
// the operation of the face-merge family not built yet.

#include <gtest/gtest.h>

#include "platform/boolean/face_merge.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/repair/merge_edge_policy.hpp"
#include "platform/toputil/not_performed.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/toputil/toputil_fixtures.hpp"

namespace {

using namespace kernel_test;
using toputil_test::count_of;
using toputil_test::rolls_back_exactly;

// A 2 x 2 sheet becomes one square face: the four inner edges go, the two
// last ones as spurs left by the earlier merges, and the centre vertex
// with them; the outer boundary is one ring of eight coedges.
TEST(MergeFaces, FacesOnOnePlaneBecomeOne) {
    BODY* sheet = make_grid_sheet(2, 2, true);
    bool changed = false;
    EXPECT_TRUE(rolls_back_exactly(
        sheet, [&] { EXPECT_TRUE(api_merge_faces(sheet).ok()); }, changed));
    EXPECT_TRUE(changed);

    int count = 3;
    const outcome result = api_merge_faces(sheet, count);
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(is_not_performed(result));
    EXPECT_EQ(count, 3 + 3);
    EXPECT_EQ(count_of(sheet, get_faces), 1);
    EXPECT_EQ(count_of(sheet, get_loops), 1);
    EXPECT_EQ(count_of(sheet, get_edges), 8);
    EXPECT_EQ(count_of(sheet, get_vertices), 8);
    FACE* face = sheet->lump()->shell()->face();
    EXPECT_EQ(face->loop()->coedge_count(), 8);
    ENTITY_LIST coedges;
    get_coedges(sheet, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        EXPECT_EQ(c->loop(), face->loop());
        EXPECT_EQ(c->next()->start(), c->end()) << "the ring runs end to start";
        EXPECT_EQ(c->partner_or_null(), nullptr);
    }
    const std::string merged = dump_model(sheet);
    EXPECT_TRUE(api_merge_faces(sheet, count).ok());
    EXPECT_EQ(count, 6);
    EXPECT_EQ(dump_model(sheet), merged) << "nothing more to merge";
    delete_model(sheet);
}

// A 6 x 6 sheet: the inner edges form slits that the merges leave behind,
// and they go too, each spur uncovering the next.
TEST(MergeFaces, ALargerSheetKeepsOnlyItsBoundary) {
    BODY* sheet = make_grid_sheet(6, 6, true);
    int count = 0;
    ASSERT_TRUE(api_merge_faces(sheet, count).ok());
    EXPECT_EQ(count, 35);
    EXPECT_EQ(count_of(sheet, get_faces), 1);
    EXPECT_EQ(count_of(sheet, get_loops), 1);
    EXPECT_EQ(count_of(sheet, get_edges), 24);
    EXPECT_EQ(count_of(sheet, get_vertices), 24);
    delete_model(sheet);
}

// Pcurves on the face merged away refer to its own plane's parameters: they
// go, and the staying face's coedges keep theirs.
TEST(MergeFaces, PcurvesOfTheMergedPlaneGo) {
    BODY* sheet = make_grid_sheet(2, 1, true);
    ENTITY_LIST coedges;
    get_coedges(sheet, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        static_cast<COEDGE*>(coedges[i])->set_geometry(new PCURVE());
    }
    int count = 0;
    ASSERT_TRUE(api_merge_faces(sheet, count).ok());
    EXPECT_EQ(count, 1);
    ENTITY_LIST left;
    get_coedges(sheet, left);
    ASSERT_EQ(left.iteration_count(), 6);
    int with_pcurve = 0;
    for (int i = 0; i < left.count(); ++i) {
        with_pcurve += static_cast<COEDGE*>(left[i])->geometry() != nullptr ? 1 : 0;
    }
    EXPECT_EQ(with_pcurve, 3);
    delete_model(sheet);
}

TEST(MergeFaces, FacesOnDifferentSurfacesStay) {
    BODY* block = make_block_with_geometry();
    const std::string before = dump_model(block);
    int count = 0;
    EXPECT_TRUE(api_merge_faces(block, count).ok());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(dump_model(block), before);

    // A sheet whose second square is tilted out of the first one's plane.
    BODY* sheet = make_grid_sheet(2, 1, true);
    ENTITY_LIST faces;
    get_faces(sheet, faces);
    static_cast<FACE*>(faces[1])->set_geometry(
        new PLANE(QOR::position(1, 0, 0), QOR::normalise(QOR::vector(0.1, 0, 1))));
    EXPECT_TRUE(api_merge_faces(sheet, count).ok());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(count_of(sheet, get_faces), 2);
    EXPECT_FALSE(api_merge_faces(nullptr).ok());
    delete_model(block);
    delete_model(sheet);
}

// Each switch of the standard policy lets its kind of edge go; with it off
// the edge stays.
TEST(MergeFaces, StandardPolicySwitchesMeanWhatTheySay) {
    struct row {
        const char* name;
        void (*prepare)(BODY* sheet);
        int switch_index;
    };
    const row rows[] = {
        {"tolerant edge",
         [](BODY* sheet) {
             EDGE* shared = nullptr;
             ENTITY_LIST edges;
             get_edges(sheet, edges);
             for (int i = 0; i < edges.count(); ++i) {
                 if (static_cast<EDGE*>(edges[i])->coedge_count() == 2) {
                     shared = static_cast<EDGE*>(edges[i]);
                 }
             }
             TEDGE* made = nullptr;
             ASSERT_EQ(replace_edge_with_tedge(shared, 0, 0, made), 1);
         },
         0},
        {"glued edge",
         [](BODY* sheet) {
             ENTITY_LIST edges;
             get_edges(sheet, edges);
             for (int i = 0; i < edges.count(); ++i) {
                 static_cast<EDGE*>(edges[i])->set_glue_tolerances(1e-4, -1.0, -1.0);
             }
         },
         1},
        {"distinct surfaces", [](BODY*) {}, 2},
        {"double-sided faces",
         [](BODY* sheet) {
             ENTITY_LIST faces;
             get_faces(sheet, faces);
             SURFACE* one = static_cast<FACE*>(faces[0])->geometry();
             static_cast<FACE*>(faces[1])->set_geometry(one);
         },
         3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int on : {0, 1}) {
            BODY* sheet = make_grid_sheet(2, 1, true);
            if (r.switch_index != 2) {
                // Every other switch needs the faces on one SURFACE entity.
                ENTITY_LIST faces;
                get_faces(sheet, faces);
                static_cast<FACE*>(faces[1])->set_geometry(
                    static_cast<FACE*>(faces[0])->geometry());
            }
            r.prepare(sheet);
            int flags[4] = {0, 0, 0, 1};
            flags[r.switch_index] = on;
            if (r.switch_index != 3) {
                flags[3] = 1;
            }
            standard_merge_edge_cb policy(flags[0], flags[1], flags[2], flags[3]);
            int count = 0;
            EXPECT_TRUE(api_merge_faces(sheet, count, &policy).ok());
            EXPECT_EQ(count, on) << "switch " << r.switch_index + 1 << " = " << on;
            delete_model(sheet);
        }
    }
    EXPECT_FALSE(standard_merge_edge_cb(1, 1, 1, 1).may_merge(nullptr));
}

// A unit block whose top is two faces, split along x = 0.5 (the side faces
// at y = 0 and y = 1 carry the split's vertices in their top sides): the
// merge gives one top face, and joining the edges at the two vertices it
// leaves gives the block's own topology back.
TEST(MergeFaces, ASolidsSplitFaceMergesAndItsVerticesGo) {
    const std::vector<QOR::position> corners = {{0, 0, 0},   {1, 0, 0},  {1, 1, 0}, {0, 1, 0},
                                                {0, 0, 1},   {1, 0, 1},  {1, 1, 1}, {0, 1, 1},
                                                {0.5, 0, 1}, {0.5, 1, 1}};
    const std::vector<polygon> faces = {{0, 3, 2, 1},    {0, 1, 5, 8, 4}, {1, 2, 6, 5},
                                        {2, 3, 7, 9, 6}, {3, 0, 4, 7},    {4, 8, 9, 7},
                                        {8, 5, 6, 9}};
    BODY* block = body_of_shell(build_shell(corners, faces, true, SINGLE_SIDED, true));
    ASSERT_EQ(count_of(block, get_faces), 7);
    int merged = 0;
    ASSERT_TRUE(api_merge_faces(block, merged).ok());
    EXPECT_EQ(merged, 1);
    EXPECT_EQ(count_of(block, get_faces), 6);
    EXPECT_EQ(count_of(block, get_edges), 14);
    ASSERT_TRUE(optimize_two_edge_vertices(block, -1.0, nullptr, 0, 1e-6).ok());
    EXPECT_EQ(count_of(block, get_edges), 12);
    EXPECT_EQ(count_of(block, get_vertices), 8);
    ENTITY_LIST edges;
    get_edges(block, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        EXPECT_EQ(e->coedge_count(), 2) << "the block stays closed";
        EXPECT_NEAR(e->param_range().length(), 1.0, 1e-12);
    }
    delete_model(block);
}

TEST(FaceMergeFamily, SplittingAtPolesAnswersNotPerformed) {
    BODY* block = make_block_with_geometry();
    const std::string before = dump_model(block);
    EXPECT_TRUE(is_not_performed(api_split_edges_at_poles(block)));
    EXPECT_EQ(dump_model(block), before);
    EXPECT_FALSE(api_split_edges_at_poles(nullptr).ok());
    delete_model(block);
}

}  // namespace
