#pragma once
// Small sheets for the edge edit tests, and the checks every edit must pass.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace geom_utl_test {

// One planar sheet face on the polygon, with its own straight edges.
inline BODY* polygon_sheet(const std::vector<QOR::position>& corners) {
    kernel_test::polygon face;
    for (int i = 0; i < static_cast<int>(corners.size()); ++i) {
        face.push_back(i);
    }
    return kernel_test::body_of_shell(
        kernel_test::build_shell(corners, {face}, false, DOUBLE_SIDED, true));
}

inline FACE* get_face_of(EDGE* edge) {
    return edge->coedge()->loop()->face();
}

inline std::string save_of(ENTITY* e) {
    ENTITY_LIST l;
    l.add(e);
    return save_entities(l);
}

// The entity checker finds nothing wrong with the body, and every vertex
// has exactly one link per edge group.
inline void expect_valid(BODY* body, const char* where) {
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        EXPECT_EQ(fix_vertex_edge_links(static_cast<VERTEX*>(vertices[i])), 0) << where;
    }
    CHECK_ENTITY check(body);
    ASSERT_TRUE(check.compute().ok()) << where;
    for (int i = 0; i < check.get_problem_count(); ++i) {
        ADD_FAILURE() << where << ": " << check.get_problem(i)->get_message();
    }
}

// After a join of two edges: the body has `count` edges, the kept edge among
// them and the lost one not. Outside a frame a lost entity is gone, so only
// its address is compared.
inline void expect_joined(BODY* body, int count, EDGE* kept, EDGE* lost) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    EXPECT_EQ(edges.count(), count);
    EXPECT_TRUE(edges.contains(kept));
    EXPECT_FALSE(edges.contains(lost));
}

struct lone_coedge_fixture {
    BODY* body;
    EDGE* circle;  // alone in its face's loop, closed at `corner`
    EDGE* side;    // the square's edge from (0, 0, 0) to the corner
    VERTEX* corner;
};

// A unit square sheet and, in the same shell, a disc face whose one circle
// edge starts and ends at the square's corner (1, 0, 0).
inline lone_coedge_fixture square_with_a_circle_at_a_corner() {
    BODY* body = polygon_sheet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    ENTITY_LIST edges;
    get_edges(body, edges);
    EDGE* side = nullptr;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if ((e->end_pos() - QOR::position(1, 0, 0)).len() < 1e-9 &&
            (e->start_pos() - QOR::position(0, 0, 0)).len() < 1e-9) {
            side = e;
        }
    }
    VERTEX* corner = side->end();
    auto* circle =
        new EDGE(corner, corner, new ELLIPSE({1.5, 0, 0}, {0, 0, 1}, QOR::vector(-0.5, 0, 0)));
    auto* c = new COEDGE(circle, FORWARD, nullptr, nullptr);
    c->set_next(c);
    c->set_previous(c);
    SHELL* shell = body->lump()->shell();
    auto* disc = new FACE(new LOOP(c), shell->face(), new PLANE({0, 0, 0}, {0, 0, 1}));
    disc->set_sides(DOUBLE_SIDED);
    shell->set_face(disc);
    disc->set_shell(shell);
    return {body, circle, side, corner};
}

// A unit disc sheet in the xy plane bounded by the given circles, one edge
// each, running counter-clockwise from (1, 0, 0) through the vertices at the
// given angles in turn; every edge's circle starts at the edge's start.
inline BODY* disc_sheet(const std::vector<double>& angles) {
    std::vector<VERTEX*> vertices;
    for (double a : angles) {
        vertices.push_back(new VERTEX(new APOINT(std::cos(a), std::sin(a), 0)));
    }
    const int n = static_cast<int>(angles.size());
    COEDGE* first = nullptr;
    COEDGE* previous = nullptr;
    for (int i = 0; i < n; ++i) {
        const double a = angles[static_cast<std::size_t>(i)];
        auto* circle = new ELLIPSE({0, 0, 0}, {0, 0, 1}, QOR::vector(std::cos(a), std::sin(a), 0));
        auto* edge = new EDGE(vertices[static_cast<std::size_t>(i)],
                              vertices[static_cast<std::size_t>((i + 1) % n)], circle);
        auto* c = new COEDGE(edge, FORWARD, previous, nullptr);
        first = first == nullptr ? c : first;
        previous = c;
    }
    previous->set_next(first);
    first->set_previous(previous);
    auto* face = new FACE(new LOOP(first), nullptr, new PLANE({0, 0, 0}, {0, 0, 1}));
    face->set_sides(DOUBLE_SIDED);
    auto* shell = new SHELL(face);
    return kernel_test::body_of_shell(shell);
}

// A cubic spline in the xy plane from (0, 0, 0) to (1, 0, 0) that dips to
// y = -0.15 in the middle, on [0, 1].
inline bs3_curve dipping_cubic() {
    bs3_curve_array a;
    a.degree = 3;
    a.ctrlpts = {{0, 0, 0}, {1.0 / 3.0, -0.2, 0}, {2.0 / 3.0, -0.2, 0}, {1, 0, 0}};
    a.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    return bs3_curve_from_array(a);
}

// A planar sheet whose lower side is the dipping cubic cut at parameter
// `cut` into two intcurve edges, the other sides straight.
struct intcurve_sheet {
    BODY* body;
    EDGE* left;   // from (0, 0, 0) to the cut
    EDGE* right;  // from the cut to (1, 0, 0)
    VERTEX* cut;
};

inline intcurve_sheet sheet_with_two_intcurve_edges(double cut) {
    bs3_curve whole = dipping_cubic();
    const QOR::position at_cut = bs3_curve_position(cut, whole);
    BODY* body = polygon_sheet({{0, 1, 0}, {0, 0, 0}, at_cut, {1, 0, 0}, {1, 1, 0}});
    bs3_curve before = bs3_curve_split(bs3_curve_copy(whole), cut, true);
    bs3_curve after = bs3_curve_split(whole, cut, false);
    ENTITY_LIST edges;
    get_edges(body, edges);
    intcurve_sheet made{body, nullptr, nullptr, nullptr};
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if ((e->end_pos() - at_cut).len() < 1e-9) {
            made.left = e;
        } else if ((e->start_pos() - at_cut).len() < 1e-9) {
            made.right = e;
        }
    }
    made.left->set_geometry(new INTCURVE(intcurve(before)), 1, 1);
    made.right->set_geometry(new INTCURVE(intcurve(after)), 1, 1);
    made.cut = made.left->end();
    return made;
}

}  // namespace geom_utl_test
