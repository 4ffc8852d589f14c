/*
 * Builds small models from corner positions and polygons of corner indices. build_shell sends each
 * polygon through one shell_builder, which makes its loop and, when sharing is on, reuses vertices
 * and edges from earlier polygons; the loops then become a chain of faces in a shell. The sheet
 * and block makers differ mainly in the corners, polygons and flags they pass, while the wire body
 * is linked by hand. The spline makers fill an array of control points and knots and have the
 * geometry layer build from it.
 */
#include "tests/platform/kernel/model_builder.hpp"

#include <map>

#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_edit.hpp"

namespace kernel_test {

namespace {

// State carried from polygon to polygon of one shell. Edges are keyed by the directed pair of
// corners they were made with. corners is a reference, so the caller's vector must outlive the
// builder, and shared_vertices must already have one slot per corner, since vertex() indexes it
// without growing it.
struct shell_builder {
    std::vector<VERTEX*> shared_vertices;
    std::map<std::pair<int, int>, EDGE*> edges;
    const std::vector<QOR::position>& corners;
    bool share;
    bool geometry = false;

    CURVE* edge_curve(int a, int b) const {
        if (!geometry) {
            return new CURVE;
        }
        const QOR::position& from = corners[static_cast<size_t>(a)];
        return new STRAIGHT(from, QOR::normalise(corners[static_cast<size_t>(b)] - from));
    }

    // Makes the vertex of corner i on first use and returns the same one afterwards. Without
    // sharing, the table belongs to a single loop, so separate faces get separate vertices while
    // the sides of one face still meet at common ones.
    VERTEX* vertex(int i, std::vector<VERTEX*>& own) {
        std::vector<VERTEX*>& table = share ? shared_vertices : own;
        if (table[static_cast<size_t>(i)] == nullptr) {
            table[static_cast<size_t>(i)] = new VERTEX(new APOINT(corners[static_cast<size_t>(i)]));
        }
        return table[static_cast<size_t>(i)];
    }

    // Side k runs from corner k to corner k + 1, and the modulo leads the last side back to the
    // first corner. The polygon must not be empty, because first and last are dereferenced after
    // the walk.
    LOOP* loop(const polygon& p) {
        std::vector<VERTEX*> own(corners.size(), nullptr);
        COEDGE* first = nullptr;
        COEDGE* last = nullptr;
        for (size_t k = 0; k < p.size(); ++k) {
            const int a = p[k];
            const int b = p[(k + 1) % p.size()];
            EDGE* e = nullptr;
            sense_type sense = FORWARD;
            // A neighbour runs a common side the other way, so the lookup swaps the pair. The
            // block's bottom {0, 3, 2, 1} ends with side (1, 0) and makes that edge; the front {0,
            // 1, 5, 4} starts with (0, 1), finds (1, 0) and uses it REVERSED. A side met again in
            // the same direction is not shared but gets a new edge.
            if (share && edges.contains({b, a})) {
                e = edges[{b, a}];
                sense = REVERSED;
            } else {
                e = new EDGE(vertex(a, own), vertex(b, own), edge_curve(a, b), FORWARD);
                if (share) {
                    edges[{a, b}] = e;
                }
            }
            last = new COEDGE(e, sense, last, nullptr);
            if (first == nullptr) {
                first = last;
            }
        }
        // Closes the chain into a ring; the coedges before this were linked as they were made,
        // each being given its predecessor.
        last->set_next(first);
        first->set_previous(last);
        return new LOOP(first);
    }
};

}  // namespace

namespace {

// The plane of a convex polygon, its normal by the right-hand rule.
SURFACE* polygon_plane(const std::vector<QOR::position>& corners, const polygon& p) {
    const QOR::position& p0 = corners[static_cast<size_t>(p[0])];
    const QOR::position& p1 = corners[static_cast<size_t>(p[1])];
    const QOR::position& p2 = corners[static_cast<size_t>(p[2])];
    // The first three corners must not lie on one line, or there is no normal. For the block's
    // bottom {0, 3, 2, 1} the first sides run along +y and +x, whose cross product points along
    // -z, out of the solid.
    return new PLANE(p0, QOR::normalise(QOR::cross(p1 - p0, p2 - p1)));
}

}  // namespace

SHELL* build_shell(const std::vector<QOR::position>& corners, const std::vector<polygon>& faces,
                   bool share_edges, face_sides sides, bool with_geometry) {
    shell_builder builder{
        std::vector<VERTEX*>(corners.size(), nullptr), {}, corners, share_edges, with_geometry};
    std::vector<LOOP*> loops;
    for (const polygon& p : faces) {
        loops.push_back(builder.loop(p));
    }
    FACE* next = nullptr;
    // A FACE takes its successor when it is made, so the faces are built from last to first and
    // the chain ends up in the order of the input. The test comes before the decrement, so index 0
    // is still handled and the unsigned counter is never used after wrapping.
    for (size_t k = loops.size(); k-- > 0;) {
        SURFACE* s = with_geometry ? polygon_plane(corners, faces[k]) : new SURFACE;
        next = new FACE(loops[k], next, s, FORWARD);
        if (sides == DOUBLE_SIDED) {
            next->set_sides(DOUBLE_SIDED);
        }
    }
    return new SHELL(next);
}

BODY* body_of_shell(SHELL* shell) {
    return new BODY(new LUMP(shell));
}

std::vector<QOR::position> block_corners(double dx, double dy, double dz) {
    return {{0, 0, 0},  {dx, 0, 0},  {dx, dy, 0},  {0, dy, 0},
            {0, 0, dz}, {dx, 0, dz}, {dx, dy, dz}, {0, dy, dz}};
}

// Each side appears in two polygons, once in each direction, which lets shell_builder turn 24
// sides into 12 edges. The order matters too: make_open_block drops the entry at index 1 as the
// top.
const std::vector<polygon> block_faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                          {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

namespace {

std::vector<QOR::position> square_corners(double x0, double y0) {
    return {{x0, y0, 0}, {x0 + 1, y0, 0}, {x0 + 1, y0 + 1, 0}, {x0, y0 + 1, 0}};
}

}  // namespace

BODY* make_block(double dx, double dy, double dz) {
    return body_of_shell(build_shell(block_corners(dx, dy, dz), block_faces, true));
}

BODY* make_block_with_geometry(double dx, double dy, double dz) {
    return body_of_shell(
        build_shell(block_corners(dx, dy, dz), block_faces, true, SINGLE_SIDED, true));
}

BODY* make_open_block() {
    std::vector<polygon> faces = block_faces;
    faces.erase(faces.begin() + 1);
    return body_of_shell(build_shell(block_corners(1, 1, 1), faces, true, DOUBLE_SIDED));
}

BODY* make_loose_box() {
    return body_of_shell(build_shell(block_corners(1, 1, 1), block_faces, false));
}

// The second square's corners follow the first's, hence the indices 4 to 7. Corners 1 and 4
// coincide, as do 2 and 7, but with sharing off they stay distinct vertices.
BODY* make_two_squares_body() {
    std::vector<QOR::position> corners = square_corners(0, 0);
    for (const QOR::position& p : square_corners(1, 0)) {
        corners.push_back(p);
    }
    return body_of_shell(build_shell(corners, {{0, 1, 2, 3}, {4, 5, 6, 7}}, false, DOUBLE_SIDED));
}

// With a gap of 0.25 the second square spans y from 0.25 to 1.25, still starting at x = 1. The
// sheets are separate bodies, so the caller has to delete both.
std::pair<BODY*, BODY*> make_two_loose_sheets(double gap) {
    BODY* a = body_of_shell(build_shell(square_corners(0, 0), {{0, 1, 2, 3}}, true, DOUBLE_SIDED));
    BODY* b =
        body_of_shell(build_shell(square_corners(1, gap), {{0, 1, 2, 3}}, true, DOUBLE_SIDED));
    return {a, b};
}

BODY* make_wire_body() {
    auto* v0 = new VERTEX(new APOINT(0, 0, 0));
    auto* v1 = new VERTEX(new APOINT(1, 0, 0));
    auto* v2 = new VERTEX(new APOINT(1, 1, 0));
    auto* e0 = new EDGE(v0, v1, new CURVE, FORWARD);
    auto* e1 = new EDGE(v1, v2, new CURVE, FORWARD);
    auto* c0 = new COEDGE(e0, FORWARD, nullptr, nullptr);
    // The new coedge needs no variable: it is given c0 as its predecessor, and the wire starts at
    // c0. The ring is not closed, which keeps the wire open.
    new COEDGE(e1, FORWARD, c0, nullptr);
    auto* wire = new WIRE(c0);
    auto* body = new BODY;
    body->set_wire(wire);
    wire->set_body(body);
    return body;
}

BODY* make_grid_sheet(int nx, int ny, bool with_geometry) {
    std::vector<QOR::position> corners;
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            corners.emplace_back(i, j, 0);
        }
    }
    // Corners are numbered row by row with nx + 1 in a row: for nx = 2, corner (1, 1) is 1 * 3 + 1
    // = 4. The squares below all run the same way round, so neighbours traverse a common side in
    // opposite directions and share its edge.
    auto at = [nx](int i, int j) { return j * (nx + 1) + i; };
    std::vector<polygon> faces;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return body_of_shell(build_shell(corners, faces, true, DOUBLE_SIDED, with_geometry));
}

bs3_surface make_bicubic_patch(double bulge) {
    bs3_surface_array a;
    a.degree_u = 3;
    a.degree_v = 3;
    a.num_u = 4;
    a.num_v = 4;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Only indices 1 and 2 in both directions are raised, so the boundary stays flat. At
            // the centre these four points weigh (3/8 + 3/8) squared = 0.5625, so a bulge of 0.3
            // lifts the patch by 0.16875.
            const bool inner = (i == 1 || i == 2) && (j == 1 || j == 2);
            a.ctrlpts.push_back({i / 3.0, j / 3.0, inner ? bulge : 0.0});
        }
    }
    a.knots_u = {0, 0, 0, 0, 1, 1, 1, 1};
    a.knots_v = a.knots_u;
    return bs3_surface_from_ctrlpts(a);
}

bs3_curve make_cubic_curve() {
    bs3_curve_array a;
    a.degree = 3;
    a.ctrlpts = {{0, 0, 0}, {1.0 / 3.0, 0.2, 0}, {2.0 / 3.0, -0.1, 0.1}, {1, 0, 0}};
    // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. Repeating each end value four
    // times makes the curve start and end exactly at its outer control points.
    a.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    return bs3_curve_from_array(a);
}

void delete_model(ENTITY* e) {
    if (e != nullptr) {
        delete_entity(e);
    }
}

ENTITY_LIST entity_list_of(std::initializer_list<ENTITY*> entities) {
    ENTITY_LIST l;
    for (ENTITY* e : entities) {
        l.add(e);
    }
    return l;
}

ENTITY_LIST one(ENTITY* e) {
    return entity_list_of({e});
}

}  // namespace kernel_test
