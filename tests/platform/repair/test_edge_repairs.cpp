// The built edge repairs, each on a small fixture that needs it, and each
// rolled back exactly by a frame that fails after it.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/toputil/not_performed.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/toputil/toputil_fixtures.hpp"

namespace {

using namespace kernel_test;
using toputil_test::count_of;
using toputil_test::rolls_back_exactly;

EDGE* nth_edge(ENTITY* e, int n) {
    ENTITY_LIST edges;
    get_edges(e, edges);
    return static_cast<EDGE*>(edges[n]);
}

// Stored ranges that miss their vertices, and a curve limit that does not
// hold its edge, are made to fit; sound edges are left as they are.
TEST(FixEdgeParamRange, RangesFitTheirVerticesAndCurves) {
    BODY* block = make_block_with_geometry();
    EDGE* short_range = nth_edge(block, 0);
    EDGE* shifted = nth_edge(block, 1);
    EDGE* backwards = nth_edge(block, 2);
    EDGE* limited = nth_edge(block, 3);
    short_range->set_param_range(QOR::interval(0.0, 0.5));
    shifted->set_param_range(QOR::interval(2.0, 3.0));
    backwards->set_param_range(QOR::interval(1.0, 1.0));
    limited->geometry()->equation_for_update().limit(QOR::interval(0.0, 0.5));

    bool changed = false;
    EXPECT_TRUE(rolls_back_exactly(
        block, [&] { EXPECT_TRUE(api_fix_edge_param_range(block).ok()); }, changed));
    EXPECT_TRUE(changed);

    const outcome result = api_fix_edge_param_range(block);
    EXPECT_TRUE(result.ok());
    EXPECT_FALSE(is_not_performed(result));
    for (EDGE* e : {short_range, shifted, backwards}) {
        EXPECT_NEAR(e->param_range().low(), 0.0, 1e-12);
        EXPECT_NEAR(e->param_range().high(), 1.0, 1e-12);
        EXPECT_NEAR(QOR::distance(edge_param_pos(e, e->end_param()), e->end_pos()), 0.0, 1e-12);
    }
    EXPECT_TRUE(limited->geometry()->equation().param_range().contains(QOR::interval(0.0, 1.0)));
    const std::string fixed = dump_model(block);
    EXPECT_TRUE(api_fix_edge_param_range(block).ok());
    EXPECT_EQ(dump_model(block), fixed) << "a second pass finds nothing to do";
    EXPECT_FALSE(api_fix_edge_param_range(nullptr).ok());
    delete_model(block);
}

STRAIGHT* line_from(const QOR::position& a, const QOR::position& b) {
    return new STRAIGHT(a, QOR::normalise(b - a));
}

class keep_second : public edge_selector_base {
  public:
    int select(EDGE*, EDGE*) const override { return 0; }
};

// Two edges through a vertex that continue each other become one, on a
// wire and around a face; kinks, gaps and vertices of three edges stay.
TEST(TwoEdgeJoin, EdgesThatContinueEachOtherBecomeOne) {
    struct row {
        const char* name;
        QOR::position middle;
        QOR::position end;
        double tol;
        bool joined;
    };
    const row rows[] = {
        {"collinear", {1, 0, 0}, {2, 0, 0}, 1e-6, true},
        {"end off the line within tol", {1, 0, 0}, {2, 1e-5, 0}, 1e-4, true},
        {"end off the line beyond tol", {1, 0, 0}, {2, 1e-3, 0}, 1e-4, false},
        {"a corner", {1, 0, 0}, {1, 1, 0}, 1e-3, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QOR::position start(0, 0, 0);
        BODY* wire =
            toputil_test::add_wire({start, r.middle, r.end},
                                   {line_from(start, r.middle), line_from(r.middle, r.end)}, false);
        const std::string before = dump_model(wire);
        const outcome result = optimize_two_edge_vertices(wire, r.tol, nullptr, 0, 1e-6);
        EXPECT_TRUE(result.ok());
        EXPECT_FALSE(is_not_performed(result));
        if (!r.joined) {
            EXPECT_EQ(dump_model(wire), before);
            delete_model(wire);
            continue;
        }
        ASSERT_EQ(count_of(wire, get_edges), 1);
        EXPECT_EQ(count_of(wire, get_vertices), 2);
        EDGE* edge = nth_edge(wire, 0);
        EXPECT_EQ(edge->coedge()->next(), nullptr);
        EXPECT_EQ(edge->coedge()->previous(), nullptr);
        EXPECT_NEAR(QOR::distance(edge_param_pos(edge, edge->end_param()), r.end), 0.0, r.tol);
        EXPECT_EQ(edge->end()->edge(), edge) << "the far vertex is linked to the survivor";
        delete_model(wire);
    }

    // A 2 x 1 face with a vertex in the middle of its two long sides (what
    // a face merge leaves); joining there leaves a rectangle of four edges.
    BODY* sheet = body_of_shell(
        build_shell({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}},
                    {{1, 2, 3, 4, 5, 0}}, true, DOUBLE_SIDED, true));
    ASSERT_EQ(count_of(sheet, get_edges), 6);
    ENTITY_LIST listed;
    ENTITY_LIST vertices;
    get_vertices(sheet, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        if (QOR::distance(static_cast<VERTEX*>(vertices[i])->position(), {1, 0, 0}) == 0.0) {
            listed.add(vertices[i]);
        }
    }
    ASSERT_EQ(listed.iteration_count(), 1);
    {
        const std::string whole = dump_model(sheet);
        bool one_joined = false;
        EXPECT_TRUE(rolls_back_exactly(
            sheet,
            [&] {
                EXPECT_TRUE(optimize_two_edge_vertices(sheet, -1.0, &listed, 0, 1e-6).ok());
                EXPECT_EQ(count_of(sheet, get_edges), 5) << "only the listed vertex goes";
            },
            one_joined));
        EXPECT_TRUE(one_joined);
        EXPECT_EQ(dump_model(sheet), whole);
    }
    bool changed = false;
    EXPECT_TRUE(rolls_back_exactly(
        sheet, [&] { EXPECT_TRUE(optimize_two_edge_vertices(sheet, -1.0, nullptr, 0, 1e-6).ok()); },
        changed));
    EXPECT_TRUE(changed);
    // Pcurves on the plane: the survivors' go (they covered only their old
    // part), the short sides keep theirs.
    ENTITY_LIST all_coedges;
    get_coedges(sheet, all_coedges);
    for (int i = 0; i < all_coedges.count(); ++i) {
        static_cast<COEDGE*>(all_coedges[i])->set_geometry(new PCURVE());
    }
    ASSERT_TRUE(optimize_two_edge_vertices(sheet, -1.0, nullptr, 0, 1e-6).ok());
    EXPECT_EQ(count_of(sheet, get_edges), 4);
    EXPECT_EQ(count_of(sheet, get_vertices), 4);
    LOOP* loop = sheet->lump()->shell()->face()->loop();
    EXPECT_EQ(loop->coedge_count(), 4);
    ENTITY_LIST coedges;
    get_coedges(sheet, coedges);
    int with_pcurve = 0;
    for (int i = 0; i < coedges.count(); ++i) {
        with_pcurve += static_cast<COEDGE*>(coedges[i])->geometry() != nullptr ? 1 : 0;
    }
    EXPECT_EQ(with_pcurve, 2);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        EXPECT_EQ(c->next()->start(), c->end());
        EXPECT_NEAR(QOR::distance(c->edge()->start_pos(), c->edge()->end_pos()),
                    c->edge()->param_range().length(), 1e-12);
    }
    delete_model(sheet);

    BODY* block = make_block_with_geometry();
    const std::string sound = dump_model(block);
    EXPECT_TRUE(optimize_two_edge_vertices(block, 1e-3, nullptr, 0, 1e-6).ok());
    EXPECT_EQ(dump_model(block), sound) << "every vertex has three edges";
    EXPECT_FALSE(optimize_two_edge_vertices(nullptr, 1e-3, nullptr, 0, 1e-6).ok());
    delete_model(block);
}

// Two arcs of one circle become a closed edge round the whole circle; the
// selector picks the survivor; a curve running the other way round fails.
TEST(TwoEdgeJoin, ArcsOfOneCircleAndTheSelector) {
    const QOR::position a(1, 0, 0);
    const QOR::position b(-1, 0, 0);
    auto circle = [] { return new ELLIPSE({0, 0, 0}, QOR::z_axis, {1, 0, 0}); };
    BODY* ring = toputil_test::add_wire({a, b}, {circle(), circle()}, true);
    EDGE* second = nth_edge(ring, 1);
    VERTEX* at = second->start();
    keep_second selector;
    EXPECT_EQ(optimize_two_edge_vertex(at, 0.0872664626, 1e-6, &selector, 1e-10, 1e-6), second);
    ASSERT_EQ(count_of(ring, get_edges), 1);
    EXPECT_TRUE(second->closed());
    EXPECT_NEAR(second->param_range().length(), 2.0 * M_PI, 1e-9);
    EXPECT_EQ(second->coedge()->next(), second->coedge());
    delete_model(ring);

    // A coedge with a pcurve of its own: joining would need a refit.
    const QOR::position o(0, 0, 0);
    const QOR::position m(1, 0, 0);
    const QOR::position e(2, 0, 0);
    BODY* wire = toputil_test::add_wire({o, m, e}, {line_from(o, m), line_from(m, e)}, false);
    nth_edge(wire, 0)->coedge()->set_geometry(new PCURVE());
    const std::string with_pcurve = dump_model(wire);
    EXPECT_TRUE(optimize_two_edge_vertices(wire, 1e-6, nullptr, 0, 1e-6).ok());
    EXPECT_EQ(dump_model(wire), with_pcurve);
    delete_model(wire);

    // The second arc on a circle of another radius: not one curve.
    BODY* two_circles = toputil_test::add_wire(
        {a, b}, {circle(), new ELLIPSE({0, 0.5, 0}, QOR::z_axis, {1.118033988749895, 0, 0}, 1.0)},
        true);
    const std::string before = dump_model(two_circles);
    EXPECT_EQ(optimize_two_edge_vertex(nth_edge(two_circles, 1)->start(), 0.0872664626, 1e-6,
                                       nullptr, 1e-10, 1e-6),
              nullptr);
    EXPECT_EQ(dump_model(two_circles), before);
    delete_model(two_circles);
}

// A 2 x 1 sheet whose middle side is two edges between the same vertices,
// one coedge on each, the second on a line `lift` above the first, running
// the other way.
BODY* sheet_with_doubled_edge(double lift) {
    BODY* sheet = make_grid_sheet(2, 1, true);
    ENTITY_LIST edges;
    get_edges(sheet, edges);
    EDGE* shared = static_cast<EDGE*>(edges[0]);
    for (int i = 0; i < edges.count(); ++i) {
        if (static_cast<EDGE*>(edges[i])->coedge_count() == 2) {
            shared = static_cast<EDGE*>(edges[i]);
        }
    }
    COEDGE* first = shared->coedge();
    COEDGE* second = first->partner_or_null();
    const QOR::position from = shared->end_pos() + QOR::vector(0, 0, lift);
    const QOR::position to = shared->start_pos() + QOR::vector(0, 0, lift);
    auto* twin = new EDGE(shared->end(), shared->start(), line_from(from, to), FORWARD);
    first->set_partner(nullptr);
    second->set_partner(nullptr);
    second->set_edge(twin);
    second->set_sense(reversed(second->sense()));
    twin->set_coedge(second);
    return sheet;
}

TEST(CoincidentEdges, EdgesLyingOnEachOtherBecomeOne) {
    struct row {
        const char* name;
        double lift;
        double tol;
        int merged;
    };
    const row rows[] = {
        {"on each other", 0.0, -1.0, 1},
        {"apart within tol", 1e-4, 1e-3, 1},
        {"apart beyond tol", 1e-4, 1e-5, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* sheet = sheet_with_doubled_edge(r.lift);
        ASSERT_EQ(count_of(sheet, get_edges), 8);
        const std::string before = dump_model(sheet);
        if (r.merged == 0) {
            EXPECT_EQ(heal_coincident_edges(sheet, r.tol, 0, 0), 0);
            EXPECT_EQ(dump_model(sheet), before);
            delete_model(sheet);
            continue;
        }
        bool changed = false;
        EXPECT_TRUE(rolls_back_exactly(
            sheet, [&] { EXPECT_EQ(heal_coincident_edges(sheet, r.tol, 0, 0), 1); }, changed));
        EXPECT_TRUE(changed);
        EXPECT_EQ(heal_coincident_edges(sheet, r.tol, 0, 0), 1);
        EXPECT_EQ(count_of(sheet, get_edges), 7);
        ENTITY_LIST coedges;
        get_coedges(sheet, coedges);
        int shared = 0;
        for (int i = 0; i < coedges.count(); ++i) {
            auto* c = static_cast<COEDGE*>(coedges[i]);
            EXPECT_EQ(c->next()->start(), c->end()) << "every loop still runs end to start";
            if (COEDGE* p = c->partner_or_null()) {
                ++shared;
                EXPECT_EQ(p->edge(), c->edge());
                EXPECT_EQ(p->partner_or_null(), c);
                EXPECT_NE(p->sense(), c->sense());
            }
        }
        EXPECT_EQ(shared, 2);
        EXPECT_EQ(heal_coincident_edges(sheet, r.tol, 0, 0), 0) << "nothing left to merge";
        delete_model(sheet);
    }

    // Pcurves on the plane: the moved coedge's followed the other edge's
    // parameters and goes; the rest stay.
    BODY* with_pcurves = sheet_with_doubled_edge(0.0);
    ENTITY_LIST all_coedges;
    get_coedges(with_pcurves, all_coedges);
    for (int i = 0; i < all_coedges.count(); ++i) {
        static_cast<COEDGE*>(all_coedges[i])->set_geometry(new PCURVE());
    }
    EXPECT_EQ(heal_coincident_edges(with_pcurves, -1.0, 0, 0), 1);
    int kept_pcurves = 0;
    for (int i = 0; i < all_coedges.count(); ++i) {
        kept_pcurves += static_cast<COEDGE*>(all_coedges[i])->geometry() != nullptr ? 1 : 0;
    }
    EXPECT_EQ(kept_pcurves, 7);
    delete_model(with_pcurves);

    // Two arcs of one circle between the same two vertices lie on one curve
    // but not on each other.
    const QOR::position a(1, 0, 0);
    const QOR::position b(-1, 0, 0);
    auto circle = [] { return new ELLIPSE({0, 0, 0}, QOR::z_axis, {1, 0, 0}); };
    BODY* ring = toputil_test::add_wire({a, b}, {circle(), circle()}, true);
    EXPECT_EQ(heal_coincident_edges(ring, 1e-6, 0, 0), 0);
    EXPECT_EQ(count_of(ring, get_edges), 2);
    EXPECT_EQ(heal_coincident_edges(nullptr, 1e-6, 0, 0), 0);
    delete_model(ring);
}

// Two wire edges: the first along x from the origin to (2, 0, 0), the
// second from `from` to `to`.
BODY* two_wire_edges(const QOR::position& from, const QOR::position& to) {
    const QOR::position o(0, 0, 0);
    const QOR::position x(2, 0, 0);
    BODY* body = toputil_test::add_wire({o, x}, {line_from(o, x)}, false);
    return toputil_test::add_wire({from, to}, {line_from(from, to)}, false, body);
}

TEST(EdgeEdgeIntersection, CrossingAndTouchingEdgesMeetAtAVertex) {
    struct row {
        const char* name;
        QOR::position from;
        QOR::position to;
        int resolved;
        int edges;
        int vertices;
    };
    const row rows[] = {
        {"crossing", {1, -1, 0}, {1, 1, 0}, 1, 4, 5},
        {"an end on the other edge", {1, 1e-7, 0}, {1, 1, 0}, 1, 3, 4},
        {"apart", {1, 1e-3, 0}, {1, 1, 0}, 0, 2, 4},
        {"meeting at their ends", {2, 1e-7, 0}, {3, 1, 0}, 0, 2, 4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        BODY* wires = two_wire_edges(r.from, r.to);
        ENTITY_LIST entities;
        entities.add(wires);
        const std::string before = dump_model(wires);
        int count = 2;
        if (r.resolved > 0) {
            bool changed = false;
            int scratch = 0;
            EXPECT_TRUE(rolls_back_exactly(
                wires,
                [&] { EXPECT_TRUE(api_heal_edge_edge_intersection(entities, 1e-6, scratch).ok()); },
                changed));
            EXPECT_TRUE(changed);
        }
        const outcome result = api_heal_edge_edge_intersection(entities, 1e-6, count);
        EXPECT_TRUE(result.ok());
        EXPECT_FALSE(is_not_performed(result));
        EXPECT_EQ(count, 2 + r.resolved);
        EXPECT_EQ(count_of(wires, get_edges), r.edges);
        EXPECT_EQ(count_of(wires, get_vertices), r.vertices);
        if (r.resolved == 0) {
            EXPECT_EQ(dump_model(wires), before);
        }
        ENTITY_LIST edges;
        get_edges(wires, edges);
        for (int i = 0; i < edges.count(); ++i) {
            auto* e = static_cast<EDGE*>(edges[i]);
            // Each piece ends at its vertices, within the tolerance asked for.
            EXPECT_LE(QOR::distance(edge_param_pos(e, e->end_param()), e->end_pos()), 1e-6);
            EXPECT_LE(QOR::distance(edge_param_pos(e, e->start_param()), e->start_pos()), 1e-6);
        }
        const std::string healed = dump_model(wires);
        EXPECT_TRUE(api_heal_edge_edge_intersection(entities, 1e-6, count).ok());
        EXPECT_EQ(dump_model(wires), healed) << "a second pass finds nothing";
        delete_model(wires);
    }

    // Left alone: an arc of a large circle lying along the line where it
    // touches it (the two run together within tol, which is no crossing),
    // and an end 5e-5 from the line's end vertex, whose tolerance of 1e-4
    // holds it (splitting there would leave a sliver of an edge).
    const double radius = 1e4;
    const double half_angle = 1.0 / radius;
    BODY* tangent = two_wire_edges({0, 3, 0}, {1, 3, 0});
    toputil_test::add_wire(
        {{1 - std::sin(half_angle) * radius, radius - std::cos(half_angle) * radius, 0},
         {1 + std::sin(half_angle) * radius, radius - std::cos(half_angle) * radius, 0}},
        {new ELLIPSE({1, radius, 0}, QOR::z_axis, {0, -radius, 0})}, false, tangent);
    BODY* near_end = two_wire_edges({2 - 5e-5, 0, 0}, {2 - 5e-5, 1, 0});
    EDGE* line = nth_edge(near_end, 0);
    if (QOR::distance(line->start_pos(), QOR::position(0, 0, 0)) != 0.0) {
        line = nth_edge(near_end, 1);
    }
    TVERTEX* held = nullptr;
    ASSERT_EQ(replace_vertex_with_tvertex(line->end(), held), 1);
    held->set_tolerance(1e-4);
    for (BODY* body : {tangent, near_end}) {
        ENTITY_LIST entities;
        entities.add(body);
        const std::string before = dump_model(body);
        int none = 0;
        EXPECT_TRUE(api_heal_edge_edge_intersection(entities, 1e-6, none).ok());
        EXPECT_EQ(none, 0);
        EXPECT_EQ(dump_model(body), before);
        delete_model(body);
    }

    BODY* block = make_block_with_geometry();
    ENTITY_LIST shells;
    get_shells(block, shells);
    const std::string sound = dump_model(block);
    int count = 0;
    EXPECT_TRUE(api_heal_edge_edge_intersection(shells, 1e-3, count).ok());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(dump_model(block), sound) << "the block's edges meet only at their vertices";
    delete_model(block);
}

}  // namespace
