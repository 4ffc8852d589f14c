/*
 * Builds the sheet from the bottom up. Vertices come first, then the edges between neighbours,
 * then one face per square, and at last the shell, lump and body around the chain of faces.
 * Vertices and edges share one index, so neighbouring squares pick up the same edge object.
 */
#include "bench/kernel/grid_model.hpp"

#include <vector>

#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"

BODY* build_grid(int n, bool with_geometry) {
    // Row by row: for n = 2 a row holds 3 vertices, so (1, 2) gets 2 * 3 + 1 = 7.
    const auto at = [n](int i, int j) { return static_cast<size_t>(j * (n + 1) + i); };
    std::vector<VERTEX*> vertices(static_cast<size_t>((n + 1) * (n + 1)));
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            vertices[at(i, j)] = new VERTEX(new APOINT(i, j, 0));
        }
    }
    const auto line = [with_geometry](VERTEX* from, const QOR::unit_vector& dir) -> CURVE* {
        return with_geometry ? new STRAIGHT(from->position(), dir) : new CURVE;
    };
    // Edge (i, j) along x starts at vertex (i, j); along y likewise.
    std::vector<EDGE*> along_x(vertices.size());
    std::vector<EDGE*> along_y(vertices.size());
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            VERTEX* v = vertices[at(i, j)];
            // The last column starts no edge along x; its slot stays null.
            if (i < n) {
                along_x[at(i, j)] = new EDGE(v, vertices[at(i + 1, j)], line(v, QOR::x_axis));
            }
            if (j < n) {
                along_y[at(i, j)] = new EDGE(v, vertices[at(i, j + 1)], line(v, QOR::y_axis));
            }
        }
    }
    FACE* first = nullptr;
    // Runs backwards because each face is handed the one built before it, so the chain starts at
    // square (0, 0).
    for (int j = n - 1; j >= 0; --j) {
        for (int i = n - 1; i >= 0; --i) {
            // Counter-clockwise: bottom, right, top, left. The edge along_x(0, 1) is REVERSED in
            // square (0, 0) and FORWARD in square (0, 1).
            auto* c0 = new COEDGE(along_x[at(i, j)], FORWARD, nullptr, nullptr);
            auto* c1 = new COEDGE(along_y[at(i + 1, j)], FORWARD, c0, nullptr);
            auto* c2 = new COEDGE(along_x[at(i, j + 1)], REVERSED, c1, nullptr);
            auto* c3 = new COEDGE(along_y[at(i, j)], REVERSED, c2, c0);
            SURFACE* s =
                with_geometry ? new PLANE({1.0 * i, 1.0 * j, 0.0}, QOR::z_axis) : new SURFACE;
            first = new FACE(new LOOP(c3), first, s);
        }
    }
    return new BODY(new LUMP(new SHELL(first)));
}
