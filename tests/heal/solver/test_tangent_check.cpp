// The check stage's solve of one arc on free planes: what it answers, what
// it moves, and how it gathers the two surfaces into one group; and the
// snapper's part of the aggregate's copy and restore.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "heal/veviruza/solver/tganasnp.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

// A plane through (0, 0, height) whose normal leans towards +x by `tilt`.
PLANE* plane_at(double height, double tilt = 0.0) {
    return new PLANE({0, 0, height}, {std::sin(tilt), 0.0, std::cos(tilt)});
}

double tilt_of(const SURFACE* s) {
    return std::asin(std::fabs(static_cast<const PLANE*>(s)->normal().x()));
}

void join(SURFACE* s, GROUP*& group) {
    if (group == nullptr) {
        group = new GROUP();
    }
    new ATTRIB_ZM_UVERTEX_GROUP(s, group);
}

// S1 is fitted to S2; S3 is a bystander that may share S1's group. The
// groups are given as 0 (none), 1 or 2: equal numbers share one group.
TEST(TangentCheck, ArcSolveMovesAndGroups) {
    struct row {
        const char* what;
        double tilt;
        int group1, group2, group3;
        int answer;
        bool s1_moves;
        bool s3_moves;
        bool one_group;  // S1 and S2 end in one group
    };
    const std::vector<row> rows = {
        {"in place, ungrouped", 0.0, 0, 0, 0, 16, false, false, true},
        {"off, ungrouped: S1 moves alone", 0.0005, 0, 0, 0, 32, true, false, true},
        {"off, S1 grouped: its group moves", 0.0005, 1, 0, 1, 32, true, true, true},
        {"off, S2 grouped: S1 joins it", 0.0005, 0, 2, 0, 32, true, false, true},
        {"off, two groups: merged", 0.0005, 1, 2, 1, 32, true, true, true},
        {"off inside one group: nothing moves", 0.0005, 1, 1, 1, 2, false, false, true},
        {"in place inside one group", 0.0, 1, 1, 0, 1, false, false, true},
        {"beyond reach: nothing at all", 0.3, 0, 0, 0, 64, false, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        SURFACE* s1 = plane_at(0.0, r.tilt);
        SURFACE* s2 = plane_at(0.0);
        SURFACE* s3 = plane_at(5.0, r.tilt);
        GROUP* groups[3] = {nullptr, nullptr, nullptr};
        const int numbers[3] = {r.group1, r.group2, r.group3};
        SURFACE* surfaces[3] = {s1, s2, s3};
        for (int i = 0; i < 3; ++i) {
            if (numbers[i] != 0) {
                join(surfaces[i], groups[numbers[i]]);
            }
        }
        EXPECT_EQ(zm_check_arc_snapping(s1, s2, nullptr), r.answer);
        EXPECT_NEAR(tilt_of(s1), r.s1_moves ? 0.0 : r.tilt, 1e-12);
        EXPECT_NEAR(tilt_of(s3), r.s3_moves ? 0.0 : r.tilt, 1e-12);
        EXPECT_NEAR(tilt_of(s2), 0.0, 1e-12);
        GROUP* g1 = zm_uvertex_group_of(s1);
        EXPECT_EQ(g1 != nullptr && g1 == zm_uvertex_group_of(s2), r.one_group);
        for (SURFACE* s : surfaces) {
            s->lose();
        }
    }
    EXPECT_EQ(zm_check_arc_snapping(nullptr, nullptr, nullptr), 64);
}

// In the aggregate's copy the snapper takes its body along and no graph;
// restored, it waits for the fix-up, which refuses an entity of the wrong
// type, and its lists come back only through init.
TEST(TangentCheck, CopyAndRestoreOfTheSnapper) {
    BODY* body = kernel_test::make_block();
    ZM_Tangent_Analytic_Snapper original(body);
    ENTITY_LIST list;
    original.add_to_list(list);
    EXPECT_EQ(list.iteration_count(), 1);
    EXPECT_EQ(list.lookup(body), 0);
    ZM_Tangent_Analytic_Snapper copy;
    copy.copy_from(list, original);
    ENTITY* array[] = {body};
    copy.fix_from_array(1, array);
    EXPECT_EQ(copy.body(), body);
    EXPECT_EQ(copy.nodes(), nullptr);
    copy.init();
    EXPECT_NE(copy.nodes(), nullptr);
    EXPECT_NE(copy.nodes(), original.nodes());

    ZM_Tangent_Analytic_Snapper wrong;
    wrong.copy_from(list, original);
    ENTITY* not_a_body[] = {body->lump()};
    EXPECT_THROW(wrong.fix_from_array(1, not_a_body), obri_exception);

    ZM_Tangent_Analytic_Snapper restored;
    restored.restore_arcs_nodes();
    restored.fix_from_array(1, array);
    EXPECT_EQ(restored.body(), nullptr);
    EXPECT_EQ(restored.arcs(), nullptr);
    copy.clear();
    original.clear();
    kernel_test::delete_model(body);
}

}  // namespace
