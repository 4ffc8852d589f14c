// Containment, rays and face intersections on a unit block and on pairs of
// faces.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/base/error_trap.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/intersect/area_properties.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/intersect/face_vertex_checks.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/intersect/intersect_fixtures.hpp"
#include "tests/platform/intersect/model_holder.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using intersect_test::model;
using intersect_test::pi;

// Takes the first lump's shell only and dereferences the lump unchecked, so the body must own at
// least one lump.
SHELL* shell_of(BODY* b) {
    return b->lump()->shell();
}

// The block's face whose outward normal is n.
FACE* face_facing(BODY* b, const QOR::vector& n) {
    for (FACE* f = shell_of(b)->first_face(); f != nullptr; f = f->next_face()) {
        // The middle of the loop's first edge is a point known to lie on the face, and on the flat
        // faces of a block the normal there holds for the whole face.
        const QOR::position p = edge_mid_pos(f->loop()->start()->edge());
        // With unit vectors the dot product is the cosine of the angle between them. On an
        // axis-aligned block it comes out near 1, 0 or -1, so 0.99 picks one face and leaves room
        // for rounding.
        if (QOR::dot(face_normal_at(f, p), n) > 0.99) {
            return f;
        }
    }
    return nullptr;
}

TEST(Containment, PointsInsideAndOutsideTheBlock) {
    model m(kernel_test::make_block_with_geometry());
    const struct {
        QOR::position p;
        point_containment expected;
    } rows[] = {
        {{0.5, 0.5, 0.5}, point_inside},   {{0.1, 0.9, 0.2}, point_inside},
        {{2.0, 0.5, 0.5}, point_outside},  {{0.5, 0.5, -0.1}, point_outside},
        {{1.0, 0.5, 0.5}, point_boundary},
    };
    for (const auto& row : rows) {
        // The block has one lump with one shell, so asking the shell and asking the lump must give
        // the same answer for every row, including the point on the face x = 1.
        EXPECT_EQ(point_in_shell(row.p, shell_of(m.body)), row.expected);
        EXPECT_EQ(point_in_lump(row.p, m.body->lump()), row.expected);
    }
}

TEST(Containment, TheShellPointLiesOnTheShell) {
    // Three different side lengths, so that a point worked out with two axes mixed up would not
    // land on the shell by luck.
    model m(kernel_test::make_block_with_geometry(2.0, 3.0, 4.0));
    QOR::position p;
    ASSERT_TRUE(find_shell_point(shell_of(m.body), p));
    EXPECT_EQ(point_in_shell(p, shell_of(m.body)), point_boundary);
}

TEST(Containment, AFaceWithoutGeometryRaisesNotCrashes) {
    model open(kernel_test::make_open_block());
    // error_trap turns a raised error into an outcome, so a false ok() shows that the query raised
    // instead of answering inside or outside for a shell it could not evaluate.
    EXPECT_FALSE(error_trap([&] { point_in_shell({0.5, 0.5, 0.5}, shell_of(open.body)); }).ok());
}

TEST(Rays, FromACornerOutwardsNothingInwardsAHit) {
    model m(kernel_test::make_block_with_geometry());
    const double resabs = 1e-6;
    const QOR::unit_vector out(-1.0, -1.0, -1.0);
    const QOR::unit_vector in(1.0, 1.0, 1.0);
    // The start is moved 1.12e-5 off the corner, more than ten times resabs, so that the ray
    // begins clearly off the boundary and the corner itself is not counted as a hit.
    const double step = 1.2 * resabs + 10 * resabs;
    const QOR::position corner(0, 0, 0);
    EXPECT_TRUE(raytest_body(ray(corner + out * step, out), m.body).empty());
    const auto hits = raytest_body(ray(corner + in * step, in), m.body);
    ASSERT_EQ(hits.size(), 1u);
    // The ray leaves through the opposite corner (1, 1, 1), where three faces meet, and still
    // gives one hit. The whole diagonal is sqrt(3) long and the ray's parameter counts from its
    // own start, so the step already taken is subtracted.
    EXPECT_NEAR(hits[0].param, std::sqrt(3.0) - step, 1e-6);
}

TEST(Rays, ThroughTheBlockEveryHitInOrder) {
    model m(kernel_test::make_block_with_geometry());
    const auto hits = raytest_body(ray({-1.0, 0.5, 0.25}, {1, 0, 0}, -1.0, 0), m.body);
    ASSERT_EQ(hits.size(), 2u);
    // The ray starts one unit before the face x = 0 and its direction has unit length, so it
    // enters at parameter 1 and leaves through x = 1 at parameter 2.
    EXPECT_NEAR(hits[0].param, 1.0, 1e-9);
    EXPECT_NEAR(hits[1].param, 2.0, 1e-9);
    EXPECT_EQ(hits[0].face, face_facing(m.body, {-1, 0, 0}));
    EXPECT_EQ(hits[1].face, face_facing(m.body, {1, 0, 0}));
    // In through one edge of two faces and out through the opposite one:
    // one hit at each, not one per face.
    const auto edge_hits = raytest_body(ray({-1.0, -1.0, 0.5}, {1, 1, 0}, -1.0, 0), m.body);
    ASSERT_EQ(edge_hits.size(), 2u);
    // Parameters are distances even though the direction was given as (1, 1, 0). From (-1, -1) to
    // the edge at (0, 0) is sqrt(2), and on to the edge at (1, 1) is twice that.
    EXPECT_NEAR(edge_hits[0].param, std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(edge_hits[1].param, 2.0 * std::sqrt(2.0), 1e-9);
}

TEST(EdgeFace, AStraightEdgeCrossesTheBottomOnce) {
    model m(kernel_test::make_block_with_geometry());
    auto* a = new VERTEX(new APOINT(0.5, 0.5, -1.0));
    auto* b = new VERTEX(new APOINT(0.5, 0.5, 2.0));
    // The range has to agree with the vertices: the line starts at z = -1 with a unit direction,
    // so z = t - 1, and t = 3 is the end vertex at z = 2. The bottom face at z = 0 is therefore
    // crossed at t = 1.
    const QOR::interval range(0.0, 3.0);
    auto* e =
        new EDGE(a, b, new STRAIGHT({0.5, 0.5, -1.0}, {0, 0, 1}), FORWARD, cvty_unknown, &range);
    const auto hits = vk_edge_face_int(e, face_facing(m.body, {0, 0, -1}));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].param, 1.0, 1e-9);
    EXPECT_NEAR(hits[0].point.z(), 0.0, 1e-9);
    // The edge stays at x = 0.5, parallel to the face x = 1, so there is nothing to meet.
    EXPECT_TRUE(vk_edge_face_int(e, face_facing(m.body, {1, 0, 0})).empty());
    // The edge was never attached to the block's body, so it has to be deleted separately,
    // together with its vertices and curve.
    kernel_test::delete_model(e);
}

TEST(FaceFace, NeighboursMeetAlongTheirEdgeOppositesNot) {
    model m(kernel_test::make_block_with_geometry());
    BODY* meet = nullptr;
    ASSERT_TRUE(
        api_fafa_int(face_facing(m.body, {0, 0, -1}), face_facing(m.body, {1, 0, 0}), meet).ok());
    ASSERT_NE(meet, nullptr);
    ASSERT_NE(meet->wire(), nullptr);
    EDGE* e = meet->wire()->coedge()->edge();
    // The two faces share the block edge from (1, 0, 0) to (1, 1, 0), hence length 1 and a middle
    // at x = 1, z = 0. The length is compared more loosely than the position.
    EXPECT_NEAR(edge_length(e), 1.0, 1e-5);
    EXPECT_NEAR(edge_mid_pos(e).x(), 1.0, 1e-9);
    EXPECT_NEAR(edge_mid_pos(e).z(), 0.0, 1e-9);
    // The answer is a new body that the caller owns; the block's holder knows nothing of it.
    kernel_test::delete_model(meet);
    BODY* none = nullptr;
    ASSERT_TRUE(
        api_fafa_int(face_facing(m.body, {0, 0, -1}), face_facing(m.body, {0, 0, 1}), none).ok());
    // Faces that do not meet are a successful answer: the outcome is ok and the body pointer stays
    // null. A failure is told apart by the outcome, not by the pointer.
    EXPECT_EQ(none, nullptr);
}

// What api_fafa_int answers for a pair of faces.
enum class meeting { none, area, edge, point };

// One row of the face-face tests. Which of the last two fields counts depends on the expected
// meeting: an area reads only size, a point only where, an edge both, and none neither.
struct fafa_case {
    const char* name;
    std::vector<QOR::position> first;  // corners, counter-clockwise
    std::vector<QOR::position> second;
    meeting expected;
    double size;          // the area, or the edge's length
    QOR::position where;  // the point, or the edge's middle
};

// Two loose planar faces in one sheet body.
BODY* make_face_pair(const fafa_case& c) {
    // build_shell takes one corner list for all faces, so the second face's corners are appended
    // to the first's.
    std::vector<QOR::position> corners = c.first;
    corners.insert(corners.end(), c.second.begin(), c.second.end());
    kernel_test::polygon first(c.first.size());
    kernel_test::polygon second(c.second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < second.size(); ++i) {
        // Indices into the joint list: for two squares the first polygon is 0 to 3 and the second
        // 4 to 7. No index appears in both, so the faces share no corner entry even where their
        // positions coincide.
        second[i] = static_cast<int>(first.size() + i);
    }
    return kernel_test::body_of_shell(
        kernel_test::build_shell(corners, {first, second}, false, DOUBLE_SIDED, true));
}

// The corners run counter-clockwise seen from +z, starting at the low corner (x0, y0), so the
// squares of a pair face the same way.
std::vector<QOR::position> square(double x0, double y0, double z = 0.0, double side = 1.0) {
    return {{x0, y0, z}, {x0 + side, y0, z}, {x0 + side, y0 + side, z}, {x0, y0 + side, z}};
}

// Gives 0 for a body that has no wire; the body itself must not be null.
int wire_count(BODY* b) {
    int n = 0;
    for (WIRE* w = b->wire(); w != nullptr; w = w->next()) {
        ++n;
    }
    return n;
}

// Checks the form of an answer as well as its size. No meeting is a null body, an area is a lump
// holding one face, and an edge or a point is a single wire without a lump. A failing ASSERT
// returns only from this helper, so the caller carries on and still reaches its delete_model.
void expect_meeting(const fafa_case& c, BODY* met) {
    if (c.expected == meeting::none) {
        EXPECT_EQ(met, nullptr);
        return;
    }
    ASSERT_NE(met, nullptr);
    if (c.expected == meeting::area) {
        ASSERT_NE(met->lump(), nullptr);
        EXPECT_EQ(met->wire(), nullptr);
        FACE* overlap = met->lump()->shell()->first_face();
        ASSERT_NE(overlap, nullptr);
        // One connected overlap must come back as one face, not as several pieces whose areas add
        // up.
        EXPECT_EQ(overlap->next_face(), nullptr);
        EXPECT_NEAR(ent_area_prop(overlap), c.size, 1e-6);
        // The right area does not prove a sound face, so the entity checker also goes over the new
        // body's topology and geometry.
        CHECK_ENTITY checker(met);
        ASSERT_TRUE(checker.compute().ok());
        EXPECT_EQ(checker.get_problem_count(), 0);
        return;
    }
    EXPECT_EQ(met->lump(), nullptr);
    ASSERT_EQ(wire_count(met), 1);
    EDGE* e = met->wire()->coedge()->edge();
    if (c.expected == meeting::edge) {
        EXPECT_NEAR(edge_length(e), c.size, 1e-5);
        EXPECT_LT((edge_mid_pos(e) - c.where).len(), 1e-6);
    } else {
        // A touch at one point is represented as an edge without a curve that starts and ends at
        // the same vertex. Comparing the vertex pointers, not just their positions, makes sure of
        // that.
        EXPECT_EQ(e->geometry(), nullptr);
        EXPECT_EQ(e->start(), e->end());
        EXPECT_LT((e->start_pos() - c.where).len(), 1e-6);
    }
}

TEST(FaceFace, OverlapsTouchesAndMisses) {
    // The expected numbers follow from the corners. In the first row the overlap spans x from 0.5
    // to 1 and y from 0.25 to 1, so its area is 0.5 * 0.75 = 0.375. The shifted neighbours share x
    // = 1 for y from 0.5 to 1, giving length 0.5 and middle y = 0.75. In "apart on one plane" the
    // bounding boxes overlap, but the diamond's nearest side lies on x + y = 2.1, just past the
    // square's corner at x + y = 2, so a box test alone would not be enough.
    const fafa_case cases[] = {
        {"overlapping on one plane", square(0, 0), square(0.5, 0.25), meeting::area, 0.375, {}},
        {"overlapping within resabs of one plane",
         square(0, 0),
         square(0.5, 0.25, 5e-7),
         meeting::area,
         0.375,
         {}},
        {"one inside the other", square(0, 0), square(0.25, 0.25, 0, 0.5), meeting::area, 0.25, {}},
        {"side by side", square(0, 0), square(1, 0), meeting::edge, 1.0, {1, 0.5, 0}},
        {"side by side, shifted", square(0, 0), square(1, 0.5), meeting::edge, 0.5, {1, 0.75, 0}},
        {"corner to corner on one plane", square(0, 0), square(1, 1), meeting::point, 0, {1, 1, 0}},
        {"apart on one plane",
         square(0, 0),
         {{0.8, 1.3, 0}, {1.3, 0.8, 0}, {1.8, 1.3, 0}, {1.3, 1.8, 0}},
         meeting::none,
         0,
         {}},
        {"on parallel planes", square(0, 0), square(0, 0, 1e-3), meeting::none, 0, {}},
        {"a corner on the other's inside",
         square(0, 0),
         {{0.5, 0.5, 0}, {1, 0.5, 0.5}, {0.5, 0.5, 1}, {0, 0.5, 0.5}},
         meeting::point,
         0,
         {0.5, 0.5, 0}},
        {"crossing",
         square(0, 0),
         {{0.5, -1, -1}, {0.5, 2, -1}, {0.5, 2, 1}, {0.5, -1, 1}},
         meeting::edge,
         1.0,
         {0.5, 0.5, 0}},
    };
    for (const fafa_case& c : cases) {
        SCOPED_TRACE(c.name);
        model m(make_face_pair(c));
        FACE* first = shell_of(m.body)->first_face();
        FACE* second = first->next_face();
        // Each pair is asked in both orders, since the kind, size and place of a meeting must not
        // depend on which face comes first.
        for (FACE* f : {first, second}) {
            SCOPED_TRACE(f == first ? "first with second" : "second with first");
            // Reset on every pass, so that the none rows really test that the call left it null
            // and no deleted body is carried over.
            BODY* met = nullptr;
            ASSERT_TRUE(api_fafa_int(f, f == first ? second : first, met).ok());
            expect_meeting(c, met);
            kernel_test::delete_model(met);
        }
    }
}

TEST(FaceFace, AnOverlapKeepsTheSenseOfTheFirstFace) {
    model m(make_face_pair({"", square(0, 0), square(0.5, 0.5), meeting::area, 0.25, {}}));
    // The same face on a plane facing the other way, reversed.
    FACE* first = shell_of(m.body)->first_face();
    // Plane normal and sense are flipped together, so the face still faces +z and its loop still
    // runs counter-clockwise about the face normal. Changing only one of them would turn the loop
    // backwards.
    first->set_geometry(new PLANE({0, 0, 0}, {0, 0, -1}));
    first->set_sense(REVERSED);
    BODY* met = nullptr;
    ASSERT_TRUE(api_fafa_int(first, first->next_face(), met).ok());
    ASSERT_NE(met, nullptr);
    ASSERT_NE(met->lump(), nullptr);
    FACE* overlap = met->lump()->shell()->first_face();
    // The overlap has to take its sense along with the first face's plane. Were only one of the
    // two carried over, its loop would run the wrong way about its normal, which the checker below
    // reports.
    EXPECT_EQ(overlap->sense(), REVERSED);
    EXPECT_NEAR(ent_area_prop(overlap), 0.25, 1e-6);
    CHECK_ENTITY checker(met);
    ASSERT_TRUE(checker.compute().ok());
    EXPECT_EQ(checker.get_problem_count(), 0);
    kernel_test::delete_model(met);
}

// A face on the unit cylinder about z, over the angles [a0, a1] and the
// heights [z0, z1], its normal outwards.
FACE* cylinder_patch(double a0, double a1, double z0, double z1, FACE* next) {
    // The radius is 1, so cosine and sine are the coordinates themselves.
    auto at = [](double a, double z) {
        return new VERTEX(new APOINT(std::cos(a), std::sin(a), z));
    };
    // Counter-clockwise seen from outside the cylinder: bottom at a0, bottom at a1, top at a1, top
    // at a0.
    VERTEX* corners[4] = {at(a0, z0), at(a1, z0), at(a1, z1), at(a0, z1)};
    // The ellipse's parameter is the angle from the x axis, so the range [a0, a1] puts its ends on
    // the vertices only if the arc is made from the a0 side to the a1 side. The top arc is
    // therefore made in that direction too and used reversed.
    auto arc = [&](VERTEX* from, VERTEX* to, double z) {
        const QOR::interval angles(a0, a1);
        return new EDGE(from, to, new ELLIPSE(ellipse({0, 0, z}, QOR::z_axis, {1, 0, 0})), FORWARD,
                        cvty_unknown, &angles);
    };
    // The line starts at the lower vertex, so its parameter is the height above z0, not z itself:
    // for heights 0.5 to 1.5 the range is [0, 1].
    auto rise = [&](VERTEX* from, VERTEX* to) {
        const QOR::interval heights(0.0, z1 - z0);
        return new EDGE(from, to, new STRAIGHT(from->position(), QOR::z_axis), FORWARD,
                        cvty_unknown, &heights);
    };
    // The loop goes along the bottom, up at a1, back along the top and down at a0. Each
    // constructor is given the coedge before it, which leaves one gap: left and bottom have to be
    // linked by hand below to close the ring.
    auto* bottom = new COEDGE(arc(corners[0], corners[1], z0), FORWARD, nullptr, nullptr);
    auto* right = new COEDGE(rise(corners[1], corners[2]), FORWARD, bottom, nullptr);
    auto* top = new COEDGE(arc(corners[3], corners[2], z1), REVERSED, right, nullptr);
    auto* left = new COEDGE(rise(corners[0], corners[3]), REVERSED, top, nullptr);
    left->set_next(bottom);
    bottom->set_previous(left);
    auto* face =
        new FACE(new LOOP(bottom), next, new CONE(cone::cylinder({0, 0, 0}, QOR::z_axis, 1.0)));
    // An open patch encloses nothing, so it is made double-sided, as a sheet.
    face->set_sides(DOUBLE_SIDED);
    return face;
}

TEST(FaceFace, PatchesOfOneCylinderOverlap) {
    FACE* first = cylinder_patch(0.0, pi / 2, 0.0, 1.0, nullptr);
    // The first patch is passed as the next face, so a shell built on the second one holds both.
    FACE* second = cylinder_patch(pi / 4, 3 * pi / 4, 0.5, 1.5, first);
    model m(kernel_test::body_of_shell(new SHELL(second)));
    BODY* met = nullptr;
    ASSERT_TRUE(api_fafa_int(first, second, met).ok());
    // The patches share the angles from pi/4 to pi/2 and the heights from 0.5 to 1. On radius 1
    // that is pi/4 * 0.5 = pi/8, about 0.393.
    expect_meeting({"", {}, {}, meeting::area, pi / 8, {}}, met);
    kernel_test::delete_model(met);
}

TEST(FaceFace, TangentSpheresMeetAtOnePoint) {
    // A face without a loop has no boundary and covers the whole sphere. The centres are 2 apart
    // and both radii are 1, so the spheres touch only at (1, 0, 0).
    auto* left = new FACE(nullptr, nullptr, new SPHERE(sphere({0, 0, 0}, 1.0)));
    auto* right = new FACE(nullptr, left, new SPHERE(sphere({2, 0, 0}, 1.0)));
    model m(kernel_test::body_of_shell(new SHELL(right)));
    BODY* met = nullptr;
    ASSERT_TRUE(api_fafa_int(left, right, met).ok());
    expect_meeting({"", {}, {}, meeting::point, 0, {1, 0, 0}}, met);
    kernel_test::delete_model(met);
}

TEST(FaceFace, AFaceWithoutASurfaceFailsAndAnswersNothing) {
    model open(kernel_test::make_open_block());
    FACE* f = shell_of(open.body)->first_face();
    BODY* met = nullptr;
    EXPECT_FALSE(api_fafa_int(f, f->next_face(), met).ok());
    // On failure no partial result may be handed out, and the face count below shows that the
    // input shell kept its five faces.
    EXPECT_EQ(met, nullptr);
    EXPECT_EQ(shell_of(open.body)->face_count(), 5);
}

TEST(Walks, TraverseBodyVisitsBodyLumpAndShell) {
    model m(kernel_test::make_block_with_geometry());
    std::vector<ENTITY*> seen;
    traverse_body(m.body, [&](ENTITY* e) { seen.push_back(e); });
    // The walk goes from owner to owned and stops at the shell; the block's six faces are not
    // visited.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], m.body);
    EXPECT_EQ(seen[1], m.body->lump());
    EXPECT_EQ(seen[2], shell_of(m.body));
}

// Three square faces hinged on one edge along z, each reaching out along
// its own direction; made in the order given.
struct hinge {
    BODY* body = nullptr;
    EDGE* hinge_edge = nullptr;
    // In the order of the angles given, whereas the shell's own face list runs the other way
    // because each new face is put at its head.
    std::vector<FACE*> faces;
};

hinge make_hinge(const std::vector<double>& angles) {
    hinge h;
    auto point = [](const QOR::position& p) { return new VERTEX(new APOINT(p)); };
    auto line = [](VERTEX* a, VERTEX* b) {
        // The direction is normalised, so the parameter is the distance from a and the range ends
        // exactly at b.
        const QOR::interval r(0.0, (b->position() - a->position()).len());
        return new EDGE(a, b,
                        new STRAIGHT(a->position(), QOR::normalise(b->position() - a->position())),
                        FORWARD, cvty_unknown, &r);
    };
    VERTEX* a = point({0, 0, 0});
    VERTEX* b = point({0, 0, 1});
    h.hinge_edge = line(a, b);
    FACE* faces = nullptr;
    for (double angle : angles) {
        const QOR::vector d(std::cos(angle), std::sin(angle), 0.0);
        VERTEX* c = point(a->position() + d);
        VERTEX* e = point(b->position() + d);
        // The loop runs a, c, e, b and back to a. The outer upright goes up and the hinge comes
        // down, so the hinge edge, made from a to b, is used reversed.
        auto* c0 = new COEDGE(line(a, c), FORWARD, nullptr, nullptr);
        auto* c1 = new COEDGE(line(c, e), FORWARD, c0, nullptr);
        auto* c2 = new COEDGE(line(b, e), REVERSED, c1, nullptr);
        // All three faces use the same edge object here, which gives it three coedges in one
        // partner ring. Separate edges at the same place would leave nothing to sort.
        auto* c3 = new COEDGE(h.hinge_edge, REVERSED, c2, nullptr);
        c3->set_next(c0);
        c0->set_previous(c3);
        // The normal is the outward direction crossed with z, about which the loop runs
        // counter-clockwise. For angle 0 that is (1, 0, 0) x (0, 0, 1) = (0, -1, 0).
        faces = new FACE(new LOOP(c0), faces,
                         new PLANE({0, 0, 0}, QOR::normalise(QOR::cross(d, {0, 0, 1}))));
        faces->set_sides(DOUBLE_SIDED);
        h.faces.push_back(faces);
    }
    h.body = kernel_test::body_of_shell(new SHELL(faces));
    return h;
}

TEST(Walks, SortCoedgesOrdersTheRingAroundTheEdge) {
    const double degree = 3.14159265358979323846 / 180.0;
    // Made in both orders, so that whichever order the ring is built in,
    // one of them needs sorting.
    const struct {
        std::vector<double> angles;
        // Indices into hinge::faces of the faces expected after the first one, by growing angle.
        // With angles 0, 200, 90 the face at 90 degrees has index 2 and the one at 200 has index
        // 1.
        int second, third;
    } rows[] = {{{0.0, 200 * degree, 90 * degree}, 2, 1}, {{0.0, 90 * degree, 200 * degree}, 1, 2}};
    for (const auto& row : rows) {
        hinge h = make_hinge(row.angles);
        model m(h.body);
        COEDGE* first = h.hinge_edge->coedge();
        ASSERT_EQ(first->loop()->face(), h.faces[0]);
        sort_coedges(h.hinge_edge);
        // Sorting relinks the partners but must leave the edge's own coedge alone, so the ring
        // still starts at the same place.
        EXPECT_EQ(h.hinge_edge->coedge(), first);
        COEDGE* second = first->partner_or_null();
        ASSERT_NE(second, nullptr);
        COEDGE* third = second->partner_or_null();
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(second->loop()->face(), h.faces[static_cast<std::size_t>(row.second)]);
        EXPECT_EQ(third->loop()->face(), h.faces[static_cast<std::size_t>(row.third)]);
        // Three steps lead back to the start, so the ring is closed and no coedge was lost.
        EXPECT_EQ(third->partner_or_null(), first);
        // The ring is already in order, so this second form must leave it as it is.
        sort_coedges_kern(h.hinge_edge);
        EXPECT_EQ(first->partner_or_null(), second);
    }
}

TEST(SharedVertex, FacesMeetingOnlyAtACornerAreReported) {
    // Two squares sharing one corner only, and a block whose faces all
    // share edges with their neighbours.
    const std::vector<QOR::position> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
    // Index 2, the corner (1, 1, 0), is the only one in both polygons, so the two squares share
    // that vertex and no edge.
    model pinch(kernel_test::body_of_shell(
        kernel_test::build_shell(corners, {{0, 1, 2, 3}, {2, 4, 5, 6}}, true, DOUBLE_SIDED, true)));
    FACE* first = shell_of(pinch.body)->first_face();
    ENTITY_LIST touching;
    EXPECT_TRUE(vk_check_face_shared_vertex(first, nullptr, &touching));
    ASSERT_EQ(touching.count(), 1);
    EXPECT_EQ(touching[0], first->next_face());
    model block(kernel_test::make_block_with_geometry());
    // Both optional arguments are null here: the yes or no answer has to work without a list to
    // fill.
    EXPECT_FALSE(vk_check_face_shared_vertex(shell_of(block.body)->first_face(), nullptr, nullptr));

    // The form for every face at once answers, face by face and in the same
    // order, what the single form answers.
    model grid(kernel_test::make_grid_sheet(3, 3));
    for (BODY* body : {pinch.body, block.body, grid.body}) {
        ENTITY_LIST faces;
        get_faces(body, faces);
        int visited = 0;
        vk_for_each_face_shared_vertex(body, [&](FACE* face, const ENTITY_LIST& batch) {
            // An ASSERT inside the lambda leaves only the lambda, so the walk goes on to the next
            // face. The comparison with get_faces fixes the order of the visits.
            ASSERT_EQ(face, faces[visited]);
            // Counted before the next ASSERT, so that a mismatch in one face's list does not put
            // the index out of step for the faces after it.
            ++visited;
            ENTITY_LIST single;
            vk_check_face_shared_vertex(face, nullptr, &single);
            ASSERT_EQ(batch.count(), single.count());
            for (int i = 0; i < single.count(); ++i) {
                EXPECT_EQ(batch[i], single[i]);
            }
        });
        // Catches skipped faces: the callback must also run for faces whose list is empty, as on
        // the block.
        EXPECT_EQ(visited, faces.count());
    }
}

TEST(FaceLoops, SoundBackwardsAndOpenFaces) {
    model m(kernel_test::make_block_with_geometry());
    FACE* f = shell_of(m.body)->first_face();
    // Starts at a value no check is expected to give, so reading 0 afterwards proves the call
    // wrote the entry.
    int result[1] = {-5};
    EXPECT_TRUE(api_check_face_loops(f, result, 0).ok());
    EXPECT_EQ(result[0], 0);
    // Flipping the sense without touching the loop makes the loop run clockwise about the face
    // normal.
    f->set_sense(reversed(f->sense()));
    EXPECT_FALSE(api_check_face_loops(f, result, 0).ok());
    // A backwards loop fails the call while its entry stays 0, so the outcome has to be read as
    // well as the array.
    EXPECT_EQ(result[0], 0);
    f->set_sense(reversed(f->sense()));
    COEDGE* start = f->loop()->start();
    // Kept so that the ring can be closed again. The checks in between are EXPECTs, which carry on
    // after a failure, so the mending line is always reached before the model is torn down.
    COEDGE* next = start->next();
    start->set_next(nullptr);
    EXPECT_FALSE(api_check_face_loops(f, result, 0).ok());
    EXPECT_EQ(result[0], static_cast<int>(CKID_open_loop));
    start->set_next(next);
}

}  // namespace
