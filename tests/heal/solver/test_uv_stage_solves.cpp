// The unstable-vertex stage's solves: a vertex's domain narrowed by the
// surfaces it must lie on, surfaces pushed through fixed vertex points, and
// the snaps of the stage's nodes on small bodies, measured after.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/uv_arc.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/torus.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;
using QOR::position;
using QOR::vector;

// How far the point lies from the surface value.
double off_surface(const surface& s, const position& p) {
    position foot;
    QOR::unit_vector normal;
    // A zero answer means no perpendicular foot was found, and the length returned below would
    // then say nothing, so it is reported as a failure here. The length has no sign: a point 0.004
    // above a plane and one 0.004 below it both give 0.004.
    EXPECT_NE(zm_wrap_surface_point_perp(s, p, &foot, &normal, nullptr, nullptr, 0), 0);
    return (foot - p).len();
}

// A lone vertex with its node; fixed at its point when asked.
struct vertex_at {
    VERTEX* vertex;
    ZM_UVertSnap* node;

    // The node gets one use from its holder here, which the destructor gives back. A node that is
    // not fixed starts with a free domain, ready to be narrowed by a solve.
    explicit vertex_at(const position& p, bool fixed = false) {
        vertex = new VERTEX(new APOINT(p));
        node = new ZM_UVertSnap(vertex);
        node->add();
        if (fixed) {
            // The domain is given the vertex's own point entity, not a second point at the same
            // place, so the domain and the vertex cannot drift apart.
            ENTITY_LIST points = entity_list_of({vertex->geometry()});
            node->update_domain(DOMAIN_POINT, nullptr, nullptr, &points);
        }
    }
    ~vertex_at() {
        // The order matters: cleanup takes the node off the vertex while the vertex still exists,
        // remove gives back the holder's use, and the vertex goes last.
        node->cleanup();
        node->remove(1);
        delete_model(vertex);
    }
    // The destructor releases raw pointers, so a copy would release the same node and vertex
    // twice. This is also why the tests keep these objects behind unique_ptr when they need a
    // vector of them.
    vertex_at(const vertex_at&) = delete;
    vertex_at& operator=(const vertex_at&) = delete;
    position place() const { return vertex->geometry()->coords(); }
};

// Surfaces moved through fixed vertex points: the answer, and on a move
// every point on the moved copy (on a hold, on the surface as it is).
TEST(SolverUVStageSolves, SurfacesThroughFixedPoints) {
    struct row {
        const char* what;
        std::function<surface*()> make;
        std::vector<position> points;
        // The answer decides how the points are measured: for SNAP_MOVED on the transformed
        // surface, for SNAP_HOLDS on the untouched one, and for SNAP_UNREACHABLE not at all.
        snap expected;
        // Set for a row that needs more scaling and movement than the solver's default limits let
        // through.
        bool wide_limits = false;
    };
    const auto flat = [] { return new plane(position(0, 0, 0), QOR::z_axis); };
    const auto cylinder = [] {
        // A cone with sine 0 and cosine 1 is a cylinder, here of radius 1 about the z axis. The
        // three-point row lies on a circle of the same radius about (0.003, 0), so a slide of
        // 0.003 along x is enough.
        return new cone(position(0, 0, 0), QOR::z_axis, vector(1, 0, 0), 1.0, 0.0, 1.0);
    };
    // Two points 3 apart need a radius of at least 1.5, half as much again as this one. The
    // three-point row with z = 0.803 lies on a circle of radius 0.6, which the unit sphere has at
    // height 0.8, so lifting it by 0.003 fits without any scaling.
    const auto ball = [] { return new sphere(position(0, 0, 0), 1.0); };
    // In the plane z = 0 this torus has an outer circle of radius 2.5 and an inner one of radius
    // 1.5, so (2.5, 0, 0) and (0, 1.5, 0) are both on it, while (2.503, 0, 0) is 0.003 outside.
    const auto ring = [] { return new torus(position(0, 0, 0), QOR::z_axis, 2.0, 0.5); };
    // The plane rows bracket the limit on turning: a rise of 0.0004 over a length of 1 is
    // accepted, one of 0.004 is refused, though a plain shift of 0.004 through one point is fine.
    // In the collinear row the line through the first two points falls by 0.0004 per unit and
    // reaches -0.0004 at x = 2, which is the third point; that is why the check on all three
    // points can pass.
    const std::vector<row> rows = {
        {"plane, one point", flat, {{0.3, 0.2, 0.004}}, SNAP_MOVED},
        {"plane, a point on it", flat, {{0.3, 0.2, 0.0}}, SNAP_HOLDS},
        {"plane, two points", flat, {{0, 0, 0.0004}, {1, 0, 0}}, SNAP_MOVED},
        {"plane, three collinear points go through the first two",
         flat,
         {{0, 0, 0.0004}, {1, 0, 0}, {2, 0, -0.0004}},
         SNAP_MOVED},
        {"plane, three points", flat, {{0, 0, 0.0003}, {1, 0, 0}, {0, 1, 0.0002}}, SNAP_MOVED},
        {"plane, two points too steep to turn to",
         flat,
         {{0, 0, 0.004}, {1, 0, 0}},
         SNAP_UNREACHABLE},
        {"cylinder, two points", cylinder, {{1.003, 0, 0}, {0, 1.002, 0.5}}, SNAP_MOVED},
        {"cylinder, two points wider apart than its diameter",
         cylinder,
         {{-1.0004, 0, 0.2}, {1.0004, 0, 0.7}},
         SNAP_MOVED},
        {"cylinder, three points",
         cylinder,
         {{1.003, 0, 0}, {0.003, 1, 0.3}, {-0.997, 0, -0.2}},
         SNAP_MOVED},
        {"elliptic cylinder",
         [] { return new cone(position(0, 0, 0), QOR::z_axis, vector(1, 0, 0), 0.5, 0.0, 1.0); },
         {{1.003, 0, 0}, {0, 0.5, 0.5}},
         SNAP_UNREACHABLE},
        {"cone, one point",
         [] {
             // The half angle is 0.3 and the radius in the plane z = 0 is 1, so the row's point at
             // x = 1.003 lies just outside the base circle.
             return new cone(position(0, 0, 0), QOR::z_axis, vector(1, 0, 0), 1.0, std::sin(0.3),
                             std::cos(0.3));
         },
         {{1.003, 0, 0}},
         SNAP_MOVED},
        {"sphere, one point", ball, {{0, 0, 1.005}}, SNAP_MOVED},
        {"sphere, two points", ball, {{1.002, 0, 0}, {0, 1.001, 0}}, SNAP_MOVED},
        {"sphere, two points 3 apart, within the limits",
         ball,
         {{-1.5, 0, 0}, {1.5, 0, 0}},
         SNAP_UNREACHABLE},
        {"sphere, two points 3 apart, with wide limits",
         ball,
         {{-1.5, 0, 0}, {1.5, 0, 0}},
         SNAP_MOVED,
         true},
        {"sphere, three points",
         ball,
         {{0.6, 0, 0.803}, {0, 0.6, 0.803}, {-0.6, 0, 0.803}},
         SNAP_MOVED},
        {"sphere, three points on too wide a circle",
         ball,
         {{1.2, 0, 0}, {0, 1.2, 0}, {-1.2, 0, 0}},
         SNAP_UNREACHABLE},
        {"torus, one point", ring, {{2.503, 0, 0}}, SNAP_MOVED},
        {"torus, two points", ring, {{2.503, 0, 0}, {0, 2.501, 0}}, SNAP_MOVED},
        {"torus, two points on it", ring, {{2.5, 0, 0}, {0, 1.5, 0}}, SNAP_HOLDS},
        {"torus, three points",
         ring,
         {{2.503, 0, 0}, {0, 2.501, 0}, {-2.5, 0, 0}},
         SNAP_UNREACHABLE},
    };
    for (const row& r : rows) {
        // Each row makes its own surface, because a move is applied to it in place further down.
        std::unique_ptr<surface> s(r.make());
        std::vector<std::unique_ptr<vertex_at>> fixed;
        for (const position& p : r.points) {
            fixed.push_back(std::make_unique<vertex_at>(p, true));
        }
        ZM_Snap_Solver solver(nullptr);
        if (r.wide_limits) {
            // With both limits at 1.0 the growth from radius 1 to 1.5 is let through; the row
            // before it has the same points and the default limits, and is refused.
            solver.max_scale = solver.max_move = 1.0;
        }
        ZM_Trans out;
        snap result = SNAP_NO_RULE;
        // The number of points picks the solve. A row must have one to three: the default branch
        // reads three nodes, so a fourth point would be left out of the solve and an empty row
        // would read past the end.
        switch (fixed.size()) {
            case 1:
                result = solver.surface_through_point(*s, fixed[0]->node, &out);
                break;
            case 2:
                result =
                    solver.surface_through_two_points(*s, fixed[0]->node, fixed[1]->node, &out);
                break;
            default:
                result = solver.surface_through_three_points(*s, fixed[0]->node, fixed[1]->node,
                                                             fixed[2]->node, &out);
                break;
        }
        // A wrong answer ends the test at once, since the steps below depend on whether the
        // transform was filled in.
        ASSERT_EQ(result, r.expected) << r.what;
        if (result == SNAP_MOVED) {
            // The solve hands its move back as a transform and leaves applying it to the caller.
            // Without this step the points would be measured against the old surface.
            zm_transform_surface(*s, out);
        }
        if (result == SNAP_MOVED || result == SNAP_HOLDS) {
            for (const position& p : r.points) {
                EXPECT_LT(off_surface(*s, p), 1e-9) << r.what;
            }
        }
        // The smallest sphere through (-1.5, 0, 0) and (1.5, 0, 0) has its centre midway, at the
        // origin, and radius 1.5. The radius is compared by absolute value because its sign tells
        // which way the surface faces, not its size.
        if (r.wide_limits) {
            const auto& moved = static_cast<const sphere&>(*s);
            EXPECT_NEAR(std::abs(moved.radius()), 1.5, 1e-12) << r.what;
            EXPECT_LT((moved.centre() - position(0, 0, 0)).len(), 1e-12) << r.what;
        }
    }
}

// The four side planes of a square pyramid with its apex at (0, 0, 1); the
// last side is pushed off by `miss` along its normal, so that the four
// miss a common point. The apex vertex is a lone vertex moved by `offset`.
struct pyramid_sides {
    std::vector<PLANE*> sides;
    vertex_at apex;

    // The sides are numbered by the way they face: 0 to +x, 1 to +y, 2 to -x and 3 to -y, all of
    // them leaning upwards. The tests pick sides by these numbers.
    pyramid_sides(double miss, const vector& offset) : apex(position(0, 0, 1) + offset) {
        for (const vector& out :
             {vector(1, 0, 1), vector(0, 1, 1), vector(-1, 0, 1), vector(0, -1, 1)}) {
            auto* side = new PLANE(position(0, 0, 1), QOR::normalise(out));
            side->add();
            sides.push_back(side);
        }
        // The side passed through (0, 0, 1) before, and the shift runs along its unit normal, so
        // afterwards it is exactly `miss` away from the point where the other three still meet.
        sides[3]->transform(QOR::translate_transf(miss * sides[3]->normal()));
    }
    // One use is given back for each plane in the list. A test that appends a plane of its own
    // must therefore add a use to it first.
    ~pyramid_sides() {
        for (PLANE* side : sides) {
            side->remove(1);
        }
    }
    ENTITY_LIST pick(std::initializer_list<int> which) const {
        ENTITY_LIST l;
        for (int i : which) {
            l.add(sides[static_cast<std::size_t>(i)]);
        }
        return l;
    }
    // The distance is taken from where the vertex stands now, so it follows both a moved vertex
    // and a moved side.
    double off(int side) const { return off_surface(sides[side]->equation(), apex.place()); }
};

// Narrowing the apex by the sides, from a free vertex: what each call
// answers, the domain it leaves and where the vertex ends up.
TEST(SolverUVStageSolves, NarrowingAVertexBySurfaces) {
    struct row {
        const char* what;
        double miss;    // of the last side
        double offset;  // of the vertex, straight up
        // Each inner list is handed over in one call, and answers holds one entry per call at the
        // same index.
        std::vector<std::vector<int>> calls;
        std::vector<snap> answers;
        Domain domain;
        bool at_apex;
    };
    // A vertex 0.005 above the apex is about 0.0041 from the edge of sides 0 and 1 and is taken;
    // at 0.02 the distance is about 0.0163 and it is refused. Three sides still take the vertex
    // from 0.02 away, as they leave one point to go to. In the first row the second call comes
    // when the domain is no longer free: it is refused and the surface domain stays. A refused
    // call on a free vertex leaves it free.
    const std::vector<row> rows = {
        {"one side, then another",
         0.004,
         0.0,
         {{0}, {1}},
         {SNAP_HOLDS, SNAP_UNREACHABLE},
         DOMAIN_SURFACE,
         true},
        {"two sides near their common edge",
         0.004,
         0.005,
         {{0, 1}},
         {SNAP_HOLDS},
         DOMAIN_CURVE,
         false},
        {"two sides farther than tol from their edge",
         0.004,
         0.02,
         {{0, 1}},
         {SNAP_UNREACHABLE},
         DOMAIN_FREE,
         false},
        {"three sides through the apex",
         0.004,
         0.02,
         {{0, 1, 2}},
         {SNAP_HOLDS},
         DOMAIN_POINT,
         true},
        {"four sides that miss a common point",
         0.004,
         0.0,
         {{0, 1, 2, 3}},
         {SNAP_UNREACHABLE},
         DOMAIN_FREE,
         true},
        {"four sides through the apex",
         0.0,
         0.02,
         {{0, 1, 2, 3}},
         {SNAP_HOLDS},
         DOMAIN_POINT,
         true},
    };
    for (const row& r : rows) {
        pyramid_sides p(r.miss, vector(0, 0, r.offset));
        for (std::size_t i = 0; i < r.calls.size(); ++i) {
            ENTITY_LIST surfaces;
            for (int side : r.calls[i]) {
                surfaces.add(p.sides[static_cast<std::size_t>(side)]);
            }
            // A new solver for each call shows that what carries over from one call to the next is
            // kept in the node's domain, not in the solver.
            ZM_Snap_Solver solver(nullptr);
            EXPECT_EQ(solver.snap_uv_vertex(p.apex.node, surfaces), r.answers[i]) << r.what;
        }
        EXPECT_EQ(p.apex.node->domain().get_domain(), r.domain) << r.what;
        // Two truth values are compared, so a row with at_apex false fails if the vertex does land
        // on the apex. In the near-edge row the closest point of the edge is still about 0.0029
        // from it.
        EXPECT_EQ((p.apex.place() - position(0, 0, 1)).len() < 1e-9, r.at_apex) << r.what;
        if (r.domain == DOMAIN_POINT) {
            EXPECT_EQ(p.apex.node->domain().get_apoint(), p.apex.vertex->geometry()) << r.what;
            // The sides of the last call are the ones that fixed the point, so the vertex has to
            // lie on each of them.
            for (int side : r.calls.back()) {
                EXPECT_LT(p.off(side), 1e-9) << r.what;
            }
        }
    }
}

// A vertex on a surface, on a curve or at a point meets one more plane: it
// narrows, or with leave to move the plane, the plane is taken through the
// vertex's foot on its domain. Planes 4 and 5 run parallel to side 0 and to
// the edge of sides 0 and 1, 0.004 away.
TEST(SolverUVStageSolves, MeetingOneMoreSurface) {
    struct row {
        const char* what;
        std::vector<int> domain;  // sides narrowing the free vertex first
        // An index into the sides: 0 to 3 are the pyramid's, 4 and 5 the two planes added in the
        // loop below.
        int met;
        int may_move;
        snap expected;
        Domain after;
    };
    // Whether the met surface cuts the present domain decides the row. The edge of sides 0 and 1
    // is (t, t, 1 - t), and the pushed side cuts it at t of about -0.0028, so the vertex can slide
    // there and nothing else moves. At the apex there is no freedom left, so the same side has to
    // move or the answer is SNAP_UNREACHABLE. A free vertex has no domain to take a foot on and is
    // refused even with leave to move.
    const std::vector<row> rows = {
        {"on a side, meeting a crossing side", {0}, 1, 0, SNAP_HOLDS, DOMAIN_CURVE},
        {"on a side, meeting a parallel plane that may move", {0}, 4, 1, SNAP_MOVED, DOMAIN_POINT},
        {"on a side, meeting a parallel plane that may not",
         {0},
         4,
         0,
         SNAP_UNREACHABLE,
         DOMAIN_SURFACE},
        {"on an edge, meeting a side through its end", {0, 1}, 2, 0, SNAP_HOLDS, DOMAIN_POINT},
        {"on an edge, meeting the pushed side", {0, 1}, 3, 0, SNAP_HOLDS, DOMAIN_POINT},
        {"on an edge, meeting a plane along it that may move",
         {0, 1},
         5,
         1,
         SNAP_MOVED,
         DOMAIN_POINT},
        {"on an edge, meeting a plane along it that may not",
         {0, 1},
         5,
         0,
         SNAP_UNREACHABLE,
         DOMAIN_CURVE},
        {"at the apex, meeting the pushed side that may move",
         {0, 1, 2},
         3,
         1,
         SNAP_MOVED,
         DOMAIN_POINT},
        {"at the apex, meeting the pushed side that may not",
         {0, 1, 2},
         3,
         0,
         SNAP_UNREACHABLE,
         DOMAIN_POINT},
        {"at the apex, meeting a side through it", {0, 1, 2}, 1, 0, SNAP_HOLDS, DOMAIN_POINT},
        {"free", {}, 3, 1, SNAP_UNREACHABLE, DOMAIN_FREE},
    };
    for (const row& r : rows) {
        pyramid_sides p(0.004, vector(0, 0, 0.001));
        auto* parallel =
            new PLANE(position(0, 0, 1) + 0.004 * p.sides[0]->normal(), p.sides[0]->normal());
        // This direction is at right angles to the edge's direction (1, 1, -1), since 1 - 1 + 0 =
        // 0. The plane built on it therefore runs along the edge and never cuts it.
        const QOR::unit_vector across = QOR::normalise(vector(1, -1, 0));
        auto* along_edge = new PLANE(position(0, 0, 1) + 0.004 * across, across);
        for (PLANE* extra : {parallel, along_edge}) {
            // The use is needed because the fixture's destructor removes one from every plane in
            // its list, these two included.
            extra->add();
            p.sides.push_back(extra);
        }
        ZM_Snap_Solver solver(nullptr);
        ENTITY_LIST first;
        for (int side : r.domain) {
            first.add(p.sides[static_cast<std::size_t>(side)]);
        }
        // The row that starts free has no sides to narrow by and goes to the meeting as it is. For
        // the others the starting domain must be in place, or the meeting would test something
        // else.
        if (first.count() > 0) {
            ASSERT_EQ(solver.snap_uv_vertex(p.apex.node, first), SNAP_HOLDS) << r.what;
        }
        int result = SNAP_NO_RULE;
        ZM_Trans out;
        PLANE* met = p.sides[static_cast<std::size_t>(r.met)];
        p.apex.node->meet_surface(met, &result, solver.uv_tol(), r.may_move, &out);
        EXPECT_EQ(result, r.expected) << r.what;
        EXPECT_EQ(p.apex.node->domain().get_domain(), r.after) << r.what;
        if (result == SNAP_MOVED) {
            // The met plane is not moved by the call; its move comes back in `out`. It is applied
            // to a copy of the equation here, which must then pass through the vertex.
            plane moved = met->equation();
            zm_transform_surface(moved, out);
            EXPECT_LT(off_surface(moved, p.apex.place()), 1e-9) << r.what;
        }
        if (r.after == DOMAIN_POINT) {
            // Meeting the new surface must not cost the earlier ones: the fixed vertex still has
            // to lie on each side that narrowed it before.
            for (int side : r.domain) {
                EXPECT_LT(p.off(side), 1e-9) << r.what;
            }
        }
    }
}

// The curves a domain took hold one use each and give them back at the
// cleanup; the fixed point is held by the vertex and the domain.
TEST(SolverUVStageSolves, DomainUsesBalanceAfterCleanup) {
    pyramid_sides p(0.0, vector(0, 0, 0.003));
    ZM_Snap_Solver solver(nullptr);
    ENTITY_LIST three = p.pick({0, 1, 2});
    ASSERT_EQ(solver.snap_uv_vertex(p.apex.node, three), SNAP_HOLDS);
    // The list is copied before the cleanup, which empties the domain's own list.
    const ENTITY_LIST curves = p.apex.node->domain().curves();
    // Three planes taken in pairs give more than one common line, and the balance has to hold for
    // each curve the domain kept.
    ASSERT_GE(curves.count(), 2);
    for (int i = 0; i < curves.count(); ++i) {
        EXPECT_EQ(curves[i]->use_count(), 1);
        // The test takes a use of its own, so that the curve outlives the cleanup and its count
        // can still be read. The count goes from 1 to 2 here and back to 1 when the domain lets
        // go.
        curves[i]->add();
    }
    APOINT* point = p.apex.node->domain().get_apoint();
    EXPECT_EQ(point->use_count(), 2);
    p.apex.node->cleanup();
    for (int i = 0; i < curves.count(); ++i) {
        EXPECT_EQ(curves[i]->use_count(), 1);
        curves[i]->remove(1);
    }
    EXPECT_EQ(point->use_count(), 1) << "the vertex's own";
    EXPECT_EQ(p.apex.node->domain().curves().count(), 0);
}

// A square pyramid whose last side misses the apex the other three share.
// Its apex vertex node is fitted to a set node holding those three; a
// second set node, holding the last side, is fitted to the vertex node.
// After both snaps the four sides pass through one point.
struct pyramid_body {
    BODY* body;
    std::vector<FACE*> sides;
    VERTEX* apex = nullptr;
    ZM_UVertSnap* vertex_node = nullptr;
    ZM_UVSurfSnap* three = nullptr;
    ZM_UVSurfSnap* last = nullptr;
    std::vector<ZM_UV_GArc_Snap*> arcs;

    explicit pyramid_body(double miss) {
        const std::vector<position> corners = {
            {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}};
        // The base comes first and the four sides follow, each listed counterclockwise as seen
        // from outside so that its normal points outwards.
        const std::vector<polygon> faces = {
            {0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
        body = body_of_shell(build_shell(corners, faces, true, SINGLE_SIDED, true));
        ENTITY_LIST all;
        get_faces(body, all);
        // Starts at 1 to leave out the base, so that sides[0] to sides[3] are the faces that meet
        // at the apex.
        for (int i = 1; i < all.count(); ++i) {
            sides.push_back(static_cast<FACE*>(all[i]));
        }
        // Just the surface is shifted; the vertices keep their places. The apex thus starts on
        // sides 0 to 2 and `miss` away from side 3.
        surface_of(3)->transform(QOR::translate_transf(miss * normal_of(3)));
        ENTITY_LIST vertices;
        get_vertices(body, vertices);
        for (int i = 0; i < vertices.count(); ++i) {
            auto* v = static_cast<VERTEX*>(vertices[i]);
            // The apex is found by its place, so nothing depends on the order in which the body
            // lists its vertices.
            if ((v->geometry()->coords() - position(0, 0, 1)).len() < 1e-12) {
                apex = v;
            }
        }
        vertex_node = new ZM_UVertSnap(apex);
        three = new ZM_UVSurfSnap(surface_of(0));
        three->add_surface(surface_of(1));
        three->add_surface(surface_of(2));
        last = new ZM_UVSurfSnap(surface_of(3));
        for (ZM_GNode* n : std::vector<ZM_GNode*>{vertex_node, three, last}) {
            n->add();
        }
        // The arc runs from the node being fitted to the node it is fitted to: forward here, from
        // the vertex to the three sides, and backward for the next one, from the last side to the
        // vertex. Both the vertex and the last side thus have one outgoing arc.
        arcs.push_back(
            ZM_UV_GArc_Snap::create(vertex_node, three, ZM_GARC_FORWARD, ZM_GARC_UNSTABLE_VERTEX));
        arcs.push_back(
            ZM_UV_GArc_Snap::create(vertex_node, last, ZM_GARC_BACKWARD, ZM_GARC_UNSTABLE_VERTEX));
        for (ZM_UV_GArc_Snap* arc : arcs) {
            arc->add();
            arc->force_direction(arc->direction());
        }
    }
    ~pyramid_body() {
        // Arcs go before the nodes they join, and the nodes before the body whose vertex and
        // surfaces they refer to.
        for (ZM_UV_GArc_Snap* arc : arcs) {
            arc->cleanup();
            arc->remove(1);
        }
        for (ZM_GNode* n : std::vector<ZM_GNode*>{vertex_node, three, last}) {
            n->cleanup();
            n->remove(1);
        }
        delete_model(body);
    }
    PLANE* surface_of(int side) const { return static_cast<PLANE*>(sides[side]->geometry()); }
    QOR::unit_vector normal_of(int side) const { return surface_of(side)->normal(); }
    position apex_place() const { return apex->geometry()->coords(); }
    double off(int side) const { return off_surface(surface_of(side)->equation(), apex_place()); }
};

TEST(SolverUVStageSolves, PyramidSidesBroughtToOnePoint) {
    const double miss = 0.004;
    pyramid_body p(miss);
    ASSERT_NE(p.apex, nullptr);
    EXPECT_NEAR(p.off(3), miss, 1e-12) << "the last side misses the apex";
    const QOR::unit_vector normal_before = p.normal_of(3);
    ASSERT_EQ(p.vertex_node->out_degree(), 1);
    ASSERT_EQ(p.last->out_degree(), 1);

    // The vertex has to be snapped first. Its snap fixes the apex to the point of the three sides,
    // and the last side is then moved through that point; in the other order there would be no
    // fixed point to go to.
    EXPECT_EQ(p.vertex_node->snap_out(ZM_SNAP_GROUPS_ONLY), 1);
    EXPECT_EQ(p.vertex_node->domain().get_domain(), DOMAIN_POINT);
    EXPECT_EQ(p.last->snap_out(ZM_SNAP_GROUPS_ONLY), 1);
    // The flag tells which node's surfaces were changed: the last side moved by 0.004, while the
    // three sides served as reference and stayed.
    EXPECT_EQ(p.last->get_surface_modify(), 1);
    EXPECT_EQ(p.three->get_surface_modify(), 0);
    for (int side = 0; side < 4; ++side) {
        EXPECT_LT(p.off(side), 1e-9) << "side " << side;
    }
    EXPECT_LT((p.apex_place() - position(0, 0, 1)).len(), 1e-9);
    // The last side only slid along its normal.
    EXPECT_NEAR(QOR::dot(p.normal_of(3), normal_before), 1.0, 1e-12);
}

// A box corner: a vertex moved off the corner comes back where the three
// planes meet; the surfaces stay.
TEST(SolverUVStageSolves, BoxCornerThreePlanesGiveAPoint) {
    BODY* body = make_block_with_geometry();
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    auto* corner = static_cast<VERTEX*>(vertices[0]);
    // A copy of the true corner, taken before the vertex is pushed about 0.0037 away from it.
    const position exact = corner->geometry()->coords();
    corner->geometry()->set_coords(exact + vector(0.003, -0.002, 0.001));
    auto* vertex_node = new ZM_UVertSnap(corner);
    vertex_node->add();
    ENTITY_LIST around;
    vertex_node->get_analytic_surfaces_around_node(around);
    ASSERT_EQ(around.count(), 3);
    auto* set = new ZM_UVSurfSnap(static_cast<SURFACE*>(around[0]));
    set->add();
    set->add_surface(static_cast<SURFACE*>(around[1]));
    set->add_surface(static_cast<SURFACE*>(around[2]));
    ZM_UV_GArc_Snap* arc =
        ZM_UV_GArc_Snap::create(vertex_node, set, ZM_GARC_FORWARD, ZM_GARC_UNSTABLE_VERTEX);
    arc->add();
    arc->force_direction(ZM_GARC_FORWARD);
    // The three planes are saved before the snap so that the comparison afterwards can show that
    // the vertex alone did the moving.
    const std::string before = save_entities(entity_list_of({around[0], around[1], around[2]}));

    EXPECT_EQ(vertex_node->snap_out(ZM_SNAP_GROUPS_ONLY), 1);
    EXPECT_EQ(vertex_node->domain().get_domain(), DOMAIN_POINT);
    EXPECT_LT((corner->geometry()->coords() - exact).len(), 1e-12);
    EXPECT_EQ(save_entities(entity_list_of({around[0], around[1], around[2]})), before);

    arc->cleanup();
    arc->remove(1);
    for (ZM_GNode* n : std::vector<ZM_GNode*>{vertex_node, set}) {
        n->cleanup();
        n->remove(1);
    }
    delete_model(body);
}

// A UV surface snap inside a frame that fails leaves the surfaces, the
// vertex and the nodes as they were: the save of the body is the same.
TEST(SolverUVStageSolves, ASolveInAFailingFrameLeavesTheModelAsItWas) {
    pyramid_body p(0.004);
    const std::string before = save_entities(entity_list_of({p.body}));
    // A failed ASSERT returns from the lambda alone. The error is then not raised, the frame ends
    // well, and the check on `failed` after it reports that.
    const outcome failed = api_frame(bb_type::api, [&] {
        ASSERT_EQ(p.vertex_node->snap_out(ZM_SNAP_GROUPS_ONLY), 1);
        ASSERT_EQ(p.last->snap_out(ZM_SNAP_GROUPS_ONLY), 1);
        // Proves that the side really had been moved inside the frame; otherwise the equal saves
        // afterwards would show nothing about undoing.
        ASSERT_LT(p.off(3), 1e-9);
        sys_error(kernel_api_error_code(kernel_api_error::API_FAILED), "failing");
    });
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(save_entities(entity_list_of({p.body})), before);
    EXPECT_NEAR(p.off(3), 0.004, 1e-12);
    // The domain and the modify flag are checked on the nodes themselves, because a node's domain
    // is not part of what is saved.
    EXPECT_EQ(p.vertex_node->domain().get_domain(), DOMAIN_FREE);
    EXPECT_EQ(p.last->get_surface_modify(), 0);
}

// A set node with several surfaces against one vertex: the two surfaces it
// shares with the vertex move together until their common edge passes
// through the vertex's fixed point.
TEST(SolverUVStageSolves, TwoSurfacesOfASetThroughAFixedVertex) {
    pyramid_body p(0.0);
    // Fix the apex a little off the edge of sides 0 and 1.
    ENTITY_LIST points = entity_list_of({new APOINT(position(0.002, 0.001, 1.0))});
    // The point is about 0.0007 from side 0, whose plane is z - y = 1, and about 0.0014 from side
    // 1, whose plane is x + z = 1. Both sides have to move to contain it.
    p.vertex_node->update_domain(DOMAIN_POINT, nullptr, nullptr, &points);
    // A separate set with just these two sides. It needs no arc to the vertex, because the solve
    // is given the vertex nodes directly.
    auto* pair = new ZM_UVSurfSnap(p.surface_of(0));
    pair->add();
    pair->add_surface(p.surface_of(1));
    ZM_Snap_Solver solver(nullptr);
    const snap result = solver.snap_uv_surface(pair, entity_list_of({p.vertex_node}));
    EXPECT_EQ(result, SNAP_MOVED);
    EXPECT_EQ(pair->get_surface_modify(), 1);
    for (int side : {0, 1}) {
        EXPECT_LT(p.off(side), 1e-9) << "side " << side;
    }
    // The fixture does not know this node, so it is released here, before the fixture's destructor
    // deletes the body with its surfaces.
    pair->cleanup();
    pair->remove(1);
}

// One plane of a surface-set node against two, three or more vertex nodes,
// each fixed at its point or lying on a plane x = its x that crosses the
// moving plane: the answer, and the fixed points on the plane after.
TEST(SolverUVStageSolves, OneSurfaceAgainstSeveralVertices) {
    struct vertex_row {
        position at;
        // When false, the vertex is free to slide on its crossing plane and so can follow the
        // moving plane to any height.
        bool fixed;
    };
    struct row {
        const char* what;
        double height;  // of the moving plane z = height
        std::vector<vertex_row> vertices;
        snap expected;
    };
    // Only fixed vertices pin the plane down. In the last row those at x = 0 and x = 2 call for z
    // = 0 along their line, and the two at x = 1 and x = 3 slide in their own planes to meet it.
    // The three fixed points rise by 0.0003 over a length of 1, a small enough turn. In the second
    // row the sliding vertex is listed first, so the fixed one is not always at the head of the
    // list.
    const std::vector<row> rows = {
        {"two fixed vertices", 0.003, {{{0, 0, 0}, true}, {{1, 0, 0}, true}}, SNAP_MOVED},
        {"one fixed, one on a crossing plane",
         0.003,
         {{{1, 0, 0}, false}, {{0, 0, 0}, true}},
         SNAP_MOVED},
        {"two on crossing planes, already on the plane",
         0.0,
         {{{0, 0, 0}, false}, {{1, 0, 0}, false}},
         SNAP_HOLDS},
        {"three fixed vertices",
         0.002,
         {{{0, 0, 0}, true}, {{1, 0, 0.0003}, true}, {{0, 1, 0}, true}},
         SNAP_MOVED},
        {"two fixed and one on a crossing plane",
         0.002,
         {{{0, 0, 0}, true}, {{1, 0, 0}, true}, {{2, 0, 0}, false}},
         SNAP_MOVED},
        {"four on crossing planes, already on the plane",
         0.0,
         {{{0, 0, 0}, false}, {{1, 0, 0}, false}, {{2, 0, 0}, false}, {{3, 0, 0}, false}},
         SNAP_HOLDS},
        {"four, two fixed, the plane through them",
         0.002,
         {{{0, 0, 0}, true}, {{1, 0, 0}, false}, {{2, 0, 0}, true}, {{3, 0, 0}, false}},
         SNAP_MOVED},
    };
    for (const row& r : rows) {
        auto* moving = new PLANE(position(0, 0, r.height), QOR::z_axis);
        moving->add();
        auto* node = new ZM_UVSurfSnap(moving);
        node->add();
        std::vector<std::unique_ptr<vertex_at>> vertices;
        std::vector<PLANE*> crossing;
        ENTITY_LIST nodes;
        for (const vertex_row& v : r.vertices) {
            vertices.push_back(std::make_unique<vertex_at>(v.at, v.fixed));
            if (!v.fixed) {
                auto* across = new PLANE(v.at, QOR::x_axis);
                across->add();
                crossing.push_back(across);
                ENTITY_LIST on = entity_list_of({across});
                // The surface domain is set directly, not by a snap, so each vertex enters the
                // solve exactly where the row puts it.
                vertices.back()->node->update_domain(DOMAIN_SURFACE, &on);
            }
            nodes.add(vertices.back()->node);
        }
        ZM_Snap_Solver solver(nullptr);
        EXPECT_EQ(solver.snap_uv_surface(node, nodes), r.expected) << r.what;
        EXPECT_EQ(node->get_surface_modify(), r.expected == SNAP_MOVED ? 1 : 0) << r.what;
        for (const auto& v : vertices) {
            // The domain is read after the solve, so a vertex that the solve itself narrowed to a
            // point is measured as well as those fixed from the start.
            if (v->node->domain().get_domain() == DOMAIN_POINT) {
                EXPECT_LT(off_surface(moving->equation(), v->place()), 1e-9) << r.what;
            }
        }
        node->cleanup();
        node->remove(1);
        // The vertex nodes have the crossing planes in their domains, so they are destroyed before
        // those planes lose their last use.
        vertices.clear();
        for (PLANE* p : crossing) {
            p->remove(1);
        }
        moving->remove(1);
    }
}

}  // namespace
