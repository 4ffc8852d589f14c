// Faces on one analytic surface made to share one SURFACE: the groups that
// carry a share to every face already made coincident, and the body pass
// over the faces around each vertex.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/geom_bld/gb_util_rebuild.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/solver/coincident_faces.hpp"
#include "platform/cellular/group.hpp"
#include "platform/construct/mass_properties.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/heal/solver/solver_fixtures.hpp"
#include "tests/heal/topclean/topclean_fixtures.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using QOR::position;
using QOR::unit_vector;
using solver_test::marked;
using namespace kernel_test;

GROUP* group_of(ENTITY* e) {
    auto* a = static_cast<ATTRIB_GROUP*>(find_attrib(e, ATTRIB_CT_TYPE, ATTRIB_GROUP_TYPE));
    return a == nullptr ? nullptr : a->group();
}

int group_attrib_count(ENTITY* e) {
    int count = 0;
    for (ATTRIB* a = find_attrib(e, ATTRIB_CT_TYPE, ATTRIB_GROUP_TYPE); a != nullptr;
         a = find_next_attrib(a, ATTRIB_CT_TYPE, ATTRIB_GROUP_TYPE)) {
        ++count;
    }
    return count;
}

std::vector<ENTITY*> members_of(ENTITY* e) {
    std::vector<ENTITY*> out;
    if (GROUP* g = group_of(e)) {
        for (int i = 0; i < g->count(); ++i) {
            out.push_back(g->member(i));
        }
    }
    return out;
}

std::string save_of(ENTITY* e) {
    ENTITY_LIST roots;
    roots.add(e);
    return save_entities(roots);
}

class CoincidentFaceGroups : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(initialize_healing(), 1);
        body = make_block_with_geometry();
        ENTITY_LIST list;
        get_faces(body, list);
        ASSERT_EQ(list.count(), 6);
        for (int i = 0; i < 6; ++i) {
            f[i] = list[i];
        }
    }
    void TearDown() override {
        // The groups made here are not part of the body: they go on their
        // own, as the pass loses those it makes.
        ENTITY_LIST groups;
        for (ENTITY* face : f) {
            groups.add(group_of(face));
        }
        for (int i = 0; i < groups.count(); ++i) {
            delete_model(groups[i]);
        }
        delete_model(body);
        terminate_healing();
    }
    BODY* body = nullptr;
    ENTITY* f[6] = {};
};

TEST_F(CoincidentFaceGroups, GroupingJoinsAndMergesGroupsInOrder) {
    // Two ungrouped faces: one group, the first face first.
    zm_group_coincident_faces(f[0], f[1]);
    EXPECT_EQ(members_of(f[0]), (std::vector<ENTITY*>{f[0], f[1]}));
    EXPECT_EQ(group_of(f[0]), group_of(f[1]));
    EXPECT_EQ(zm_in_same_group(f[1], f[0]), 1);
    EXPECT_EQ(zm_in_same_group(f[0], f[2]), 0) << "only one of them grouped";
    EXPECT_EQ(zm_in_same_group(f[2], f[0]), 0);
    // Either way round within one group: nothing changes.
    GROUP* first = group_of(f[0]);
    zm_group_coincident_faces(f[1], f[0]);
    zm_group_coincident_faces(f[0], f[1]);
    EXPECT_EQ(group_of(f[0]), first);
    EXPECT_EQ(members_of(f[0]), (std::vector<ENTITY*>{f[0], f[1]}));
    EXPECT_EQ(group_attrib_count(f[0]), 1);
    // An ungrouped first face joins the second's group at its end.
    zm_group_coincident_faces(f[2], f[1]);
    EXPECT_EQ(members_of(f[0]), (std::vector<ENTITY*>{f[0], f[1], f[2]}));
    // Two groups: the second's members follow the first's in their order,
    // each with one attribute naming the merged group.
    zm_group_coincident_faces(f[4], f[3]);
    zm_group_coincident_faces(f[5], f[4]);
    ASSERT_EQ(members_of(f[3]), (std::vector<ENTITY*>{f[4], f[3], f[5]}));
    zm_group_coincident_faces(f[1], f[5]);
    const std::vector<ENTITY*> all{f[0], f[1], f[2], f[4], f[3], f[5]};
    EXPECT_EQ(members_of(f[3]), all);
    for (ENTITY* face : all) {
        EXPECT_EQ(group_attrib_count(face), 1);
        EXPECT_EQ(group_of(face), first);
        EXPECT_EQ(zm_in_same_group(f[0], face), 1);
    }
}

TEST_F(CoincidentFaceGroups, AnUngroupedFaceSnapsAloneAndAGroupFollowsItsFace) {
    // The top face and the bottom one lifted onto its plane, and the block's
    // other faces: nothing is grouped, so the bottom face alone moves.
    auto* top = static_cast<FACE*>(f[1]);
    auto* bottom = static_cast<FACE*>(f[0]);
    auto* front = static_cast<FACE*>(f[2]);
    zm_set_face_geometry(bottom, new PLANE(position(0, 0, 1.003), QOR::z_axis));
    SURFACE* front_surface = zm_get_face_geometry(front);
    zm_snap_group_to_face(bottom, top);
    EXPECT_EQ(zm_get_face_geometry(bottom), zm_get_face_geometry(top));
    EXPECT_EQ(zm_get_face_geometry(front), front_surface);
    // A group follows: a face sharing the bottom's new plane by group,
    // though it was never tested against the target itself.
    auto* back = static_cast<FACE*>(f[4]);
    zm_set_face_geometry(back, new PLANE(position(0, 0, 1.004), QOR::z_axis));
    zm_set_face_geometry(front, new PLANE(position(0, 0, 1.004), QOR::z_axis));
    zm_group_coincident_faces(back, front);
    zm_snap_group_to_face(back, top);
    EXPECT_EQ(zm_get_face_geometry(back), zm_get_face_geometry(top));
    EXPECT_EQ(zm_get_face_geometry(front), zm_get_face_geometry(top));
}

// A block 2 by 1 by 1 whose top is split across x at each of `splits`
// (ascending) into faces on planes of their own; part i of the top is face
// i + 1 of the body, and each part's plane is moved by lifts[i] along z.
BODY* block_with_top_parts(const std::vector<double>& splits,
                           const std::vector<double>& lifts = {}) {
    std::vector<position> corners = block_corners(2, 1, 1);
    std::vector<int> fronts{4};
    std::vector<int> backs{7};
    for (const double x : splits) {
        fronts.push_back(static_cast<int>(corners.size()));
        corners.push_back(position(x, 0, 1));
        backs.push_back(static_cast<int>(corners.size()));
        corners.push_back(position(x, 1, 1));
    }
    fronts.push_back(5);
    backs.push_back(6);
    std::vector<polygon> faces = {{0, 3, 2, 1}};
    for (size_t i = 0; i + 1 < fronts.size(); ++i) {
        faces.push_back({fronts[i], fronts[i + 1], backs[i + 1], backs[i]});
    }
    polygon front{0, 1};
    front.insert(front.end(), fronts.rbegin(), fronts.rend());
    polygon back{2, 3};
    back.insert(back.end(), backs.begin(), backs.end());
    faces.insert(faces.end(), {front, {1, 2, 6, 5}, back, {3, 0, 4, 7}});
    BODY* body = body_of_shell(build_shell(corners, faces, true, SINGLE_SIDED, true));
    ENTITY_LIST list;
    get_faces(body, list);
    for (size_t i = 0; i < lifts.size(); ++i) {
        auto* part = static_cast<FACE*>(list[static_cast<int>(i) + 1]);
        const position root = static_cast<PLANE*>(part->geometry())->root_point();
        zm_set_face_geometry(part, new PLANE(root + QOR::vector(0, 0, lifts[i]), QOR::z_axis));
    }
    return body;
}

// The top split in two at `split`, the second half's plane moved by `lift`
// along z and tilted by `tilt` about the y direction.
BODY* block_with_split_top(double split, double lift = 0.0, double tilt = 0.0) {
    BODY* body = block_with_top_parts({split});
    if (lift != 0.0 || tilt != 0.0) {
        ENTITY_LIST list;
        get_faces(body, list);
        zm_set_face_geometry(static_cast<FACE*>(list[2]),
                             new PLANE(position(1.5, 0.5, 1 + lift),
                                       unit_vector(std::sin(tilt), 0, std::cos(tilt))));
    }
    return body;
}

struct split_top : ::testing::Test {
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override {
        for (BODY* b : bodies) {
            delete_model(b);
        }
        terminate_healing();
    }
    BODY* keep(BODY* b) {
        bodies.push_back(b);
        return b;
    }
    static FACE* half(BODY* b, int which) {
        ENTITY_LIST list;
        get_faces(b, list);
        return static_cast<FACE*>(list[1 + which]);
    }
    std::vector<BODY*> bodies;
};

int checker_faults(BODY* body) {
    CHECK_ENTITY check(body);
    EXPECT_TRUE(check.compute().ok());
    return check.get_problem_count();
}

double area_of(BODY* body) {
    TRV_MASSPROP props;
    props.set_data(body);
    props.set_accuracy(1e-6);
    EXPECT_TRUE(props.compute_area().ok());
    return props.get_area();
}

TEST_F(split_top, TheTwoHalvesOfASplitTopShareOneSurface) {
    BODY* body = keep(marked(block_with_split_top(1.0)));
    auto* aggregate = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    const double area = area_of(body);
    SURFACE* before[2] = {zm_get_face_geometry(half(body, 0)), zm_get_face_geometry(half(body, 1))};
    ASSERT_NE(before[0], before[1]);
    const int uses[2] = {before[0]->use_count(), before[1]->use_count()};
    zm_coincident_face_solver(body);
    SURFACE* shared = zm_get_face_geometry(half(body, 0));
    EXPECT_EQ(shared, zm_get_face_geometry(half(body, 1)));
    // The kept surface gains the other half's use; the other keeps only the
    // use its face's attribute holds of the face's incoming surface.
    const int kept = shared == before[0] ? 0 : 1;
    EXPECT_EQ(shared->use_count(), uses[kept] + 1);
    EXPECT_EQ(before[1 - kept]->use_count(), uses[1 - kept] - 1);
    EXPECT_EQ(zm_get_face_sense(half(body, 0)), zm_get_face_sense(half(body, 1)));
    // The one pair met at both ends of the split is solved once.
    EXPECT_EQ(aggregate->solver_globals().coincident_count, 1);
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        EXPECT_EQ(group_attrib_count(faces[i]), 0) << "the groups end with the pass";
    }
    EXPECT_EQ(checker_faults(body), 0);
    EXPECT_NEAR(area_of(body), area, 1e-9);
    // Running the pass again finds the pair already sharing and counts it.
    zm_coincident_face_solver(body);
    EXPECT_EQ(zm_get_face_geometry(half(body, 1)), shared);
    EXPECT_EQ(aggregate->solver_globals().coincident_count, 2);
}

TEST_F(split_top, NearCoincidentPlanesShareWithinTheLimits) {
    struct row {
        const char* name;
        double split, lift, tilt;
        bool shared;
    };
    // Without an analytic aggregate the solver moves a plane by less than
    // 0.01 and turns it by at most 0.001, and never by more than a fifth of
    // the shortest edge at either face.
    const row rows[] = {
        {"0.005 above", 1.0, 0.005, 0.0, true},
        {"0.009 below", 1.0, -0.009, 0.0, true},
        {"0.02 above", 1.0, 0.02, 0.0, false},
        {"tilted 0.0005", 1.0, 0.0, 0.0005, true},
        {"tilted 0.002", 1.0, 0.0, 0.002, false},
        {"0.003 above a half with an edge of 0.02", 1.98, 0.003, 0.0, true},
        {"0.005 above a half with an edge of 0.02", 1.98, 0.005, 0.0, false},
    };
    for (const row& r : rows) {
        BODY* body = keep(marked(block_with_split_top(r.split, r.lift, r.tilt)));
        SURFACE* before[2] = {zm_get_face_geometry(half(body, 0)),
                              zm_get_face_geometry(half(body, 1))};
        zm_coincident_face_solver(body);
        const bool shared =
            zm_get_face_geometry(half(body, 0)) == zm_get_face_geometry(half(body, 1));
        EXPECT_EQ(shared, r.shared) << r.name;
        if (!shared) {
            EXPECT_EQ(zm_get_face_geometry(half(body, 0)), before[0]) << r.name;
            EXPECT_EQ(zm_get_face_geometry(half(body, 1)), before[1]) << r.name;
        }
    }
}

TEST_F(split_top, AThirdFaceBringsItsWholeGroupOntoTheSharedSurface) {
    // Three parts each 0.003 above the one before: the first pair shares,
    // then the third part joins through its neighbour and all three end on
    // one SURFACE.
    BODY* body = keep(marked(block_with_top_parts({0.7, 1.4}, {0.0, 0.003, 0.006})));
    auto* aggregate = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    zm_coincident_face_solver(body);
    SURFACE* shared = zm_get_face_geometry(half(body, 0));
    EXPECT_EQ(zm_get_face_geometry(half(body, 1)), shared);
    EXPECT_EQ(zm_get_face_geometry(half(body, 2)), shared);
    EXPECT_EQ(aggregate->solver_globals().coincident_count, 2);
    // The edges and vertices follow the shared plane in the rebuild.
    ntq_geombld_options counts;
    zm_rebuild_geometry_after_solve(body, &counts);
    EXPECT_EQ(counts.edges_failed, 0);
    EXPECT_EQ(checker_faults(body), 0);
}

TEST_F(split_top, AFaceWithoutGeometryBuildingAttributeSharesOnlyAnExactSurface) {
    BODY* lifted = keep(block_with_split_top(1.0, 0.005));
    zm_coincident_face_solver(lifted);
    EXPECT_NE(zm_get_face_geometry(half(lifted, 0)), zm_get_face_geometry(half(lifted, 1)));
    BODY* exact = keep(block_with_split_top(1.0));
    zm_coincident_face_solver(exact);
    EXPECT_EQ(zm_get_face_geometry(half(exact, 0)), zm_get_face_geometry(half(exact, 1)));
}

TEST_F(split_top, AFailingFrameLeavesTheBodyByteIdentical) {
    BODY* body = keep(marked(block_with_split_top(1.0, 0.004)));
    auto* aggregate = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    const std::string before = save_of(body);
    const outcome result = api_frame(bb_type::api, [&] {
        zm_coincident_face_solver(body);
        ASSERT_EQ(zm_get_face_geometry(half(body, 0)), zm_get_face_geometry(half(body, 1)));
        ASSERT_EQ(aggregate->solver_globals().coincident_count, 1);
        sys_error(kernel_api_error_code(kernel_api_error::API_FAILED), "after the pass");
    });
    EXPECT_FALSE(result.ok());
    EXPECT_NE(zm_get_face_geometry(half(body, 0)), zm_get_face_geometry(half(body, 1)));
    EXPECT_EQ(aggregate->solver_globals().coincident_count, 0);
    EXPECT_EQ(save_of(body), before);
}

// Two faces on a straight edge from (0, 0, -1) to (2, 0, -1): the first on
// the unit cylinder about the x axis, the second on `second`; each face's
// loop holds just its coedge.
BODY* two_cylinder_faces(SURFACE* second) {
    auto* edge = new EDGE(new VERTEX(new APOINT(0, 0, -1)), new VERTEX(new APOINT(2, 0, -1)),
                          new STRAIGHT({0, 0, -1}, {1, 0, 0}));
    SURFACE* first = new CONE({0, 0, 0}, {1, 0, 0}, {0, 0, -1}, 1.0, 0.0, 1.0);
    FACE* faces = nullptr;
    for (auto [coedge, surface] : {std::pair{new COEDGE(edge, REVERSED, nullptr, nullptr), second},
                                   std::pair{new COEDGE(edge, FORWARD, nullptr, nullptr), first}}) {
        coedge->set_next(coedge);
        coedge->set_previous(coedge);
        topclean_test::give_pcurve(coedge, surface->equation());
        faces = new FACE(new LOOP(coedge), faces, surface);
    }
    return body_of_shell(new SHELL(faces));
}

TEST_F(split_top, CoincidentCylindersShareOneSurface) {
    struct row {
        const char* name;
        SURFACE* second;
        bool shared;
        bool flipped;  // the face that took the other's surface turned its sense
    };
    const row rows[] = {
        {"equal cylinders", new CONE({0, 0, 0}, {1, 0, 0}, {0, 0, -1}, 1.0, 0.0, 1.0), true, false},
        {"radius 0.0005 larger", new CONE({0, 0, 0}, {1, 0, 0}, {0, 0, -1.0005}, 1.0, 0.0, 1.0),
         true, false},
        {"axis 0.003 aside", new CONE({0, 0.003, 0}, {1, 0, 0}, {0, 0, -1}, 1.0, 0.0, 1.0), true,
         false},
        {"facing the other way", new CONE({0, 0, 0}, {-1, 0, 0}, {0, 0, -1}, 1.0, 0.0, -1.0), true,
         true},
        {"radius 0.02 larger", new CONE({0, 0, 0}, {1, 0, 0}, {0, 0, -1.02}, 1.0, 0.0, 1.0), false,
         false},
        {"a cone on the same base", new CONE({0, 0, 0}, {1, 0, 0}, {0, 0, -1}, 1.0, 0.1, 0.995),
         false, false},
    };
    for (const row& r : rows) {
        BODY* body = keep(marked(two_cylinder_faces(r.second)));
        FACE* first = body->lump()->shell()->face();
        FACE* second = first->next();
        const int senses[2] = {zm_get_face_sense(first), zm_get_face_sense(second)};
        zm_coincident_face_solver(body);
        const bool shared = zm_get_face_geometry(first) == zm_get_face_geometry(second);
        EXPECT_EQ(shared, r.shared) << r.name;
        const bool flipped =
            zm_get_face_sense(first) != senses[0] || zm_get_face_sense(second) != senses[1];
        EXPECT_EQ(flipped, r.flipped) << r.name;
    }
}

// How far the coedge's pcurve, on its face's current surface, strays from
// the fixture's straight edge along y = 0, z = -1; 0 without a pcurve.
double pcurve_stray_from_edge(COEDGE* c) {
    const PCURVE* p = zm_get_coedge_geometry(c);
    if (p == nullptr) {
        return 0.0;
    }
    const surface& on = zm_get_face_geometry(c->loop()->face())->equation();
    const QOR::interval range = p->equation().param_range();
    double stray = 0.0;
    for (int i = 0; i <= 8; ++i) {
        const position at = on.eval_position(
            p->equation().eval_position(range.start_pt() + range.length() * i / 8));
        stray = std::max(stray, std::hypot(at.y(), at.z() + 1.0));
    }
    return stray;
}

TEST_F(split_top, AFaceThatTakesACoincidentSurfaceKeepsItsPcurvesOnIt) {
    // The second cylinder is the first one, with its base five along the
    // axis and its seam a quarter turn round: a pcurve made on one lies
    // elsewhere on the other.
    BODY* body =
        keep(marked(two_cylinder_faces(new CONE({5, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0, 0.0, 1.0))));
    FACE* first = body->lump()->shell()->face();
    FACE* second = first->next();
    zm_coincident_face_solver(body);
    ASSERT_EQ(zm_get_face_geometry(first), zm_get_face_geometry(second));
    for (FACE* f : {first, second}) {
        COEDGE* c = f->loop()->start();
        ASSERT_NE(zm_get_coedge_geometry(c), nullptr) << "the pcurve is carried, not dropped";
        EXPECT_LT(pcurve_stray_from_edge(c), 1e-9);
    }
}

// The block with its top split at x = 1; the side face at x = 0 (or at
// x = 2) lies on a flat spline patch in place of its plane, and the top's
// half away from it on a plane 0.004 above the top.
BODY* split_top_beside_a_spline(bool spline_on_right) {
    BODY* body = block_with_top_parts(
        {1.0}, spline_on_right ? std::vector<double>{0.004, 0.0} : std::vector<double>{0.0, 0.004});
    ENTITY_LIST faces;
    get_faces(body, faces);
    const double x = spline_on_right ? 2.0 : 0.0;
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        auto* p = static_cast<PLANE*>(f->geometry());
        if (!is_PLANE(p) || std::abs(std::abs(p->normal().x()) - 1.0) > 1e-12 ||
            std::abs(p->root_point().x() - x) > 1e-12) {
            continue;
        }
        zm_set_face_geometry(f, solver_test::unit_square_spline_at_x(x));
    }
    return body;
}

TEST_F(split_top, TheHalfBesideASplineFaceKeepsItsSurfaceAndTheOtherComesOntoIt) {
    // The edge between a half and the spline side is not intersected again
    // after a solve, so that half must not move; whichever half the pass
    // meets first, the other one takes its plane.
    for (const bool right : {false, true}) {
        BODY* body = keep(marked(split_top_beside_a_spline(right)));
        FACE* beside = half(body, right ? 1 : 0);
        SURFACE* kept = zm_get_face_geometry(beside);
        const int faults = checker_faults(body);
        zm_coincident_face_solver(body);
        EXPECT_EQ(zm_get_face_geometry(half(body, 0)), kept) << right;
        EXPECT_EQ(zm_get_face_geometry(half(body, 1)), kept) << right;
        ntq_geombld_options counts;
        zm_rebuild_geometry_after_solve(body, &counts);
        EXPECT_LE(checker_faults(body), faults) << right;
    }
}

TEST(CoincidentFacePass, ANullBodyChangesNothing) {
    zm_coincident_face_solver(nullptr);
    zm_group_coincident_faces(nullptr, nullptr);
    zm_snap_group_to_face(nullptr, nullptr);
    EXPECT_EQ(zm_in_same_group(nullptr, nullptr), 0);
}

}  // namespace
